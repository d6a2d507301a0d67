#include "dump/ParallelRestore.h"

#include "dump/DumpRestore.h"
#include "dump/ScriptReader.h"
#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"
#include "platform/mysql/MyConnection.h"
#include "script/ScriptSplitter.h"
#include "script/StatementKind.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace kesto {
namespace {

// Statement text a connection's queue holds at most (row statements read back from the file
// take no room), and statements it holds at most.
constexpr int64_t kQueueBytes = 2 * 1024 * 1024;
constexpr size_t kQueueStatements = 16384;
// A connection that has been given nothing for this long commits what it holds: another
// connection may be waiting for its rows (a foreign key checked against them).
constexpr auto kIdleCommit = std::chrono::milliseconds(100);

struct TFailure {
    int64_t line;
    std::string text;
    std::string message;
    unsigned code;
};

// The table as the ownership knows it: the same table written with or without quotes, with or
// without its database, in any case of ASCII letters, is one (tables whose names differ only so
// share a connection, which costs nothing; one table on two connections could wait for itself).
std::string TableKey(std::string_view table) {
    std::string key;
    key.reserve(table.size());
    bool quoted = false;
    for (size_t i = 0; i < table.size(); ++i) {
        const char c = table[i];
        if (c == '`' && quoted && i + 1 < table.size() && table[i + 1] == '`') {
            key += c; // a doubled backquote inside the name
            ++i;
        } else if (c == '`') {
            quoted = !quoted;
        } else if (c == '.' && !quoted) {
            key.clear();
        } else {
            key += AsciiLower(c);
        }
    }
    return key;
}

} // namespace

// One connection with its thread: executes the statements it is given, in order, through its
// own one-connection restore, and keeps their failures for the restore's thread to report.
class TParallelRestore::TWorker {
  public:
    TWorker(TMyConnection& connection, bool batch, const std::string& fileName)
        : restore_(&connection, false), fileName_(fileName) {
        restore_.Batch = batch;
        restore_.OnError = [this](TMyScript&, const std::exception& error, std::string sql,
                                  TErrorAction& action) {
            const auto* database = dynamic_cast<const DatabaseError*>(&error);
            const std::lock_guard lock(mutex_);
            failures_.push_back({restore_.FailedStatementLine(), std::move(sql), error.what(),
                                 database ? database->Code() : 0});
            action = eaContinue;
        };
        restore_.OnConsumed = [this](int64_t consumed) { done_.store(consumed); };
        restore_.Begin();
        thread_ = std::thread([this] { Loop(); });
    }

    ~TWorker() { Stop(true); }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Queues a statement; waits while the queue is full. previous: the input consumed before
    // it, all of it done as far as this connection is concerned.
    void Push(const TScriptStatement& statement, int64_t consumed, int64_t previous) {
        TItem item;
        item.statement = std::make_unique<TScriptStatement>(statement);
        item.consumed = consumed;
        Queue(std::move(item), previous);
    }

    // Queues a row statement whose text its connection reads from the file itself.
    void PushReadBack(const TScriptStatement& statement, int64_t consumed, int64_t previous) {
        TItem item;
        item.offset = statement.Offset;
        item.length = static_cast<int64_t>(statement.Text.size());
        item.line = statement.Line;
        item.consumed = consumed;
        Queue(std::move(item), previous);
    }

    // Waits until everything given so far is done and committed.
    void Finish() {
        std::unique_lock lock(mutex_);
        if (!dirty_) return;
        TItem finish;
        finish.consumed = queued_.load();
        finish.flush = true;
        queue_.push_back(std::move(finish));
        const int64_t ticket = ++flushesAsked_;
        changed_.notify_all();
        changed_.wait(lock, [this, ticket] { return flushesDone_ >= ticket; });
        dirty_ = false;
    }

    std::vector<TFailure> TakeFailures() {
        const std::lock_guard lock(mutex_);
        return std::move(failures_);
    }

    // The input consumed up to the last statement this connection finished, when it still has
    // statements to do; nothing when it has done all it was given.
    std::optional<int64_t> Behind() const {
        const int64_t done = done_.load();
        if (done >= queued_.load()) return std::nullopt;
        return done;
    }

    // Raises what broke the connection's work (the connection lost, a failing commit).
    void RaiseBroken() {
        const std::lock_guard lock(mutex_);
        if (broken_) std::rethrow_exception(broken_);
    }

    // abandon: skips what is still queued.
    void Stop(bool abandon) noexcept {
        {
            const std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stopping_ = true;
            abandon_ = abandon_ || abandon;
            changed_.notify_all();
        }
        thread_.join();
        restore_.End();
    }

  private:
    // A statement with its text, a row statement to read back from the file (small: the queue
    // of a table's rows can reach far ahead), or a call to finish.
    struct TItem {
        std::unique_ptr<TScriptStatement> statement;
        int64_t offset = 0;
        int64_t length = 0;
        int64_t line = 0;
        int64_t consumed = 0;
        bool flush = false;
        int64_t Bytes() const { return statement ? static_cast<int64_t>(statement->Text.size()) : 0; }
    };

    void Queue(TItem item, int64_t previous) {
        std::unique_lock lock(mutex_);
        const int64_t bytes = item.Bytes();
        changed_.wait(lock, [this, bytes] {
            return queue_.empty() ||
                   (queuedBytes_ + bytes <= kQueueBytes && queue_.size() < kQueueStatements);
        });
        queuedBytes_ += bytes;
        if (done_.load() >= queued_.load()) done_.store(previous);
        queued_.store(item.consumed);
        queue_.push_back(std::move(item));
        dirty_ = true;
        changed_.notify_all();
    }

    void Loop() {
        std::unique_lock lock(mutex_);
        bool uncommitted = false;
        while (true) {
            if (queue_.empty()) {
                if (stopping_) break;
                if (uncommitted) {
                    if (!changed_.wait_for(lock, kIdleCommit,
                                           [this] { return !queue_.empty() || stopping_; })) {
                        lock.unlock();
                        Guarded([this] { restore_.Flush(); });
                        lock.lock();
                        uncommitted = false;
                    }
                } else {
                    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
                }
                continue;
            }
            TItem item = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= item.Bytes();
            const bool skip = abandon_ || broken_;
            changed_.notify_all();
            lock.unlock();
            if (item.flush) {
                if (!skip) Guarded([this] { restore_.Flush(); });
                done_.store(std::max(done_.load(), item.consumed));
                uncommitted = false;
            } else if (!skip) {
                Guarded([this, &item] { Execute(item); });
                uncommitted = true;
            }
            lock.lock();
            if (item.flush) {
                ++flushesDone_;
                changed_.notify_all();
            }
        }
        const bool finish = !abandon_ && !broken_;
        lock.unlock();
        if (finish) Guarded([this] { restore_.Flush(); });
    }

    void Execute(const TItem& item) {
        if (item.statement) {
            restore_.Execute(*item.statement, item.consumed);
            return;
        }
        if (!file_) file_ = std::make_unique<TFileStream>(fileName_, FileMode::OpenRead);
        readBack_.Kind = TStatementKind::Rows;
        readBack_.Offset = item.offset;
        readBack_.Line = item.line;
        readBack_.Text.resize(static_cast<size_t>(item.length));
        file_->SetPosition(item.offset);
        if (file_->Read(readBack_.Text.data(), item.length) != item.length)
            throw Error("The file " + fileName_ + " changed while it was restored");
        restore_.Execute(readBack_, item.consumed);
    }

    template <typename Work> void Guarded(Work work) {
        try {
            work();
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!broken_) broken_ = std::current_exception();
        }
    }

    TDumpRestore restore_;
    std::string fileName_;
    std::unique_ptr<TFileStream> file_;
    TScriptStatement readBack_; // the row statement read back last, its buffer reused
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TItem> queue_;
    int64_t queuedBytes_ = 0;
    int64_t flushesAsked_ = 0;
    int64_t flushesDone_ = 0;
    bool dirty_ = false; // given statements since the last finish
    bool stopping_ = false;
    bool abandon_ = false;
    std::exception_ptr broken_;
    std::vector<TFailure> failures_;
    std::atomic<int64_t> queued_{0};
    std::atomic<int64_t> done_{0};
};

TParallelRestore::TParallelRestore(TMyConnection* connection, int connections)
    : connection_(connection), connections_(std::max(connections, 1)) {
    script_.SetConnection(connection_);
}

TParallelRestore::~TParallelRestore() {
    StopWorkers(true);
}

void TParallelRestore::RunFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::OpenRead);
    Restore(file, fileName);
}

void TParallelRestore::Run(TStream& stream) {
    Restore(stream, std::string());
}

void TParallelRestore::Restore(TStream& stream, const std::string& fileName) {
    if (!connection_) throw DatabaseError("Connection is not defined");
    failedStatements_ = 0;
    stopped_ = false;
    owners_.clear();
    lockHolder_.reset();
    locksPinned_ = false;
    scriptTransaction_ = TScriptTransaction::None;
    sessionPin_.reset();
    oneConnectionFrom_ = 0;
    lastWorker_ = 0;
    nextOwner_ = 0;
    lastPercent_ = -1;
    dispatched_ = 0;
    TScriptSplitter splitter;
    TScriptReader reader(stream, splitter);
    inputSize_ = reader.SourceSize();
    readBack_ = reader.Plain() && !fileName.empty();

    splitter.SetCharset(connection_->Options.Charset);
    try {
        ownConnections_.clear();
        for (int i = 1; i < connections_; ++i) {
            auto session = std::make_unique<TMyConnection>();
            session->CopySettings(*connection_);
            session->Open();
            ownConnections_.push_back(std::move(session));
        }
        workers_.clear();
        workers_.push_back(std::make_unique<TWorker>(*connection_, Batch, fileName));
        for (auto& session : ownConnections_)
            workers_.push_back(std::make_unique<TWorker>(*session, Batch, fileName));
        foreignKeysChecked_ = ForeignKeysChecked();

        TScriptStatement statement;
        int64_t consumed = 0;
        while (!stopped_ && reader.Next(statement, consumed)) {
            Dispatch(statement, consumed);
            if (!stopped_ && TDumpRestore::MayChangeSqlMode(statement)) FollowSqlMode(splitter);
            if (!stopped_ && MayChangeForeignKeyChecks(statement)) FollowForeignKeyChecks();
        }
        if (!stopped_) {
            FinishAll();
            ReportProgress(dispatched_);
        }
        StopWorkers(stopped_);
        for (auto& worker : workers_)
            worker->RaiseBroken();
    } catch (...) {
        StopWorkers(true);
        workers_.clear();
        ownConnections_.clear();
        throw;
    }
    workers_.clear();
    ownConnections_.clear();
}

void TParallelRestore::Dispatch(TScriptStatement& statement, int64_t consumed) {
    if (statement.Kind == TStatementKind::Delimiter) {
        Dispatched(consumed);
        return;
    }
    if (FollowScriptTransaction(statement)) {
        RunInScriptTransaction(statement, consumed);
        return;
    }
    if (!sessionPin_ && statement.OpenQuote == 0 && ReadsSessionState(statement)) {
        PinSession(statement);
        if (stopped_) return;
    }
    switch (statement.Kind) {
    case TStatementKind::Session:
    case TStatementKind::Transaction:
        if (statement.OpenQuote != 0) break;
        for (size_t i = 0; i < workers_.size(); ++i)
            SendTo(i, statement, consumed);
        Dispatched(consumed);
        return;
    case TStatementKind::Rows:
    case TStatementKind::OneTable:
    case TStatementKind::Lock: {
        if (statement.OpenQuote != 0 || locksPinned_) break;
        if (statement.Kind == TStatementKind::Lock && statement.Table.empty()) {
            PinLocks(statement, consumed);
            return;
        }
        const size_t owner = Owner(statement.Table);
        if (statement.Kind == TStatementKind::Lock) MoveLocksTo(owner, statement);
        SendTo(owner, statement, consumed);
        lastWorker_ = owner;
        Dispatched(consumed);
        return;
    }
    case TStatementKind::Unlock:
        if (!lockHolder_) break;
        if (locksPinned_) {
            RunAlone(statement, consumed);
        } else {
            SendTo(*lockHolder_, statement, consumed);
            lastWorker_ = *lockHolder_;
            Dispatched(consumed);
        }
        lockHolder_.reset();
        locksPinned_ = false;
        return;
    default:
        break;
    }
    if (statement.OpenQuote == 0) {
        if (!sessionPin_ && !TemporaryTableCreated(statement.Text).empty()) {
            KeepTemporaryTable(statement, consumed);
            return;
        }
    }
    RunAlone(statement, consumed);
}

void TParallelRestore::KeepTemporaryTable(TScriptStatement& create, int64_t consumed) {
    // Only the session that made a temporary table sees it, and any statement after it may read
    // or fill it: the rest of the script runs there.
    const size_t worker = AloneWorker();
    RunAlone(create, consumed);
    PinSessionTo(worker, create);
}

bool TParallelRestore::ReadsSessionState(const TScriptStatement& statement) {
    switch (statement.Kind) {
    case TStatementKind::Session:
        // Copies of variables (the saved settings of a dump) are the same on every connection.
        return SettingReadsState(statement.Text);
    case TStatementKind::Transaction:
        return false;
    default:
        return statement.ReadsSession;
    }
}

void TParallelRestore::PinSession(const TScriptStatement& statement) {
    // The script carries state from one statement to the next in its session: a user variable
    // set from a query or from LAST_INSERT_ID(), say, is right only where the statements before
    // it ran. Everything from here on goes where the latest of them ran (where the locks are,
    // while there are any), after all that went before is done (a query then sees every row
    // before it).
    FinishAll();
    PinSessionTo(lockHolder_.value_or(lastWorker_), statement);
}

void TParallelRestore::PinSessionTo(size_t worker, const TScriptStatement& statement) {
    sessionPin_ = worker;
    oneConnectionFrom_ = statement.Line;
}

bool TParallelRestore::FollowScriptTransaction(const TScriptStatement& statement) {
    const bool before = scriptTransaction_ != TScriptTransaction::None;
    if (statement.Kind != TStatementKind::Transaction || statement.OpenQuote != 0) return before;
    switch (ClassifyTransaction(statement.Text)) {
    case TTransactionChange::Begins:
        if (!before) scriptTransaction_ = TScriptTransaction::Explicit;
        break;
    case TTransactionChange::Ends:
        if (scriptTransaction_ == TScriptTransaction::Explicit) scriptTransaction_ = TScriptTransaction::None;
        break;
    case TTransactionChange::AutocommitOff:
        scriptTransaction_ = TScriptTransaction::NoAutocommit;
        break;
    case TTransactionChange::AutocommitOn:
        scriptTransaction_ = TScriptTransaction::None;
        break;
    case TTransactionChange::None:
        break;
    }
    return before || scriptTransaction_ != TScriptTransaction::None;
}

void TParallelRestore::RunInScriptTransaction(TScriptStatement& statement, int64_t consumed) {
    // A transaction of the script's own lives on one session: statements spread over several
    // would not see each other's rows (a foreign key would fail) and would wait for each
    // other's locks until the script commits, which none of them would reach.
    if (statement.Kind == TStatementKind::Session && statement.OpenQuote == 0) {
        for (size_t i = 0; i < workers_.size(); ++i)
            SendTo(i, statement, consumed);
        Dispatched(consumed);
        return;
    }
    const size_t worker = AloneWorker();
    RunAlone(statement, consumed);
    if (!sessionPin_ && !TemporaryTableCreated(statement.Text).empty()) PinSessionTo(worker, statement);
    if (statement.Kind == TStatementKind::Lock) {
        lockHolder_ = worker;
        locksPinned_ = true;
    } else if (statement.Kind == TStatementKind::Unlock) {
        lockHolder_.reset();
        locksPinned_ = false;
    }
}

void TParallelRestore::MoveLocksTo(size_t owner, const TScriptStatement& lock) {
    // On one session a LOCK TABLES releases the locks before it; here they may sit on another
    // connection, which must let them go as that session would.
    if (lockHolder_ && *lockHolder_ != owner) {
        TScriptStatement unlock = lock;
        unlock.Text = "UNLOCK TABLES";
        unlock.Kind = TStatementKind::Unlock;
        unlock.Table.clear();
        SendTo(*lockHolder_, unlock, dispatched_);
    }
    lockHolder_ = owner;
}

void TParallelRestore::PinLocks(TScriptStatement& lock, int64_t consumed) {
    // Several tables locked, or tables flushed with a read lock: the statements up to UNLOCK
    // TABLES may touch any of them, and only the connection holding the locks may.
    const size_t holder = AloneWorker();
    RunAlone(lock, consumed);
    lockHolder_ = holder;
    locksPinned_ = true;
}

size_t TParallelRestore::AloneWorker() const {
    // Once the session is pinned, locks too are taken there.
    if (sessionPin_) return *sessionPin_;
    return lockHolder_.value_or(0);
}

void TParallelRestore::Dispatched(int64_t consumed) {
    dispatched_ = consumed;
    ReportProgress(consumed);
}

void TParallelRestore::SendTo(size_t worker, const TScriptStatement& statement, int64_t consumed) {
    if (readBack_ && statement.Kind == TStatementKind::Rows && statement.OpenQuote == 0)
        workers_[worker]->PushReadBack(statement, consumed, dispatched_);
    else
        workers_[worker]->Push(statement, consumed, dispatched_);
}

void TParallelRestore::RunAlone(TScriptStatement& statement, int64_t consumed) {
    FinishAll();
    if (stopped_) return;
    const size_t worker = AloneWorker();
    SendTo(worker, statement, consumed);
    lastWorker_ = worker;
    workers_[worker]->Finish();
    workers_[worker]->RaiseBroken();
    ReportFailures();
    Dispatched(consumed);
}

bool TParallelRestore::MayChangeForeignKeyChecks(const TScriptStatement& statement) {
    return statement.Kind == TStatementKind::Session &&
           ContainsIgnoringCase(statement.Text, "foreign_key_checks");
}

bool TParallelRestore::ForeignKeysChecked() {
    const auto value = connection_->FirstColumn("SELECT @@foreign_key_checks");
    return value.empty() || value.front() != "0";
}

void TParallelRestore::FollowForeignKeyChecks() {
    // The statement ran on every connection; the first one tells the setting once it is done.
    workers_[0]->Finish();
    workers_[0]->RaiseBroken();
    const bool checked = ForeignKeysChecked();
    if (checked == foreignKeysChecked_) return;
    FinishAll(); // the rows of a table change connections: those given before are done first
    foreignKeysChecked_ = checked;
}

void TParallelRestore::FollowSqlMode(TScriptSplitter& splitter) {
    // The statement ran on every connection; the first one tells the mode once it is done (a
    // backslash before a quote ends nothing under NO_BACKSLASH_ESCAPES).
    workers_[0]->Finish();
    workers_[0]->RaiseBroken();
    splitter.SetBackslashEscapes(connection_->ServerTakesBackslashEscapes());
}

size_t TParallelRestore::Owner(const std::string& table) {
    if (sessionPin_) return *sessionPin_;
    // Under foreign key checks a row may need the rows of any table before it: all go to one
    // connection, in file order. (Dumps turn the checks off for their tables.)
    if (foreignKeysChecked_) return AloneWorker();
    std::string key = TableKey(table);
    for (const auto& [name, worker] : owners_)
        if (name == key) return worker;
    const size_t worker = nextOwner_++ % workers_.size();
    owners_.emplace_back(std::move(key), worker);
    return worker;
}

void TParallelRestore::FinishAll() {
    for (auto& worker : workers_)
        worker->Finish();
    for (auto& worker : workers_)
        worker->RaiseBroken();
    ReportFailures();
}

void TParallelRestore::ReportFailures() {
    std::vector<TFailure> failures;
    for (auto& worker : workers_) {
        std::vector<TFailure> taken = worker->TakeFailures();
        std::move(taken.begin(), taken.end(), std::back_inserter(failures));
    }
    std::stable_sort(failures.begin(), failures.end(),
                     [](const TFailure& a, const TFailure& b) { return a.line < b.line; });
    const TFailure* previous = nullptr;
    for (const TFailure& failure : failures) {
        if (stopped_) return;
        // A session statement runs on every connection and fails on each: it is one failure.
        if (previous && previous->line == failure.line && previous->text == failure.text) continue;
        previous = &failure;
        ++failedStatements_;
        failedLine_ = failure.line;
        const DatabaseError error(failure.message, failure.code);
        TErrorAction action = eaException;
        if (OnError) OnError(script_, error, failure.text, action);
        switch (action) {
        case eaAbort:
            stopped_ = true;
            return;
        case eaFail:
            stopped_ = true;
            throw error;
        case eaException:
            HandleException(error);
            break;
        case eaContinue:
            break;
        }
    }
}

void TParallelRestore::ReportProgress(int64_t consumed) {
    if (!OnProgress || inputSize_ <= 0) return;
    int64_t restored = consumed;
    for (auto& worker : workers_)
        if (const std::optional<int64_t> behind = worker->Behind()) restored = std::min(restored, *behind);
    const int percent =
        static_cast<int>(static_cast<double>(restored) * (100.0 / static_cast<double>(inputSize_)));
    if (percent <= lastPercent_) return;
    lastPercent_ = percent;
    OnProgress(percent);
}

void TParallelRestore::StopWorkers(bool abandon) noexcept {
    for (auto& worker : workers_)
        worker->Stop(abandon);
}

} // namespace kesto
