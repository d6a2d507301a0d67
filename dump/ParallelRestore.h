#pragma once
// Restore of a dump script on several connections: one splitter reads the input, and each
// statement goes where it keeps the script's meaning.
//
// - A statement that changes the session (SET, USE, SET NAMES, the saved-variable settings) and a
//   transaction statement run on every connection.
// - The rows of a table, and the statements that touch that table alone (DROP TABLE, CREATE TABLE
//   without foreign keys, LOCK TABLES, ALTER TABLE ... DISABLE/ENABLE KEYS, TRUNCATE), go to the
//   connection that owns the table: one table never goes to two connections, so its rows keep
//   their order, and a dump's sections of different tables run side by side.
// - Any other statement (views, triggers, routines, foreign keys, ...) waits until every
//   connection has finished and committed its work, then runs alone.
// - A transaction the script opens itself (START TRANSACTION, BEGIN, SET autocommit = 0) runs on
//   one connection: each of its statements alone, up to the end of the transaction.
// - While the session checks foreign keys (dumps turn the checks off), the rows of every table go
//   to one connection, in file order: a row may need the rows of any table before it.
// - Once the script makes a temporary table (seen only by the session that made it), or reads
//   what its session holds from earlier statements (a user variable set from a query,
//   LAST_INSERT_ID(), ROW_COUNT(), FOUND_ROWS()), the rest of it runs on one connection, the one
//   of the statement before, as on one session. Dumps do neither.
// - Table locks stay where they were taken: UNLOCK TABLES goes there, a statement that runs alone
//   runs there while they are held, and under a lock of several tables every statement does.
//
// Each connection has its own thread and its own bounded queue, and batches row statements as a
// one-connection restore does. From a plain file, a queued row statement is only its place in
// the file and its connection reads it back itself: the splitter can run ahead into the next
// table's section while memory stays flat. Failures are reported once each, in file order (those
// of different connections are put in order whenever all connections have finished, and at the
// end), and progress never counts a statement that is not done.

#include "script/MyScript.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

class TMyConnection;
class TStream;
struct TScriptStatement;
class TScriptSplitter;

class TParallelRestore {
  public:
    // The first session is the connection given (open); the others are opened like it. The
    // connection must not be used elsewhere while a restore runs.
    TParallelRestore(TMyConnection* connection, int connections);
    ~TParallelRestore();
    TParallelRestore(const TParallelRestore&) = delete;
    TParallelRestore& operator=(const TParallelRestore&) = delete;

    // As TDumpRestore's: the share of the input restored; never for an empty input or a pipe.
    std::function<void(int percent)> OnProgress;
    // As TDumpRestore's; called on the thread that called Run, FailedStatementLine telling the line.
    TOnErrorEvent OnError;
    // Consecutive row statements of a connection share a transaction; false: autocommit for each.
    bool Batch = true;

    void Run(TStream& stream);
    void RunFile(const std::string& fileName);

    int64_t FailedStatements() const { return failedStatements_; }
    int64_t FailedStatementLine() const { return failedLine_; }
    // The line from which the rest of the script ran on one connection (it made a temporary table
    // or read what its session held from earlier statements); 0 when it never did.
    int64_t OneConnectionFromLine() const { return oneConnectionFrom_; }

  private:
    class TWorker;

    void Restore(TStream& stream, const std::string& fileName);
    void Dispatch(TScriptStatement& statement, int64_t consumed);
    void SendTo(size_t worker, const TScriptStatement& statement, int64_t consumed);
    // Waits until every connection is done, then runs the statement on the one that holds the
    // script's table locks (the first when none does) and waits for it.
    void RunAlone(TScriptStatement& statement, int64_t consumed);
    size_t AloneWorker() const;
    // Whether the statement reads what earlier statements left in the session (not just copies
    // of variables every connection has).
    static bool ReadsSessionState(const TScriptStatement& statement);
    // From here on every statement runs on one connection (see sessionPin_).
    void PinSession(const TScriptStatement& statement);
    void PinSessionTo(size_t worker, const TScriptStatement& statement);
    // Follows the transactions the script opens itself; true when the statement begins, ends or
    // runs inside one.
    bool FollowScriptTransaction(const TScriptStatement& statement);
    // Runs a statement of a script's own transaction: on one connection, alone (session
    // statements on every connection, as always).
    void RunInScriptTransaction(TScriptStatement& statement, int64_t consumed);
    // A LOCK TABLES of one table goes to the table's owner, which then holds the script's locks.
    void MoveLocksTo(size_t owner, const TScriptStatement& lock);
    // Locks of several tables: every statement runs alone where they are held until UNLOCK TABLES.
    void PinLocks(TScriptStatement& lock, int64_t consumed);
    // Runs a CREATE TEMPORARY TABLE alone and pins the session where it ran.
    void KeepTemporaryTable(TScriptStatement& create, int64_t consumed);
    // The statement that consumed the input up to here has been handed out.
    void Dispatched(int64_t consumed);
    size_t Owner(const std::string& table);
    // Waits for a statement that may set the SQL mode and lets the splitter follow the mode.
    void FollowSqlMode(TScriptSplitter& splitter);
    static bool MayChangeForeignKeyChecks(const TScriptStatement& statement);
    bool ForeignKeysChecked();
    // Waits for a statement that may turn the foreign key checks on or off and follows them.
    void FollowForeignKeyChecks();
    // Waits until every connection has finished and committed what it was given, then reports
    // their failures in file order.
    void FinishAll();
    void ReportFailures();
    void ReportProgress(int64_t consumed);
    void StopWorkers(bool abandon) noexcept;

    TMyConnection* connection_;
    int connections_;
    TMyScript script_; // the sender of the OnError event
    std::vector<std::unique_ptr<TMyConnection>> ownConnections_;
    std::vector<std::unique_ptr<TWorker>> workers_;
    std::vector<std::pair<std::string, size_t>> owners_; // table, worker
    // The connection holding the script's table locks, from LOCK TABLES (or FLUSH TABLES ... WITH
    // READ LOCK) to UNLOCK TABLES: no other may touch the tables locked, or it waits for them.
    std::optional<size_t> lockHolder_;
    bool locksPinned_ = false; // the locks are of several tables (see PinLocks)
    enum class TScriptTransaction : uint8_t {
        None,
        Explicit,     // from START TRANSACTION or BEGIN to COMMIT or ROLLBACK
        NoAutocommit, // from SET autocommit = 0 to SET autocommit = 1
    };
    TScriptTransaction scriptTransaction_ = TScriptTransaction::None;
    // Once the script makes a temporary table or reads what its session holds from earlier
    // statements (a user variable set from a query, LAST_INSERT_ID(), ...), the rest of it runs
    // on this connection.
    std::optional<size_t> sessionPin_;
    int64_t oneConnectionFrom_ = 0;
    size_t lastWorker_ = 0;          // the connection given the latest statement not given to every one
    bool foreignKeysChecked_ = true; // the session's foreign_key_checks
    size_t nextOwner_ = 0;
    bool readBack_ = false; // row statements are read back from the file by their connection
    int64_t inputSize_ = 0;
    int64_t dispatched_ = 0; // the input consumed by the statements handed out
    int lastPercent_ = -1;
    int64_t failedStatements_ = 0;
    int64_t failedLine_ = 0;
    bool stopped_ = false;
};

} // namespace kesto
