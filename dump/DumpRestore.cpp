#include "dump/DumpRestore.h"

#include "dump/BinaryLiterals.h"
#include "dump/ScriptReader.h"
#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyStatementSender.h"
#include "script/SQLInfo.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace kesto {
namespace {

// A deadlock makes InnoDB undo the whole transaction; a lock-wait timeout only the statement,
// unless the server runs with innodb_rollback_on_timeout.
constexpr unsigned kLockWaitTimeout = 1205;
constexpr unsigned kDeadlock = 1213;

} // namespace

TDumpRestore::TDumpRestore(TMyConnection* connection, bool debug) : connection_(connection), debug_(debug) {
    script_.SetConnection(connection_);
    script_.SetDebug(debug_);
}

TDumpRestore::~TDumpRestore() = default;

void TDumpRestore::RunFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::OpenRead);
    Run(file);
}

void TDumpRestore::Begin() {
    failedStatements_ = 0;
    stopped_ = false;
    batchOpen_ = false;
    scriptOwnsTransactions_ = false;
    binarySession_ = false;
    rowRunBytes_ = 0;
    if (!connection_) throw DatabaseError("Connection is not defined");
    binaryLiterals_ = BinaryLiterals ? std::make_unique<TBinaryLiterals>(*connection_) : nullptr;
    sender_ = std::make_unique<TMyStatementSender>(*connection_);
    // Scripts put several statements in one text under another terminator, as the stock client
    // sends them.
    sender_->SetMultiStatements(true);
    if (Batch) {
        try {
            rollbackOnTimeout_ = connection_->FirstColumn("SELECT @@innodb_rollback_on_timeout") ==
                                 std::vector<std::string>{"1"};
        } catch (const DatabaseError&) {
            rollbackOnTimeout_ = false; // a server without InnoDB
        }
    }
}

void TDumpRestore::Flush() {
    SendPack();
    Complete();
    if (stopped_) return;
    CloseBatch();
    // Whoever runs statements next on this session finds the script's settings; and whatever
    // ran meanwhile may have changed the tables.
    if (binarySession_) SwitchCharacterSet(false);
    if (binaryLiterals_) binaryLiterals_->Forget();
    rowRunBytes_ = 0;
}

void TDumpRestore::Run(TStream& stream) {
    TScriptSplitter splitter;
    TScriptReader reader(stream, splitter);
    inputSize_ = reader.SourceSize();
    if (!connection_) throw DatabaseError("Connection is not defined");
    splitter.SetCharset(connection_->Options.Charset);
    Begin();

    TScriptStatement statement;
    int64_t consumed = 0;
    try {
        while (!stopped_ && reader.Next(statement, consumed)) {
            // Under ";" a statement is one statement for the server too; under another
            // terminator it may be several, and then it must travel alone (see Complete).
            oneServerStatement_ = splitter.Delimiter() == ";";
            Execute(statement, consumed);
            if (MayChangeSqlMode(statement)) FollowSqlMode(splitter);
        }
        Flush();
    } catch (...) {
        CleanUp();
        throw;
    }
    CleanUp();
}

bool TDumpRestore::MayChangeSqlMode(const TScriptStatement& statement) {
    if (statement.Kind == TStatementKind::Rows) return false;
    return ContainsIgnoringCase(statement.Text, "sql_mode");
}

void TDumpRestore::FollowSqlMode(TScriptSplitter& splitter) {
    // The statement's result must be in before the next statement is cut: under
    // NO_BACKSLASH_ESCAPES a backslash before a closing quote ends nothing, as the server reads
    // it (routines recorded under that mode hold such strings).
    SendPack();
    Complete();
    splitter.SetBackslashEscapes(connection_->ServerTakesBackslashEscapes());
}

bool TDumpRestore::RollsBackTransaction(const DatabaseError& error) const {
    return error.Code() == kDeadlock || (error.Code() == kLockWaitTimeout && rollbackOnTimeout_);
}

void TDumpRestore::TPack::Clear() {
    text.clear();
    members.clear();
    inBatch = false;
}

void TDumpRestore::TPack::Add(const std::string& statement, int64_t line) {
    // A row statement never ends inside a line comment (its terminator would have been in the
    // comment), so ";" after it ends it for the server too.
    if (!text.empty()) text += ";\n";
    members.push_back({text.size(), statement.size(), line});
    text += statement;
}

void TDumpRestore::Execute(const TScriptStatement& statement, int64_t consumed) {
    switch (statement.Kind) {
    case TStatementKind::Delimiter:
        SendPack();
        Complete(); // progress stays in order
        ReportProgress(consumed);
        return;
    case TStatementKind::Source:
        // The server knows no such command, and reading the files a script names is the stock
        // client's business: the line is reported and the rest of the script goes on.
        Refuse(statement, consumed,
               "\"source\" is a command of the stock client; the file it names was not read");
        return;
    default:
        break;
    }
    if (statement.OpenQuote != 0) {
        // The input was cut inside a string: what stands before the cut is not the statement.
        Refuse(statement, consumed,
               "The script ends inside a quoted string; its last statement was not executed");
        return;
    }
    ApplyBatching(statement);
    if (stopped_) return;
    ChooseCharacterSet(statement);
    if (stopped_) return;

    const bool rowsInBatch = batchOpen_ && statement.Kind == TStatementKind::Rows && oneServerStatement_;
    if (!rowsInBatch || static_cast<int64_t>(pack_.text.size() + statement.Text.size()) > kRestorePackBytes)
        SendPack();
    if (stopped_) return;
    pack_.Add(statement.Text, statement.Line);
    pack_.consumed = consumed;
    pack_.inBatch = rowsInBatch;
    if (rowsInBatch) batchBytes_ += static_cast<int64_t>(statement.Text.size());
    // Anything but a row statement, and a full pack, goes at once: the server works on it while
    // the next statements are found.
    if (!rowsInBatch || static_cast<int64_t>(pack_.text.size()) >= kRestorePackBytes) SendPack();
}

void TDumpRestore::Refuse(const TScriptStatement& statement, int64_t consumed, const char* reason) {
    SendPack();
    Complete();
    if (stopped_) return;
    Fail(statement.Text, statement.Line, Error(reason));
    ReportProgress(consumed);
}

void TDumpRestore::ApplyBatching(const TScriptStatement& statement) {
    if (!Batch || scriptOwnsTransactions_) return;
    switch (statement.Kind) {
    case TStatementKind::Rows:
        if (!batchOpen_)
            OpenBatch();
        else if (batchBytes_ >= BatchBytes)
            CommitBatch();
        return;
    case TStatementKind::Transaction:
        CloseBatch();
        scriptOwnsTransactions_ = true;
        return;
    default:
        CloseBatch();
        return;
    }
}

void TDumpRestore::SendPack() {
    if (pack_.Empty()) return;
    Complete();
    if (stopped_) {
        pack_.Clear();
        return;
    }
    // A deadlock met by the text in flight runs the batch again, this pack with it.
    if (pack_.Empty()) return;
    std::swap(pack_, inFlight_);
    pack_.Clear();
    if (debug_) std::fprintf(stderr, "SQL: %s\n", inFlight_.text.c_str());
    try {
        sender_->Send(inFlight_.text);
    } catch (const DatabaseError& error) {
        // Nothing of it reached the server: every statement of it fails, in order.
        for (size_t i = 0; i < inFlight_.members.size() && !stopped_; ++i)
            Fail(inFlight_.StatementText(i), inFlight_.members[i].line, error);
        ReportProgress(inFlight_.consumed);
        inFlight_.Clear();
    }
}

void TDumpRestore::Complete() {
    while (!inFlight_.Empty()) {
        int64_t succeeded = 0;
        try {
            sender_->Finish(&succeeded);
            ReportProgress(inFlight_.consumed);
            if (inFlight_.inBatch && batchOpen_) {
                batchDone_.push_back(std::move(inFlight_));
                inFlight_ = TakeSpare(); // its buffer, grown before, serves again
            }
            inFlight_.Clear();
            return;
        } catch (const DatabaseError& error) {
            if (inFlight_.inBatch && batchOpen_ && RollsBackTransaction(error)) {
                RedoBatch();
                return;
            }
            // Members of a pack of several are one server statement each, so the count of
            // statements that succeeded names the failing member. A member sent alone may hold
            // several (a script's own text under another terminator): the failure is its own.
            const auto failed = std::min(static_cast<size_t>(succeeded), inFlight_.members.size() - 1);
            if (inFlight_.inBatch && batchOpen_) KeepDone(failed);
            Fail(inFlight_.StatementText(failed), inFlight_.members[failed].line, error);
            if (stopped_) {
                inFlight_.Clear();
                return;
            }
            // The server ran none of the statements after the failing one: they go again.
            TPack rest;
            for (size_t i = failed + 1; i < inFlight_.members.size(); ++i)
                rest.Add(std::string(inFlight_.StatementText(i)), inFlight_.members[i].line);
            rest.consumed = inFlight_.consumed;
            rest.inBatch = inFlight_.inBatch;
            inFlight_ = std::move(rest);
            if (inFlight_.Empty()) {
                ReportProgress(inFlight_.consumed);
                return;
            }
            if (debug_) std::fprintf(stderr, "SQL: %s\n", inFlight_.text.c_str());
            sender_->Send(inFlight_.text);
        }
    }
}

void TDumpRestore::RunAtOnce(const std::string& sql) {
    SendPack();
    Complete();
    if (debug_) std::fprintf(stderr, "SQL: %s\n", sql.c_str());
    sender_->Send(sql);
    sender_->Finish();
}

void TDumpRestore::ChooseCharacterSet(const TScriptStatement& statement) {
    if (!binaryLiterals_) return;
    if (statement.Kind != TStatementKind::Rows) {
        binaryLiterals_->Forget();
        rowRunBytes_ = 0;
        if (binarySession_) SwitchCharacterSet(false);
        return;
    }
    rowRunBytes_ += static_cast<int64_t>(statement.Text.size());
    if (!binarySession_ && rowRunBytes_ <= BinaryLiteralsAfter) return;
    const bool binary = oneServerStatement_ && binaryLiterals_->Suits(statement, [this] {
        SendPack();
        Complete();
    });
    if (!stopped_ && binary != binarySession_) SwitchCharacterSet(binary);
}

void TDumpRestore::SwitchCharacterSet(bool binary) {
    // A batch never spans a switch: after a rollback its statements run again under the
    // settings they were sent under.
    if (batchOpen_) CommitBatch();
    RunAtOnce(binary ? TBinaryLiterals::SwitchToBinary() : binaryLiterals_->SwitchBack());
    binarySession_ = binary;
}

void TDumpRestore::OpenBatch() {
    RunAtOnce("SET autocommit=0");
    batchOpen_ = true;
    batchBytes_ = 0;
    ReleaseBatch();
}

void TDumpRestore::CommitBatch() {
    RunAtOnce("COMMIT");
    batchBytes_ = 0;
    ReleaseBatch();
}

void TDumpRestore::CloseBatch() {
    if (!batchOpen_) return;
    RunAtOnce("SET autocommit=1"); // commits the open transaction
    batchOpen_ = false;
    batchBytes_ = 0;
    ReleaseBatch();
}

void TDumpRestore::ReleaseBatch() {
    // A pack's buffer grown past a pack's size held a long statement: it goes, as one of its
    // kind may not come again.
    for (TPack& pack : batchDone_) {
        if (static_cast<int64_t>(pack.text.capacity()) > 2 * kRestorePackBytes) continue;
        pack.Clear();
        spare_.push_back(std::move(pack));
    }
    batchDone_.clear();
}

TDumpRestore::TPack TDumpRestore::TakeSpare() {
    if (spare_.empty()) return TPack();
    TPack pack = std::move(spare_.back());
    spare_.pop_back();
    return pack;
}

void TDumpRestore::KeepDone(size_t count) {
    // The members of the pack in flight before the failing one are done, inside the open batch;
    // the failing one undid nothing but itself and stays out of it: should the batch be undone
    // later, it does not run again, as it failed once and is reported once.
    if (count == 0) return;
    TPack done;
    for (size_t i = 0; i < count; ++i)
        done.Add(std::string(inFlight_.StatementText(i)), inFlight_.members[i].line);
    done.inBatch = true;
    batchDone_.push_back(std::move(done));
}

void TDumpRestore::RedoBatch() {
    // The server undid every statement of the batch: each runs again, now under autocommit, and
    // fails alone if it fails again: those done, those in flight (the one that met the deadlock
    // among them) and those still waiting to be sent.
    std::vector<TPack> batch = std::move(batchDone_);
    batchDone_.clear();
    batch.push_back(std::move(inFlight_));
    inFlight_.Clear();
    if (pack_.inBatch) batch.push_back(std::move(pack_));
    pack_.Clear();
    batchOpen_ = false;
    batchBytes_ = 0;
    RunAtOnce("SET autocommit=1");
    for (const TPack& pack : batch) {
        for (size_t i = 0; i < pack.members.size(); ++i) {
            if (stopped_) return;
            const std::string statement(pack.StatementText(i));
            try {
                RunAtOnce(statement);
            } catch (const DatabaseError& error) {
                Fail(statement, pack.members[i].line, error);
            }
        }
    }
}

void TDumpRestore::Fail(std::string_view text, int64_t line, const std::exception& error) {
    if (binarySession_) {
        // The statement ran under the binary character set: its literals in the message are
        // shown as the script wrote them.
        if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
            const DatabaseError readable(TBinaryLiterals::ReadableMessage(database->what()),
                                         database->Code());
            Report(text, line, readable);
            return;
        }
    }
    Report(text, line, error);
}

void TDumpRestore::Report(std::string_view text, int64_t line, const std::exception& error) {
    ++failedStatements_;
    failedLine_ = line;
    TErrorAction action = eaException;
    if (OnError) OnError(script_, error, std::string(TrimControls(text)), action);
    switch (action) {
    case eaAbort:
        stopped_ = true;
        return;
    case eaFail:
        stopped_ = true;
        if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) throw *database;
        throw Error(error.what());
    case eaException:
        HandleException(error);
        return;
    case eaContinue:
        return;
    }
}

void TDumpRestore::ReportProgress(int64_t consumed) {
    if (OnConsumed) OnConsumed(consumed);
    if (!OnProgress || inputSize_ <= 0) return;
    OnProgress(static_cast<int>(static_cast<double>(consumed) * (100.0 / static_cast<double>(inputSize_))));
}

void TDumpRestore::CleanUp() noexcept {
    if (!sender_) return;
    sender_->Drain();
    pack_.Clear();
    inFlight_.Clear();
    try {
        if (batchOpen_) RunAtOnce("SET autocommit=1");
    } catch (...) {
    }
    batchOpen_ = false;
    try {
        if (binarySession_) RunAtOnce(binaryLiterals_->SwitchBack());
    } catch (...) {
    }
    binarySession_ = false;
    batchDone_.clear();
    try {
        sender_->SetMultiStatements(false);
    } catch (...) {
    }
    sender_.reset();
}

} // namespace kesto
