#pragma once
// The script engine: takes the text of a SQL script and executes its statements one at a time
// on a MySQL connection. DELIMITER commands are kept to the script; every other statement goes
// to the server with its bytes unchanged (USE, SET, LOCK TABLES and the rest included). The
// script never commits or rolls back: statements run under the session's autocommit.

#include "platform/StringList.h"
#include "platform/mysql/MyCommand.h"
#include "script/Macros.h"
#include "script/ScriptSplitter.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kesto {

class TMyConnection;
class TMyScript;

// What an OnError handler asks for after a statement failed.
enum TErrorAction {
    eaAbort,     // swallow the error and stop: no further statement of this text runs
    eaFail,      // raise the error again out of ExecuteNextStatement
    eaException, // hand the error to the application-wide handler and go on (the default)
    eaContinue,  // swallow the error and go on
};

// Raised for every statement found, before it runs; the handler may rewrite it or skip it.
using TBeforeExecuteEvent = std::function<void(TMyScript& sender, std::string& sql, bool& omit)>;
// Raised when a statement fails; sql is the statement trimmed at both ends.
using TOnErrorEvent =
    std::function<void(TMyScript& sender, const std::exception& e, std::string sql, TErrorAction& action)>;

class TMyScript {
  public:
    TMyScript();
    ~TMyScript();
    TMyScript(const TMyScript&) = delete;
    TMyScript& operator=(const TMyScript&) = delete;

    TMyConnection* Connection() const { return command_.Connection(); }
    void SetConnection(TMyConnection* connection) { command_.SetConnection(connection); }

    // The script text as lines. Any change of the list makes its lines, each followed by CR LF,
    // the new script text.
    TStringList& SQL();
    // Copies the other list's lines unless its text is the same.
    void SetSQL(const TStringList& lines);
    // The script text exactly as given: line ends and every other byte stay as they are. Pass
    // an rvalue to hand the text over without a copy.
    void SetText(std::string text);
    const std::string& Text() const { return text_; }

    // Statement tracing of the command.
    bool Debug() const { return command_.Debug; }
    void SetDebug(bool debug) { command_.Debug = debug; }

    // Named values for "&name" markers, rebuilt from the script text whenever it changes.
    TMacros& Macros();
    void SetMacros(const TMacros& macros);

    TBeforeExecuteEvent BeforeExecute;
    TOnErrorEvent OnError;

    // Finds the next statement, executes or skips it and returns true; false when the text
    // holds no further statement (or OnError chose eaAbort). Calling again after false runs the
    // text from its start.
    bool ExecuteNextStatement();

    // Offset of the first character of the script text not yet consumed.
    int64_t ScanOffset() const { return scanOffset_; }
    // The statement terminator in force; only a DELIMITER command changes it, and it survives
    // changes of the text.
    const std::string& CurrentDelimiter() const { return currentDelimiter_; }

  private:
    void TextChanged();
    // The text the statements are read from: the script text without trailing characters of
    // code 32 and below.
    std::string_view ScriptText() const;
    // False when OnError chose eaAbort.
    bool ExecuteStatement();

    TMyCommand command_;
    TStringList lines_;
    std::string text_;
    bool linesStale_ = false; // the text was set directly; lines_ is rebuilt when asked for
    bool syncingLines_ = false;
    TMacros macros_;
    bool macrosStale_ = false; // rescanned only when someone looks at or needs the macros
    std::unique_ptr<TScriptSplitter> splitter_;
    TScriptStatement found_;
    int64_t scanOffset_ = 0;
    int64_t consumed_ = 0; // the splitter's input consumed by the statements found so far
    std::string currentDelimiter_ = ";";
    // Follows the session's SQL mode as the server reports it after every statement, so a
    // routine recorded under NO_BACKSLASH_ESCAPES is read as the server will read it.
    bool backslashEscapes_ = true;
};

} // namespace kesto
