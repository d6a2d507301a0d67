/*
 * Applies the manager's older name rules to dotted names. Each dot-separated part is quoted in
 * backquotes or unquoted on its own, depending on whether its bare text holds anything other than
 * letters, digits, "_", "$", "#" and "@". IsBracketPresent and IsBracketNeeds accept only single
 * parts, so QuoteNameIfNeeded and UnquoteListName split at dots before calling them, and the list
 * functions pass every entry through those two.
 */
#include "script/ManagerNameRules.h"

#include "platform/Errors.h"
#include "script/SQLInfo.h"

namespace kesto::manager {
namespace {

bool IsPlainNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#' || c == '@';
}

bool HasQuotePair(const std::string& name) {
    auto isQuote = [](char c) { return c == '`' || c == '"' || c == '\''; };
    return name.size() >= 2 && isQuote(name.front()) && name.front() == name.back();
}

void AssertNoDot(const std::string& name, const char* function) {
    Assert(name.find('.') == std::string::npos,
           std::string("In func ") + function + " delimited values not allowed");
}

std::string QuotePart(const std::string& part) {
    // Example: "db.my table" becomes "db.`my table`", while a part already in any quote pair is
    // left alone.
    if (!IsBracketPresent(part) && IsBracketNeeds(part)) return '`' + part + '`';
    return part;
}

std::string UnquotePart(const std::string& part) {
    if (IsBracketPresent(part) && !IsBracketNeeds(part)) return part.substr(1, part.size() - 2);
    return part;
}

} // namespace

bool IsBracketPresent(const std::string& name) {
    AssertNoDot(name, "IsBracketPresent");
    return HasQuotePair(name);
}

bool IsBracketNeeds(const std::string& name) {
    AssertNoDot(name, "IsBracketNeeds");
    std::string_view bare = name;
    if (IsBracketPresent(name)) bare = bare.substr(1, bare.size() - 2);
    for (char c : bare) {
        if (!IsPlainNameChar(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

std::string QuoteNameIfNeeded(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return QuotePart(name);
    return QuoteNameIfNeeded(name.substr(0, dot)) + '.' + QuoteNameIfNeeded(name.substr(dot + 1));
}

std::string UnquoteListName(const std::string& name) {
    // A name of fewer than three bytes cannot hold a quote pair around a character, so it comes
    // back unchanged.
    if (name.size() < 3) return name;
    size_t dot = name.find('.');
    if (dot == std::string::npos) return UnquotePart(name);
    // Example: "`a`.`b c`" gives "a.`b c`", because only the second part still needs its quotes.
    std::string rest = UnquoteListName(name.substr(dot + 1));
    // A leading dot drops the empty first part, so ".`a`" gives "a".
    if (dot == 0) return rest;
    return UnquoteListName(name.substr(0, dot)) + '.' + rest;
}

std::string JoinNameList(const std::vector<std::string>& names) {
    return JoinNames(names, QuoteNameIfNeeded);
}

void SplitNameList(std::string_view text, std::vector<std::string>& names) {
    SplitNames(text, names, UnquoteListName);
}

} // namespace kesto::manager
