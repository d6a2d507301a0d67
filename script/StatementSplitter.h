#pragma once
// Finds the statements of a script text one at a time, the way the script engine executes them:
// it reads the text once, front to back, with the MySQL lexer, and decides where a statement
// ends from the token kinds, the statement terminator in force, DELIMITER commands and routine
// bodies. It interprets nothing else; a statement's text is the script's own bytes.

#include "script/MyParser.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

struct TFoundStatement {
    std::string Text;                // without its terminator and without leading blanks
    bool IsDelimiterCommand = false; // a complete DELIMITER command: never sent to the server
    std::string NewDelimiter;        // what the command asks for; empty keeps the current one
};

class TStatementSplitter {
  public:
    // The text is not copied; it must outlive the splitter.
    explicit TStatementSplitter(std::string_view text);

    // Reads on to the end of the next non-empty statement under the given terminator and fills
    // found (its Text keeps its capacity from call to call). False when the text holds no
    // further statement.
    bool FindNext(const std::string& delimiter, TFoundStatement& found);

    // Whether strings from here on take backslash escapes (the session's SQL mode).
    void SetBackslashEscapes(bool on) { parser_.SetBackslashEscapes(on); }

    // Offset of the first character not yet read.
    int64_t CurrentOffset() const { return parser_.CurrentOffset(); }

  private:
    TMyParser parser_;
};

} // namespace kesto
