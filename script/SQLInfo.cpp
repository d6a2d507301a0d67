/*
 * Implements the neutral name rules. Character tests and quote characters come from virtual calls,
 * so a derived form changes them without touching the algorithms. FormatObjectName splits a
 * qualified name part by part and quotes, strips or keeps each part. SplitQualifiedName reads a
 * name from the right, and the list functions pass each entry through FormatObjectName.
 */
#include "script/SQLInfo.h"

namespace kesto {
namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Where a possibly qualified name splits into its first part and the rest, or npos. A name in
// the class's quotes splits only after its closing quote, so a quoted part may hold dots.
size_t FindSplitPoint(const std::string& name, char openingQuote, char closingQuote) {
    // The caller guarantees a non-empty name. Example with double quotes: "\"a.b\".c" finds the
    // quote-dot pair at 4 and splits at 5, giving "\"a.b\"" and "c". Without such a pair the whole
    // name is one part.
    if (name.front() != openingQuote) return name.find('.');
    const char closingThenDot[] = {closingQuote, '.'};
    size_t at = name.find(std::string_view(closingThenDot, 2));
    return at == std::string::npos ? at : at + 1;
}

} // namespace

std::string_view TrimControls(std::string_view text) {
    auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControl(text.back()))
        text.remove_suffix(1);
    return text;
}

bool TSQLInfo::IsFirstNameChar(unsigned char c) const {
    return IsAsciiLetter(c);
}

bool TSQLInfo::IsNameChar(unsigned char c) const {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_';
}

std::string TSQLInfo::QuoteName(const std::string& name, char openingQuote, char closingQuote) const {
    if (IsQuotedName(name)) return name;
    return openingQuote + name + closingQuote;
}

std::string TSQLInfo::UnquoteName(const std::string& name) const {
    // Two quotes alone are returned as they are, so unquoting never yields an empty name.
    if (!IsQuotedName(name) || name.size() == 2) return name;
    return name.substr(1, name.size() - 2);
}

bool TSQLInfo::IsQuotedName(const std::string& name) const {
    return name.size() >= 2 && name.front() == OpeningQuote() && name.back() == ClosingQuote();
}

bool TSQLInfo::NameNeedsQuoting(const std::string& name) const {
    if (name.empty()) return false;
    // The first byte must be a letter, so "_x" or "1a" is quoted.
    if (!IsFirstNameChar(static_cast<unsigned char>(name[0]))) return true;
    for (size_t i = 1; i < name.size(); ++i) {
        if (!IsNameChar(static_cast<unsigned char>(name[i]))) return true;
    }
    return false;
}

std::string TSQLInfo::FormatObjectName(const std::string& name, bool quoteAlways, bool stripQuotes) const {
    return FormatObjectName(name, OpeningQuote(), ClosingQuote(), quoteAlways, stripQuotes);
}

std::string TSQLInfo::FormatObjectName(const std::string& name, char openingQuote, char closingQuote,
                                       bool quoteAlways, bool stripQuotes) const {
    if (name.empty()) return name;
    size_t split = FindSplitPoint(name, openingQuote, closingQuote);
    // The right side is split again, so "a.b.c" is formatted as three parts.
    if (split != std::string::npos) {
        return FormatObjectName(name.substr(0, split), openingQuote, closingQuote, quoteAlways, stripQuotes) +
               '.' +
               FormatObjectName(name.substr(split + 1), openingQuote, closingQuote, quoteAlways, stripQuotes);
    }
    // Stripping takes precedence over quoteAlways.
    if (stripQuotes) return UnquoteName(name);
    if (quoteAlways || NameNeedsQuoting(name)) return QuoteName(name, openingQuote, closingQuote);
    return name;
}

TQualifiedName TSQLInfo::SplitQualifiedName(const std::string& name) const {
    // Walking from the right, a closing quote opens a quoted stretch and an opening quote ends
    // it; a doubled quote inside a name therefore leaves and re-enters and changes nothing.
    std::vector<std::string> parts; // rightmost first
    bool insideQuotes = false;
    size_t partEnd = name.size();
    // The walk stops after two parts: for "a.b.c" the result is database "b" and object "c", and
    // "a" is not kept.
    for (size_t i = name.size(); i-- > 0 && parts.size() < 2;) {
        char c = name[i];
        if (!insideQuotes && c == ClosingQuote()) {
            insideQuotes = true;
        } else if (insideQuotes && c == OpeningQuote()) {
            insideQuotes = false;
        } else if (!insideQuotes && c == '.') {
            parts.push_back(name.substr(i + 1, partEnd - i - 1));
            partEnd = i;
        }
    }
    // What lies left of the last dot taken becomes the database part; when no dot was found, the
    // whole name becomes the object.
    if (parts.size() < 2) parts.push_back(name.substr(0, partEnd));
    if (parts.size() == 1) return {"", parts[0]};
    return {parts[1], parts[0]};
}

std::string TSQLInfo::JoinNameList(const std::vector<std::string>& names) const {
    return JoinNames(names, [this](const std::string& name) { return FormatObjectName(name); });
}

void TSQLInfo::SplitNameList(std::string_view text, std::vector<std::string>& names) const {
    // Quotes are stripped here, so "a, \"b\";;c" fills the list with a, b and c, and the empty
    // segment is dropped.
    SplitNames(text, names,
               [this](const std::string& segment) { return FormatObjectName(segment, false, true); });
}

} // namespace kesto
