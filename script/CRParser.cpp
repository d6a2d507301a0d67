/*
 * Cuts a text into tokens using per-byte tables derived from the virtual character tests and the
 * installed symbol and keyword tables. Next drives the scan: it skips or returns blank runs and
 * comments, then dispatches on the class of the first byte to a quoted, word, number or
 * single-symbol scanner. Each scanner advances pos_ and sets the token's view into the text. The
 * tables are built on the first Next unless a form shares its own, and InstallTables drops them so
 * they are rebuilt for the new entries. Keyword lookup narrows to the entries that share the
 * word's first letter, then binary-searches them.
 */
#include "script/CRParser.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace kesto {
namespace {

constexpr size_t kNoComment = std::string_view::npos;

// The C library's current locale decides what ScanNumber accepts between integer and fraction
// digits; under the C locale this is '.', and a missing or empty entry falls back to it as well.
char LocaleDecimalSeparator() {
    const std::lconv* conventions = std::localeconv();
    if (conventions && conventions->decimal_point && conventions->decimal_point[0] != '\0')
        return conventions->decimal_point[0];
    return '.';
}

// Only a-z change; every other byte, including those from 128 on, is returned as is, so the result
// never depends on the locale.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte-wise comparison of a keyword entry with a word whose a-z count as A-Z.
int CompareWithWord(std::string_view entry, std::string_view word) {
    // Bytes compare unsigned so the order agrees with a table sorted by byte value; on a common
    // prefix the shorter side sorts first, e.g. entry "AS" against word "asc" gives -1.
    size_t common = std::min(entry.size(), word.size());
    for (size_t i = 0; i < common; ++i) {
        auto a = static_cast<unsigned char>(entry[i]);
        auto b = static_cast<unsigned char>(AsciiUpper(word[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (entry.size() == word.size()) return 0;
    return entry.size() < word.size() ? -1 : 1;
}

} // namespace

TParser::TParser(std::string_view text) : text_(text), decimalSeparator_(LocaleDecimalSeparator()) {}

bool TParser::IsBlank(unsigned char c) const {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool TParser::IsSymbol(unsigned char c) const {
    // Every printable ASCII byte that is not a letter, a digit or "_" (95): 33-47, 58-64, 91-94,
    // 96 and 123-126.
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 ||
           (c >= 123 && c <= 126);
}

bool TParser::IsAlpha(unsigned char c) const {
    // Bytes from 128 on count as letters, so any multi-byte character starts or continues a word.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}

bool TParser::IsNumber(unsigned char c) const {
    return c >= '0' && c <= '9';
}

bool TParser::IsStringQuote(unsigned char c) const {
    return c == '\'';
}

size_t TParser::ScanToClosingQuote(size_t bodyStart, char quote) const {
    size_t at = text_.find(quote, bodyStart);
    return at == std::string_view::npos ? text_.size() : at;
}

bool TParser::IsIdentQuote(unsigned char) const {
    // The neutral form has no quoted identifiers; a form that returns true here makes Next scan
    // them as TokenIdent with their quotes always kept.
    return false;
}

bool TParser::IsLineComment(size_t pos) const {
    return text_.substr(pos, 2) == "--";
}

void TParser::InstallTables(TSymbolTable symbols, TKeywordTable keywords) {
    // KeywordsFrom and KeywordsTo store indexes as uint8_t and To holds i + 1, so the last index
    // must stay below 255.
    Assert(keywords.size() < 256, "A keyword table holds at most 255 entries");
    symbols_ = symbols;
    keywords_ = keywords;
    // An empty table leaves shortest above longest, so KeywordCode rejects every word by length
    // alone.
    shortestKeyword_ = SIZE_MAX;
    longestKeyword_ = 0;
    for (const auto& entry : keywords_) {
        shortestKeyword_ = std::min(shortestKeyword_, entry.Word.size());
        longestKeyword_ = std::max(longestKeyword_, entry.Word.size());
    }
    // Cached tables hold the symbol codes and keyword ranges of the previous entries; clearing
    // them makes the next Next rebuild from the new ones.
    tables_ = nullptr;
    ownTables_.reset();
}

TCharTables TParser::BuildCharTables() const {
    TCharTables tables;
    for (int i = 0; i < 256; ++i) {
        auto c = static_cast<unsigned char>(i);
        uint8_t flags = 0;
        if (IsBlank(c)) flags |= kBlank;
        if (IsSymbol(c)) flags |= kSymbol;
        if (IsAlpha(c)) flags |= kAlpha;
        if (IsNumber(c)) flags |= kDigit;
        if (IsStringQuote(c)) flags |= kStringQuote;
        if (IsIdentQuote(c)) flags |= kIdentQuote;
        // kWordChar is what ScanWord skips, so after its first byte a word may hold digits and
        // "_", e.g. "T1_X".
        if ((flags & (kAlpha | kDigit)) || c == '_') flags |= kWordChar;
        // A quote never triggers the comment tests, since it opens a string or name instead.
        if ((flags & kSymbol) && !(flags & (kStringQuote | kIdentQuote))) flags |= kCommentStart;
        tables.Classes[c] = flags;
        // Binary search over the symbol table by unsigned byte; a byte not listed gets code 0,
        // which Next turns into TokenSymbol.
        auto found = std::lower_bound(symbols_.begin(), symbols_.end(), static_cast<char>(c),
                                      [](const TSymbolEntry& entry, char symbol) {
                                          return static_cast<unsigned char>(entry.Symbol) <
                                                 static_cast<unsigned char>(symbol);
                                      });
        tables.SymbolCodes[c] =
            found != symbols_.end() && found->Symbol == static_cast<char>(c) ? found->Code : 0;
    }
    // The entries are sorted, so those that share a first byte stand together.
    for (size_t i = keywords_.size(); i-- > 0;) {
        // Walking backwards, KeywordsTo is set at the last entry of a run and KeywordsFrom ends at
        // its first: for AND, AS, BY at 0, 1, 2, 'A' gets [0, 2) and 'B' gets [2, 3); a letter
        // with no entries keeps [0, 0).
        auto first = static_cast<unsigned char>(keywords_[i].Word[0]);
        tables.KeywordsFrom[first] = static_cast<uint8_t>(i);
        if (tables.KeywordsTo[first] == 0) tables.KeywordsTo[first] = static_cast<uint8_t>(i + 1);
    }
    // Lower-case first letters share the upper-case ranges, because entries are upper case and
    // CompareWithWord upper-cases the word.
    for (int c = 'a'; c <= 'z'; ++c) {
        tables.KeywordsFrom[c] = tables.KeywordsFrom[c - 'a' + 'A'];
        tables.KeywordsTo[c] = tables.KeywordsTo[c - 'a' + 'A'];
    }
    return tables;
}

int TParser::GetNext(std::string& text) {
    int code = Next();
    text.assign(tokenText_);
    return code;
}

int TParser::Next() {
    // Built here rather than in the constructor because a derived form's overrides are not in
    // effect while TParser itself is being constructed.
    if (!tables_) {
        ownTables_ = std::make_unique<TCharTables>(BuildCharTables());
        tables_ = ownTables_.get();
    }
    const size_t size = text_.size();
    const char* const s = text_.data();
    tokenOffset_ = pos_;
    tokenLineStart_ = lineStart_;
    size_t textBegin = pos_; // skipped blanks lead the text of a comment token
    for (;;) {
        const size_t blankBegin = pos_;
        pos_ = SkipBlankRun(pos_);
        // With SkipBlanks off a blank run is its own token; with it on, the run is dropped and
        // scanning goes on.
        if (pos_ > blankBegin && !SkipBlanks) return SetToken(TokenBlank, blankBegin, pos_);
        if (pos_ >= size) return SetToken(TokenEnd, pos_, pos_);
        // Comments begin with symbol characters; other tokens skip the rule tests.
        const size_t commentEnd = (ClassOf(s[pos_]) & kCommentStart) ? ScanComment(pos_) : kNoComment;
        if (commentEnd == kNoComment) break;
        if (!SkipComments) {
            pos_ = commentEnd;
            return SetToken(TokenComment, textBegin, commentEnd);
        }
        // A skipped comment may be followed by more blanks and comments, so the loop repeats; a
        // later comment token's text starts after the skipped one.
        pos_ = commentEnd;
        textBegin = pos_;
    }

    const char c = s[pos_];
    const uint8_t flags = ClassOf(c);
    if (flags & kSymbol) {
        // KeepQuotes applies only to strings.
        if (flags & kStringQuote) return ScanQuoted(TokenString, KeepQuotes);
        if (flags & kIdentQuote) return ScanQuoted(TokenIdent, true);
        const int code = tables_->SymbolCodes[static_cast<unsigned char>(c)];
        ++pos_;
        // A symbol is always one byte, so "<=" comes back as two tokens.
        return SetToken(code != 0 ? code : TokenSymbol, pos_ - 1, pos_);
    }
    if ((flags & kAlpha) || c == '_') return ScanWord();
    if (flags & kDigit) return ScanNumber();
    // Reached for bytes no class claims, such as control bytes other than tab, CR and LF, and byte
    // 127.
    RaiseUnknownSymbol(static_cast<unsigned char>(c));
}

size_t TParser::ScanComment(size_t pos) const {
    const size_t size = text_.size();
    if (IsLineComment(pos)) {
        while (pos < size && text_[pos] != '\r' && text_[pos] != '\n')
            ++pos;
        return pos;
    }
    // A lone "/" or one at the end of the text is no comment and falls back to the symbol path.
    if (text_[pos] == '/' && pos + 1 < size && text_[pos + 1] == '*') {
        // The search for "*/" starts at the opening "/" itself, so "/*/" is a whole comment.
        size_t close = text_.find("*/", pos);
        // An unclosed block comment runs to the end of the text.
        return close == std::string_view::npos ? size : close + 2;
    }
    return kNoComment;
}

int TParser::ScanQuoted(int code, bool keepQuotes) {
    const size_t open = pos_;
    const size_t close = ScanToClosingQuote(open + 1, text_[open]);
    const bool closed = close < text_.size();
    // An unterminated string consumes the rest of the text: for "'ab" the text is "ab" without
    // KeepQuotes; for "'ab'" at offset 0 the close is 3, pos_ becomes 4 and the text is the range
    // 1 to 3.
    pos_ = closed ? close + 1 : text_.size();
    if (keepQuotes) return SetToken(code, open, pos_);
    return SetToken(code, open + 1, closed ? close : pos_);
}

// The scanning loops keep their position in locals: the text is read through a char pointer,
// which may alias any member, so a loop over members would reload them at every character.
size_t TParser::SkipBlankRun(size_t pos) {
    const char* const s = text_.data();
    const size_t size = text_.size();
    const uint8_t* const classes = tables_->Classes.data();
    size_t lineStart = lineStart_;
    while (pos < size && (classes[static_cast<unsigned char>(s[pos])] & kBlank)) {
        const char c = s[pos++];
        // lineStart becomes the byte after the last CR or LF seen, which TokenColumn later
        // subtracts from the token offset.
        if (c == '\r' || c == '\n') lineStart = pos;
    }
    lineStart_ = lineStart;
    return pos;
}

size_t TParser::SkipClass(size_t pos, uint8_t mask) const {
    const char* const s = text_.data();
    const size_t size = text_.size();
    const uint8_t* const classes = tables_->Classes.data();
    while (pos < size && (classes[static_cast<unsigned char>(s[pos])] & mask))
        ++pos;
    return pos;
}

int TParser::ScanWord() {
    const size_t begin = pos_;
    pos_ = SkipClass(begin, kWordChar);
    const std::string_view word = text_.substr(begin, pos_ - begin);
    const int code = KeywordCode(word);
    if (code == 0) return SetToken(TokenIdent, begin, pos_);
    // Without upper-casing, the token text stays a view into the original text.
    if (!UppercaseKeywords) return SetToken(code, begin, pos_);
    // A keyword matched an entry with its a-z taken as A-Z, so it is plain ASCII and the code
    // page's upper-casing is the ASCII one.
    upperKeyword_.assign(word);
    for (char& c : upperKeyword_)
        c = AsciiUpper(c);
    // tokenText_ now views upperKeyword_, which the next keyword overwrites, so the text lives
    // only until the next scan.
    tokenText_ = upperKeyword_;
    return code;
}

int TParser::ScanNumber() {
    const size_t begin = pos_;
    const size_t size = text_.size();
    size_t end = SkipClass(begin, kDigit);
    // The separator counts only when a digit follows it: "1.5" is one number, while "1." is the
    // number "1" and then a symbol; under a locale whose separator is ',', "1,5" is one number.
    if (end + 1 < size && text_[end] == decimalSeparator_ && (ClassOf(text_[end + 1]) & kDigit))
        end = SkipClass(end + 1, kDigit);
    pos_ = end;
    return SetToken(TokenNumber, begin, end);
}

int TParser::KeywordCode(std::string_view word) const {
    // The length check rejects most identifiers before any table lookup.
    if (word.size() < shortestKeyword_ || word.size() > longestKeyword_) return 0;
    const auto first = static_cast<unsigned char>(word[0]);
    size_t low = tables_->KeywordsFrom[first];
    size_t high = tables_->KeywordsTo[first];
    // Searches only within [From, To): "as" against [0, 2) probes index 1 first, finds AS and
    // returns its code.
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = CompareWithWord(keywords_[middle].Word, word);
        if (order == 0) return keywords_[middle].Code;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return 0;
}

void TParser::RaiseUnknownSymbol(unsigned char c) const {
    char code[8];
    // Prints the byte as four hex digits, e.g. byte 1 gives "0001"; the byte itself goes between
    // the quotes, even a zero byte, which ParserError::Message keeps.
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
    throw ParserError(std::string("Parser: The unknown symbol '") + static_cast<char>(c) + "'  $" + code);
}

} // namespace kesto
