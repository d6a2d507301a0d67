#pragma once
// Restore of a dump script: the input is read in fixed windows and cut cheaply just before lines
// that begin an INSERT statement; each portion goes to one script object, which finds the
// statements and executes them one at a time. Memory stays flat in the size of the input: only
// the carry-over text, one window and the portion being executed are held.

#include "script/MyScript.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kesto {

class TMyConnection;
class TStream;

// Bytes read from the input at a time.
constexpr int64_t kRestoreWindowBytes = 10000;
// A cut is taken only when more bytes than this lie ahead of it in the window.
constexpr int64_t kRestoreMinimumCut = 100;

// The number of bytes of the window ahead of its last line break that is followed by "INSERT"
// (CR LF or a bare LF); 0 when there is none. An occurrence that reaches the window's last byte
// is not seen: the window may end before the statement's head does.
int64_t FindRestoreCut(std::string_view window);

class TDumpRestore {
  public:
    TDumpRestore(TMyConnection* connection, bool debug);

    // Called after every executed statement with the share of the input consumed so far; never
    // called for an empty input.
    std::function<void(int percent)> OnProgress;
    // Called for every failing statement, as the script engine's OnError. Without a handler a
    // failure goes to the application-wide exception handler and the restore goes on.
    TOnErrorEvent OnError;
    // Called before each portion runs, with where it begins in the input and its length.
    std::function<void(int64_t streamOffset, int64_t length)> OnPortion;

    // Executes the script the stream holds, from its first byte (a UTF-8 byte-order mark is
    // skipped). Raises the stream's errors and every error a handler lets out of the script.
    void Run(TStream& stream);
    // Opens the file for reading and restores from it.
    void RunFile(const std::string& fileName);

    // Statements the server rejected during the last run.
    int64_t FailedStatements() const { return failedStatements_; }

  private:
    struct TPortionResult {
        bool endsInsideStatement = false;
        int64_t unfinishedOffset = 0; // where the unfinished statement begins in the portion
    };

    // Executes the complete statements of the portion, which begins at the given stream offset.
    TPortionResult RunPortion(std::string portion, int64_t streamOffset, bool last);
    void ReportProgress(int64_t consumed);

    TMyConnection* connection_;
    bool debug_;
    TMyScript script_;
    int64_t inputSize_ = 0;
    int64_t failedStatements_ = 0;
    bool insideMarker_ = false;
};

} // namespace kesto
