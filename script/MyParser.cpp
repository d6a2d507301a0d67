#include "script/MyParser.h"

#include <algorithm>
#include <cstring>

namespace kesto {
namespace {

constexpr TSymbolEntry kSymbols[] = {
    {'*', 1}, {',', 4}, {'.', 5}, {'/', 7}, {':', 3}, {';', 8}, {'=', 2},
};

constexpr TKeywordEntry kKeywords[] = {
    {"AND", 9},        {"AS", 10},
    {"BY", 11},        {"CHARSET", 12},
    {"COLUMNS", 13},   {"CREATE", 14},
    {"CROSS", 15},     {"DELETE", 16},
    {"DELIMITER", 17}, {"DESC", 18},
    {"DESCRIBE", 19},  {"FOR", 20},
    {"FORCE", 21},     {"FROM", 22},
    {"FUNCTION", 23},  {"GROUP", 24},
    {"HAVING", 25},    {"IGNORE", 26},
    {"INNER", 27},     {"INSERT", 28},
    {"INTO", 29},      {"IS", 30},
    {"JOIN", 31},      {"LEFT", 32},
    {"LIMIT", 33},     {"LOCK", 34},
    {"NATURAL", 35},   {"OR", 36},
    {"ORDER", 37},     {"PRIVILEGES", 38},
    {"PROCEDURE", 39}, {"REPLACE", 40},
    {"RIGHT", 41},     {"SELECT", 42},
    {"SHOW", 43},      {"SLAVE", 44},
    {"STATUS", 45},    {"STRAIGHT_JOIN", 46},
    {"TRIGGER", 47},   {"UPDATE", 48},
    {"USE", 49},       {"WHERE", 50},
};

static_assert(std::size(kKeywords) == 42);
// The lexer's binary searches rely on both tables being in byte order.
static_assert(std::is_sorted(std::begin(kSymbols), std::end(kSymbols),
                             [](const TSymbolEntry& a, const TSymbolEntry& b) {
                                 return static_cast<unsigned char>(a.Symbol) <
                                        static_cast<unsigned char>(b.Symbol);
                             }));
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords),
                             [](const TKeywordEntry& a, const TKeywordEntry& b) { return a.Word < b.Word; }));

} // namespace

TSymbolTable MySymbolTable() {
    return kSymbols;
}
TKeywordTable MyKeywordTable() {
    return kKeywords;
}

TMyParser::TMyParser(std::string_view text) : TParser(text) {
    InstallTables(kSymbols, kKeywords);
    // The class is final, so the tests seen here are the ones every instance has.
    static const TCharTables shared = BuildCharTables();
    ShareCharTables(&shared);
}

bool TMyParser::IsAlpha(unsigned char c) const {
    return TParser::IsAlpha(c) || c == '$';
}

bool TMyParser::IsStringQuote(unsigned char c) const {
    return c == '\'' || c == '"';
}

size_t TMyParser::ScanToClosingQuote(size_t bodyStart, char quote) const {
    // A backslash takes the next character into the string whatever it is; a doubled quote is
    // not an escape, it closes the string and opens the next one. Strings hold most of a dump's
    // bytes, so the scan jumps from quote to quote and only looks for backslashes in between.
    const size_t size = text_.size();
    const char* const s = text_.data();
    auto nextQuote = [&](size_t from) {
        const auto* at = static_cast<const char*>(std::memchr(s + from, quote, size - from));
        return at ? static_cast<size_t>(at - s) : size;
    };
    size_t from = bodyStart;
    if (from >= size) return size;
    size_t quotePos = nextQuote(from);
    for (;;) {
        const auto* backslash = static_cast<const char*>(std::memchr(s + from, '\\', quotePos - from));
        if (!backslash) return quotePos;
        from = static_cast<size_t>(backslash - s) + 2; // the escaped character is never the end
        if (from > quotePos) {
            if (from >= size) return size;
            quotePos = nextQuote(from);
        }
    }
}

bool TMyParser::IsIdentQuote(unsigned char c) const {
    return c == '`';
}

bool TMyParser::IsLineComment(size_t pos) const {
    // As for the server: "--" followed by a blank, a control character or the end of the text.
    if (text_[pos] == '#') return true;
    return text_[pos] == '-' && pos + 1 < text_.size() && text_[pos + 1] == '-' &&
           (pos + 2 == text_.size() || static_cast<unsigned char>(text_[pos + 2]) <= 32);
}

} // namespace kesto
