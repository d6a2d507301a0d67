#pragma once
// Cuts a SQL script into statements as it streams in. The input arrives in chunks of any size;
// the splitter keeps its state (inside a string, a quoted name, a comment, a routine body or a
// DELIMITER command, and the terminator in force) from one chunk to the next, and hands out each
// complete statement once, with where it begins. Every byte is looked at once: nothing is cut,
// rescanned or executed in pieces, and memory holds the statement being read plus the unread
// rest of the latest chunk.
//
// The rules are those of the server and the stock command-line client:
// - "#", and "--" followed by a blank, a control character or the end of the input, begin a
//   line comment; "/*" begins a block comment; comments, strings and quoted names never end a
//   statement; backslash escapes in strings and the lead-byte rule of a multi-byte character
//   set (gbk, big5, sjis, cp932, gb18030, euckr) keep a quote that belongs to a character or an
//   escape from closing anything;
// - a terminator other than ";" ends a statement wherever its bytes stand outside those
//   ("END$$" ends at "$$");
// - under ";", a CREATE of a PROCEDURE, FUNCTION, TRIGGER or EVENT (after OR REPLACE, a DEFINER
//   clause or AGGREGATE) ends at the ";" that closes its body: BEGIN and CASE open a level, END
//   closes one (END IF, END LOOP, END WHILE, END REPEAT and END FOR close nothing), so a
//   one-statement body ends at its own ";"; a "/" at the start of a line ends any statement;
// - a statement whose first word is "source", followed by a blank, is the stock client's command
//   to read another file: it ends at the end of its line, without a terminator;
// - a statement whose first word is DELIMITER, followed by a blank, is a client command: the
//   new terminator is the run of non-blank bytes after it, up to a blank, the terminator in
//   force or the end of the input. A run made only of copies of the terminator in force is the
//   new terminator itself ("DELIMITER ;;" under ";").

#include "script/MultiByteCharset.h"
#include "script/StatementKind.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

struct TScriptStatement {
    std::string Text;      // from its first non-blank byte up to its terminator, exclusive
    int64_t Offset = 0;    // where Text begins in the input
    int64_t EndOffset = 0; // just past its terminator: how much of the input it consumed
    int64_t Line = 1;      // the line (from 1) of its first byte outside comments and blanks
    TStatementKind Kind = TStatementKind::Other;
    std::string Table;        // Rows: the table as written, quotes and database included
    std::string NewDelimiter; // Delimiter: the terminator asked for; empty keeps the current one
    char OpenQuote = 0;       // the quote of a string or quoted name the input ended inside, else 0
    // It names a user variable (@x) or LAST_INSERT_ID, ROW_COUNT or FOUND_ROWS outside strings
    // and comments: what it does depends on what earlier statements left in the session. Not
    // looked for in the body of a routine, which runs later.
    bool ReadsSession = false;
};

class TScriptSplitter {
  public:
    explicit TScriptSplitter(std::string delimiter = ";");

    // The character set whose lead-byte rule applies; "SET NAMES" statements change it too.
    void SetCharset(std::string_view name) { charset_ = TMultiByteCharset::Named(name); }

    // Off while the session runs under NO_BACKSLASH_ESCAPES: a backslash is then a plain
    // character in strings, and 'a\' is a whole string. Takes effect from the next byte read.
    void SetBackslashEscapes(bool on) { backslashEscapes_ = on; }

    // Appends input. The bytes are copied; the view need not outlive the call.
    void Feed(std::string_view bytes);
    // No more input will come: what is left is the last statement.
    void Finish() { finished_ = true; }
    bool Finished() const { return finished_; }

    // Hands out the next complete statement and returns true; false when the input fed so far
    // holds none (feed more, or after Finish there is none left). A DELIMITER command is handed
    // out like a statement (Kind Delimiter) and its terminator is in force from the next one on.
    bool Next(TScriptStatement& statement);

    // The terminator in force.
    const std::string& Delimiter() const { return delimiter_; }
    // Input bytes fed so far.
    int64_t Fed() const { return base_ + static_cast<int64_t>(buffer_.size()); }

  private:
    enum class Mode : uint8_t { Normal, SingleQuote, DoubleQuote, Backquote, LineComment, BlockComment };
    // How much of the statement's head has been read: the first word decides whether it is a
    // DELIMITER command or a routine's CREATE, whose body nesting is then followed.
    enum class Head : uint8_t {
        First,            // no significant token yet
        Plain,            // nothing more to follow
        DelimiterBlanks,  // "DELIMITER" and a blank: skipping blanks
        DelimiterReading, // reading the new terminator
        DelimiterDone,    // the command is complete
        SourceLine,       // "source" and a blank: the command runs to the end of the line
        CreateHead,       // CREATE [OR REPLACE] [DEFINER = ...] [AGGREGATE], under ";"
        RoutineBody,      // a routine's CREATE under ";": following BEGIN ... END
    };

    enum class Step : uint8_t;

    Step Scan();
    Step ScanNormal();
    Step ScanQuoted(char quote, bool escapes);
    // Moves to the next line break; false, at the end of the input so far, when none has come.
    bool MoveToLineBreak();
    Step ScanLineComment();
    Step ScanBlockComment();
    Step ScanDelimiterCommand();
    Step ScanSourceLine();
    // True when count bytes after pos_ are there to look at, or no more will come.
    bool HasLookahead(size_t count) const { return finished_ || buffer_.size() - pos_ > count; }
    void Advance(size_t count);
    // The statement's text begins at pos_ unless it has begun already.
    void Begin();
    // pos_ holds a byte outside comments and blanks: the statement's line is known.
    void MarkSignificant();
    // The terminator begins at pos_: the text ends there and the input is consumed past it.
    Step EndHere(size_t terminatorLength);

    void OnWord(size_t begin, size_t end, char next);
    void OnBodyWord(std::string_view word);
    void OnSymbol(char c);
    // pos_ holds an "@" of a plain statement, with the byte after it in the buffer (or none to come).
    void OnAt();
    void OnQuoted();
    // A ";" in a routine body: true when it closes the body.
    bool RoutineSemicolonEnds();

    // Fills the statement with the text from start_ to textEnd_; false when there is none or it
    // is blank (an empty statement, handed out to nobody).
    bool Emit(TScriptStatement& statement);
    void ResetStatement();
    // Drops the bytes before the statement being read (or before pos_ between statements).
    void Compact();

    std::string delimiter_;
    TMultiByteCharset charset_;
    bool backslashEscapes_ = true;
    std::string buffer_;
    int64_t base_ = 0; // input offset of buffer_[0]
    size_t pos_ = 0;   // first byte not yet scanned
    bool finished_ = false;
    int64_t line_ = 1;      // line of buffer_[pos_]
    bool lineStart_ = true; // buffer_[pos_] begins a line

    // The statement being read.
    Mode mode_ = Mode::Normal;
    bool started_ = false;
    size_t start_ = 0;   // where its text begins in buffer_
    size_t textEnd_ = 0; // where it ended, once it has
    int64_t beginLine_ = 0;
    int64_t startLine_ = 0;                // 0 until a byte outside comments and blanks is read
    size_t wordBegin_ = std::string::npos; // a word being read
    Head head_ = Head::First;
    std::string newDelimiter_;
    bool afterAssignOrAt_ = false; // CreateHead: a name may follow "=" or "@"
    int depth_ = 0;                // RoutineBody: open BEGIN and CASE levels
    bool pendingEnd_ = false;      // RoutineBody: END read, its qualifier not yet
    char previousSymbol_ = 0;      // RoutineBody: the symbol right before the current token
    bool readsSession_ = false;    // see TScriptStatement::ReadsSession
};

} // namespace kesto
