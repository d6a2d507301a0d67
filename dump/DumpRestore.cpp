#include "dump/DumpRestore.h"

#include "platform/DecompressingStream.h"
#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyStatementSender.h"
#include "script/SQLInfo.h"

#include <cstdio>
#include <string_view>

namespace kesto {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The server's codes for the failures after which InnoDB has undone the whole transaction.
constexpr unsigned kLockWaitTimeout = 1205;
constexpr unsigned kDeadlock = 1213;

bool RollsBackTransaction(const DatabaseError& error) {
    return error.Code() == kLockWaitTimeout || error.Code() == kDeadlock;
}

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

void TDumpRestore::Run(TStream& stream) {
    failedStatements_ = 0;
    stopped_ = false;
    batchOpen_ = false;
    scriptOwnsTransactions_ = false;
    stream.SetPosition(0);
    TDecompressingStream input(stream);
    inputSize_ = input.SourceSize();
    const bool plain = input.Detected() == TDecompressingStream::Format::Plain;

    TScriptSplitter splitter;
    if (!connection_) throw DatabaseError("Connection is not defined");
    splitter.SetCharset(connection_->Options.Charset);
    sender_ = std::make_unique<TMyStatementSender>(*connection_);
    // Scripts put several statements in one text under another terminator, as the stock client
    // sends them.
    sender_->SetMultiStatements(true);

    std::string chunk(static_cast<size_t>(kRestoreChunkBytes), '\0');
    int64_t skipped = 0; // the byte-order mark, not fed to the splitter
    bool first = true;
    TScriptStatement statement;
    try {
        while (!stopped_) {
            if (splitter.Next(statement)) {
                const int64_t consumed = plain ? statement.EndOffset + skipped : input.SourcePosition();
                Execute(statement, consumed);
                continue;
            }
            if (splitter.Finished()) break;
            const int64_t read = input.Read(chunk.data(), kRestoreChunkBytes);
            if (read <= 0) {
                splitter.Finish();
                continue;
            }
            std::string_view bytes(chunk.data(), static_cast<size_t>(read));
            // Editors on Windows put a byte-order mark in front of UTF-8 text; sent along, it
            // would stick to the first statement and make it fail.
            if (first && bytes.starts_with(kUtf8ByteOrderMark)) {
                bytes.remove_prefix(kUtf8ByteOrderMark.size());
                skipped = static_cast<int64_t>(kUtf8ByteOrderMark.size());
            }
            first = false;
            splitter.Feed(bytes);
        }
        Complete();
        if (!stopped_) CloseBatch();
    } catch (...) {
        CleanUp();
        throw;
    }
    CleanUp();
}

void TDumpRestore::Execute(TScriptStatement& statement, int64_t consumed) {
    if (statement.Kind == TStatementKind::Delimiter) {
        Complete(); // progress stays in order
        ReportProgress(consumed);
        return;
    }
    if (statement.Kind == TStatementKind::Source) {
        // The server knows no such command, and reading files the script names is the stock
        // client's business: the line is reported and the rest of the script goes on.
        Complete();
        Fail(statement.Text, statement.Line,
             Error("\"source\" is a command of the stock client; the file it names was not read"));
        ReportProgress(consumed);
        return;
    }
    if (statement.OpenQuote != 0) {
        // The input was cut inside a string: what stands before the cut is not the statement.
        Complete();
        Fail(statement.Text, statement.Line,
             Error("The script ends inside a quoted string; its last statement was not executed"));
        ReportProgress(consumed);
        return;
    }
    ApplyBatching(statement);
    if (stopped_) return;

    // The statement before is answered while this one was found; its buffers are reused.
    TInFlight flight = std::move(spare_);
    flight.statement.Text.swap(statement.Text);
    flight.statement.Line = statement.Line;
    flight.statement.Kind = statement.Kind;
    flight.consumed = consumed;
    flight.inBatch = batchOpen_ && statement.Kind == TStatementKind::Rows;
    Complete();
    if (stopped_) return;
    if (flight.inBatch) {
        batch_.push_back({flight.statement.Text, flight.statement.Line});
        batchBytes_ += static_cast<int64_t>(flight.statement.Text.size());
    }
    Send(flight);
}

void TDumpRestore::ApplyBatching(const TScriptStatement& statement) {
    if (!Batch || scriptOwnsTransactions_) return;
    switch (statement.Kind) {
    case TStatementKind::Rows:
        if (!batchOpen_)
            OpenBatch();
        else if (batchBytes_ >= kRestoreBatchBytes)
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

void TDumpRestore::Send(TInFlight& flight) {
    if (debug_) std::fprintf(stderr, "SQL: %s\n", flight.statement.Text.c_str());
    try {
        sender_->Send(flight.statement.Text);
    } catch (const DatabaseError& error) {
        Fail(flight.statement.Text, flight.statement.Line, error);
        ReportProgress(flight.consumed);
        spare_ = std::move(flight);
        return;
    }
    inFlight_ = std::move(flight);
}

void TDumpRestore::Complete() {
    if (!inFlight_) return;
    TInFlight flight = std::move(*inFlight_);
    inFlight_.reset();
    try {
        sender_->Finish();
    } catch (const DatabaseError& error) {
        if (flight.inBatch && batchOpen_ && RollsBackTransaction(error)) {
            RedoBatch();
        } else {
            Fail(flight.statement.Text, flight.statement.Line, error);
        }
    }
    ReportProgress(flight.consumed);
    spare_ = std::move(flight);
}

void TDumpRestore::RunAtOnce(const std::string& sql) {
    Complete();
    if (debug_) std::fprintf(stderr, "SQL: %s\n", sql.c_str());
    sender_->Send(sql);
    sender_->Finish();
}

void TDumpRestore::OpenBatch() {
    RunAtOnce("SET autocommit=0");
    batchOpen_ = true;
    batchBytes_ = 0;
    batch_.clear();
}

void TDumpRestore::CommitBatch() {
    RunAtOnce("COMMIT");
    batchBytes_ = 0;
    batch_.clear();
}

void TDumpRestore::CloseBatch() {
    if (!batchOpen_) return;
    RunAtOnce("SET autocommit=1"); // commits the open transaction
    batchOpen_ = false;
    batchBytes_ = 0;
    batch_.clear();
}

void TDumpRestore::RedoBatch() {
    // The server undid every statement of the batch: each runs again, now under autocommit, and
    // fails alone if it fails again.
    std::vector<TBatchedStatement> batch = std::move(batch_);
    batch_.clear();
    batchOpen_ = false;
    batchBytes_ = 0;
    RunAtOnce("SET autocommit=1");
    for (const TBatchedStatement& statement : batch) {
        if (stopped_) return;
        try {
            RunAtOnce(statement.text);
        } catch (const DatabaseError& error) {
            Fail(statement.text, statement.line, error);
        }
    }
}

void TDumpRestore::Fail(const std::string& text, int64_t line, const std::exception& error) {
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
    if (!OnProgress || inputSize_ <= 0) return;
    OnProgress(static_cast<int>(static_cast<double>(consumed) * (100.0 / static_cast<double>(inputSize_))));
}

void TDumpRestore::CleanUp() noexcept {
    if (!sender_) return;
    sender_->Drain();
    inFlight_.reset();
    try {
        if (batchOpen_) RunAtOnce("SET autocommit=1");
    } catch (...) {
    }
    batchOpen_ = false;
    batch_.clear();
    try {
        sender_->SetMultiStatements(false);
    } catch (...) {
    }
    sender_.reset();
}

} // namespace kesto
