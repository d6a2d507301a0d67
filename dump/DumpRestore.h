#pragma once
// Restore of a dump script: the input streams through one script splitter, chunk by chunk, and
// each statement is executed once, in order, on the connection. gzip and zstd input is
// decompressed as it streams. Memory holds one chunk of input plus the longest statement.
//
// Three things keep the server busy: the next statements are found while the server executes
// the ones sent; consecutive INSERT/REPLACE statements share a transaction of a few MB
// (committed before any other statement and at the end) instead of a commit each; and those
// row statements go to the server a few hundred KB at a time, as one text of several statements. A failing
// statement still fails alone: InnoDB undoes only that statement, except on a deadlock (or a
// lock-wait timeout under innodb_rollback_on_timeout), where it undoes the whole transaction;
// then the batch's statements are executed again one by one under autocommit. A script that controls
// transactions itself (START TRANSACTION, COMMIT, SET autocommit, ...) runs under its own control from there
// on.

#include "script/MyScript.h"
#include "script/ScriptSplitter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class DatabaseError;
class TMyConnection;
class TMyStatementSender;
class TBinaryLiterals;
class TStream;

// Bytes read from the input at a time.
constexpr int64_t kRestoreChunkBytes = 64 * 1024;
// Row statements committed together, in bytes of statement text.
constexpr int64_t kRestoreBatchBytes = 2 * 1024 * 1024;
// Row statements of a batch sent together in one text, in bytes: the server runs them back to
// back instead of waiting for the client between them.
constexpr int64_t kRestorePackBytes = 256 * 1024;
// Row statements, in bytes, after which a run of them may switch to the binary character set.
constexpr int64_t kRestoreBinaryRunBytes = 256 * 1024;

class TDumpRestore {
  public:
    TDumpRestore(TMyConnection* connection, bool debug);
    ~TDumpRestore();
    TDumpRestore(const TDumpRestore&) = delete;
    TDumpRestore& operator=(const TDumpRestore&) = delete;

    // Called after every statement with the share of the input consumed so far; never called for
    // an empty input, nor for one whose size is unknown (a pipe).
    std::function<void(int percent)> OnProgress;
    // Called for every failing statement, as the script engine's OnError; FailedStatementLine
    // tells where it stands. Without a handler a failure goes to the application-wide exception
    // handler and the restore goes on.
    TOnErrorEvent OnError;
    // Consecutive row statements share a transaction; false keeps autocommit for each.
    bool Batch = true;
    // Statement text a batch holds before it is committed.
    int64_t BatchBytes = kRestoreBatchBytes;
    // Row statements of plain literals go under the binary character set where that gives the
    // same rows (see TBinaryLiterals); false sends every statement under the script's settings.
    bool BinaryLiterals = true;
    // ... once consecutive row statements have passed this many bytes: a short run would spend
    // more on the switches (a few round trips) than it saves, and scripts that alternate single
    // rows with other statements pay nothing.
    int64_t BinaryLiteralsAfter = kRestoreBinaryRunBytes;

    // Executes the script the stream holds, from its first byte (a UTF-8 byte-order mark is
    // skipped). Raises the stream's errors and every error a handler lets out.
    void Run(TStream& stream);
    // Opens the file for reading and restores from it.
    void RunFile(const std::string& fileName);

    // Called with the input consumed (in bytes) each time statements are done: lets a caller
    // that feeds statements itself tell how far the input is restored.
    std::function<void(int64_t consumed)> OnConsumed;

    // A caller that splits the input itself feeds the statements one by one: Begin, then
    // Execute for each in order (consumed: the input consumed once it is done), Flush to wait
    // until everything sent is done and committed, End when no more will come.
    void Begin();
    void Execute(const TScriptStatement& statement, int64_t consumed);
    void Flush();
    void End() noexcept { CleanUp(); }
    // True once an error action stopped the restore.
    bool Stopped() const { return stopped_; }
    // A statement that may set the session's SQL mode (its text names sql_mode): the splitter
    // must then read strings as the session's mode says.
    static bool MayChangeSqlMode(const TScriptStatement& statement);

    // Statements that failed during the last run.
    int64_t FailedStatements() const { return failedStatements_; }
    // While OnError runs: the line of the input (from 1) where the failing statement begins.
    int64_t FailedStatementLine() const { return failedLine_; }

  private:
    // Statements sent together in one text (row statements of a batch) or one statement alone,
    // as they wait to be sent and then for their answer.
    struct TPack {
        struct Member {
            size_t begin;
            size_t length;
            int64_t line;
        };
        std::string text;
        std::vector<Member> members;
        int64_t consumed = 0; // input consumed once they are done, for progress
        bool inBatch = false;
        bool Empty() const { return members.empty(); }
        void Clear();
        void Add(const std::string& statement, int64_t line);
        std::string_view StatementText(size_t i) const {
            return std::string_view(text).substr(members[i].begin, members[i].length);
        }
    };

    // Reports a statement that is not sent, in its turn.
    void Refuse(const TScriptStatement& statement, int64_t consumed, const char* reason);
    void ApplyBatching(const TScriptStatement& statement);
    // Sends the statements gathered in pack_ (after the answer to the ones in flight).
    void SendPack();
    // Reads the answer to the statements in flight; a failing one fails alone, and those
    // after it in the same text are sent again.
    void Complete();
    // Keeps the first count members of the pack in flight, done, with the open batch.
    void KeepDone(size_t count);
    // The batch is committed: its packs' buffers go back to the spares.
    void ReleaseBatch();
    TPack TakeSpare();
    void RunAtOnce(const std::string& sql);
    // Puts the session under the binary character set for a row statement that suits it, and
    // back under the script's for any other statement.
    void ChooseCharacterSet(const TScriptStatement& statement);
    void SwitchCharacterSet(bool binary);
    void OpenBatch();
    void CloseBatch();
    void CommitBatch();
    void RedoBatch();
    // True when the failure undid the whole transaction, not only the failing statement.
    bool RollsBackTransaction(const DatabaseError& error) const;
    // Waits for what was sent and lets the splitter read strings as the session's mode says.
    void FollowSqlMode(TScriptSplitter& splitter);
    // Counts and reports a failure; the error action decides whether the restore goes on.
    void Fail(std::string_view text, int64_t line, const std::exception& error);
    // Fail, with the message as it stands.
    void Report(std::string_view text, int64_t line, const std::exception& error);
    void ReportProgress(int64_t consumed);
    void CleanUp() noexcept;

    TMyConnection* connection_;
    bool debug_;
    TMyScript script_; // the sender of the OnError event
    std::unique_ptr<TMyStatementSender> sender_;
    TPack pack_;     // gathered, not yet sent
    TPack inFlight_; // sent, not yet answered
    int64_t inputSize_ = 0;
    int64_t failedStatements_ = 0;
    int64_t failedLine_ = 0;
    bool stopped_ = false;
    bool batchOpen_ = false;
    bool scriptOwnsTransactions_ = false;
    bool oneServerStatement_ = true; // the statement at hand holds no second one for the server
    bool rollbackOnTimeout_ = false;
    int64_t batchBytes_ = 0;
    // The packs of the open batch the server has run, kept to run again should it undo them.
    std::vector<TPack> batchDone_;
    std::vector<TPack> spare_; // emptied packs of committed batches, their buffers kept for reuse
    std::unique_ptr<TBinaryLiterals> binaryLiterals_;
    bool binarySession_ = false; // the session is under the binary character set
    int64_t rowRunBytes_ = 0;    // consecutive row statements so far
};

} // namespace kesto
