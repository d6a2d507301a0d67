#pragma once
// The MySQL form of the lexer: "$" is a letter inside words, strings take backslash escapes,
// backquotes enclose names, and "#", and "--" before a blank or control character, begin line comments. It
// installs the MySQL symbol and keyword tables.

#include "script/CRParser.h"

namespace kesto {

// Codes of the listed symbols and of the keywords the script engine steers by.
constexpr int SymbolSlash = 7;
constexpr int SymbolSemicolon = 8;
constexpr int KeywordCreate = 14;
constexpr int KeywordDelimiter = 17;
constexpr int KeywordFunction = 23;
constexpr int KeywordProcedure = 39;
constexpr int KeywordSelect = 42;
constexpr int KeywordTrigger = 47;

// The process-wide tables, sorted by byte value: 7 symbols coded 1 to 8 and 42 keywords coded 9
// to 50 in alphabetical order.
TSymbolTable MySymbolTable();
TKeywordTable MyKeywordTable();

class TMyParser final : public TParser {
  public:
    explicit TMyParser(std::string_view text);

  protected:
    bool IsAlpha(unsigned char c) const override;
    bool IsStringQuote(unsigned char c) const override;
    size_t ScanToClosingQuote(size_t bodyStart, char quote) const override;
    bool IsIdentQuote(unsigned char c) const override;
    bool IsLineComment(size_t pos) const override;
};

} // namespace kesto
