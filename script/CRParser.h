#pragma once
// The database-neutral SQL lexer. It cuts a text held whole in memory into tokens in one pass,
// front to back: blank runs, comments, quoted strings, backquoted names, identifiers, numbers and
// one-character symbols, with codes for the few symbols and keywords its tables list. Every
// character of the text comes back in some token (a string token lacks only its quotes unless
// KeepQuotes is set), which is what lets the script engine rebuild statements from tokens.
//
// The lexer does not copy the text: its owner keeps it alive and unchanged while the lexer lives.

#include "platform/Errors.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kesto {

// Token codes. A positive code names an entry of the symbol or keyword table.
constexpr int TokenEnd = 0;
constexpr int TokenSymbol = -102;
constexpr int TokenIdent = -103;
constexpr int TokenNumber = -105;
constexpr int TokenString = -106;
constexpr int TokenBlank = -107;
constexpr int TokenComment = -108;

struct TSymbolEntry {
    char Symbol;
    int Code;
};

struct TKeywordEntry {
    std::string_view Word; // upper case
    int Code;
};

// Both tables are sorted by byte value, built once and shared by every lexer.
using TSymbolTable = std::span<const TSymbolEntry>;
using TKeywordTable = std::span<const TKeywordEntry>;

// "Parser: The unknown symbol '<c>'  $<code>": a character that can begin no token.
// The message may hold a zero byte (the character itself), which what() cannot show: Message()
// has it whole.
class ParserError : public Error {
  public:
    explicit ParserError(const std::string& message) : Error(message), message_(message) {}
    const std::string& Message() const { return message_; }

  private:
    std::string message_;
};

// What the lexer looks up per byte, worked out once from a form's character tests and tables.
struct TCharTables {
    std::array<uint8_t, 256> Classes{};      // CharClass flags
    std::array<int, 256> SymbolCodes{};      // table code per symbol byte, 0 when not listed
    std::array<uint8_t, 256> KeywordsFrom{}; // keyword entries whose first letter is the byte
    std::array<uint8_t, 256> KeywordsTo{};   // (a-z count as A-Z): [From, To) of the table
};

class TParser {
  public:
    explicit TParser(std::string_view text);
    virtual ~TParser() = default;
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // Settings; a change applies from the next token on.
    bool SkipBlanks = true;        // blank runs give no token
    bool SkipComments = false;     // comments give no token
    bool UppercaseKeywords = true; // a keyword token's text is upper-cased
    bool KeepQuotes = false;       // a string token's text includes its quotes

    // Scans the next token; text receives the token's text. Returns the token's code.
    int GetNext(std::string& text);
    // The same scan without copying: TokenText() holds the text until the next call.
    int Next();
    std::string_view TokenText() const { return tokenText_; }

    // Offset of the first character not yet consumed.
    int64_t CurrentOffset() const { return static_cast<int64_t>(pos_); }
    // Offset at which the last scan began.
    int64_t TokenOffset() const { return static_cast<int64_t>(tokenOffset_); }
    // TokenOffset counted from the line start as it stood when the last scan began.
    int64_t TokenColumn() const { return static_cast<int64_t>(tokenOffset_ - tokenLineStart_); }

    std::string_view Text() const { return text_; }
    char DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(char separator) { decimalSeparator_ = separator; }

  protected:
    // Character classes and lexical rules, in the order a database's form may replace them.
    virtual bool IsBlank(unsigned char c) const;
    virtual bool IsSymbol(unsigned char c) const;
    virtual bool IsAlpha(unsigned char c) const;
    virtual bool IsNumber(unsigned char c) const;
    virtual bool IsStringQuote(unsigned char c) const;
    // Position of the quote that closes a string (or backquoted name) whose body starts at
    // bodyStart, or the text's size when there is none.
    virtual size_t ScanToClosingQuote(size_t bodyStart, char quote) const;
    virtual bool IsIdentQuote(unsigned char c) const;
    virtual bool IsLineComment(size_t pos) const;

    void InstallTables(TSymbolTable symbols, TKeywordTable keywords);
    // Asks the character tests once per byte value, so the hot loop reads a table instead of
    // calling virtual operations for every character. A form whose tests never change builds
    // the result once and shares it; otherwise each lexer builds its own on its first scan.
    TCharTables BuildCharTables() const;
    void ShareCharTables(const TCharTables* tables) { tables_ = tables; }

    const std::string_view text_;

  private:
    enum CharClass : uint8_t {
        kBlank = 1,
        kSymbol = 2,
        kAlpha = 4,
        kDigit = 8,
        kStringQuote = 16,
        kIdentQuote = 32,
        kWordChar = 64,      // letter, digit or "_": continues an identifier
        kCommentStart = 128, // a symbol other than a quote: the rule tests run only here
    };
    size_t SkipBlankRun(size_t pos);
    size_t SkipClass(size_t pos, uint8_t mask) const;
    uint8_t ClassOf(char c) const { return tables_->Classes[static_cast<unsigned char>(c)]; }

    // Returns the position after a comment starting at pos, or npos when none starts there.
    size_t ScanComment(size_t pos) const;
    int ScanQuoted(int code, bool keepQuotes);
    int ScanWord();
    int ScanNumber();
    int KeywordCode(std::string_view word) const;
    [[noreturn]] void RaiseUnknownSymbol(unsigned char c) const;

    int SetToken(int code, size_t begin, size_t end) {
        tokenText_ = text_.substr(begin, end - begin);
        return code;
    }

    TSymbolTable symbols_;
    TKeywordTable keywords_;
    size_t shortestKeyword_ = 0;
    size_t longestKeyword_ = 0;
    const TCharTables* tables_ = nullptr;
    std::unique_ptr<TCharTables> ownTables_;
    char decimalSeparator_;

    size_t pos_ = 0;
    size_t tokenOffset_ = 0;
    size_t lineStart_ = 0;
    size_t tokenLineStart_ = 0;
    std::string_view tokenText_;
    std::string upperKeyword_; // the text of a keyword token when UppercaseKeywords asks for it
};

} // namespace kesto
