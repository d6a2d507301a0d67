#include "cli/RestoreCommand.h"

#include "cli/ConnectionSettings.h"
#include "cli/StandardInputStream.h"
#include "cli/TerminalProgress.h"
#include "dump/DumpRestore.h"
#include "dump/ParallelRestore.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kesto::cli {
namespace {

struct TRestoreSettings {
    TConnectionSettings connection;
    std::string fileName; // "-": standard input
    bool noBatch = false;
    int parallel = 1;
};

// A log reader expects one line per failure: line breaks of the statement become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The head of the statement, enough to find it in the file.
std::string StatementHead(const std::string& sql) {
    constexpr size_t kShown = 80;
    return OneLine(sql.size() > kShown ? sql.substr(0, kShown) + "..." : sql);
}

// On a terminal, a restore on several connections that went on on one says from where: the
// operator asked for speed and should know why it did not come.
void NoteOneConnection(const TDumpRestore&) {}
void NoteOneConnection(const TParallelRestore& restore) {
    if (restore.OneConnectionFromLine() == 0) return;
    std::fprintf(stderr,
                 "kesto: from line %lld on, the script ran on one connection: it makes a temporary table or "
                 "reads what its session holds from earlier statements\n",
                 static_cast<long long>(restore.OneConnectionFromLine()));
}

// Restores with either restore, one connection or several: both report alike.
template <typename Restore> void RunWith(Restore& restore, const TRestoreSettings& settings) {
    restore.Batch = !settings.noBatch;
    std::optional<TTerminalProgress> progress;
    if (TTerminalProgress::IsTerminal(STDERR_FILENO)) {
        progress.emplace(STDERR_FILENO);
        // The rate of the script read so far, where its size is known (a file, not a pipe).
        std::error_code noSize;
        const auto size = std::filesystem::file_size(settings.fileName, noSize);
        const int64_t total = noSize ? -1 : static_cast<int64_t>(size);
        restore.OnProgress = [&progress, total](int percent) {
            progress->ShowPercent(percent, total < 0 ? -1 : total / 100 * percent);
        };
    }
    restore.OnError = [&progress, &restore](TMyScript&, const std::exception& error, std::string sql,
                                            TErrorAction& action) {
        if (progress) progress->Erase();
        std::fprintf(stderr, "kesto: line %lld: %s\n  in: %s\n",
                     static_cast<long long>(restore.FailedStatementLine()), OneLine(error.what()).c_str(),
                     StatementHead(sql).c_str());
        action = eaContinue;
    };
    const bool fromStandardInput = settings.fileName == "-";
    if (fromStandardInput) {
        TStandardInputStream input;
        restore.Run(input);
    } else {
        restore.RunFile(settings.fileName);
    }
    if (progress) {
        progress->Erase();
        NoteOneConnection(restore);
    }
    if (restore.FailedStatements() > 0)
        throw Error(std::to_string(restore.FailedStatements()) + " statement(s) of " +
                    (fromStandardInput ? std::string("standard input") : settings.fileName) + " failed");
}

void RunRestore(const TRestoreSettings& settings) {
    TMyConnection connection;
    Configure(connection, settings.connection);
    connection.Open();
    if (settings.parallel > 1) {
        TParallelRestore restore(&connection, settings.parallel);
        RunWith(restore, settings);
    } else {
        TDumpRestore restore(&connection, false);
        RunWith(restore, settings);
    }
}

} // namespace

TCommand AddRestoreCommand(CLI::App& kesto) {
    auto settings = std::make_shared<TRestoreSettings>();
    CLI::App* command = kesto.add_subcommand("restore", "Execute a dump script against a database");
    AddConnectionOptions(*command, settings->connection, DatabaseOption::Optional);
    command
        ->add_option("FILE", settings->fileName,
                     "Dump script to execute, plain, gzip or zstd; - reads standard input")
        ->required();
    command->add_flag(
        "--no-batch", settings->noBatch,
        "Commit every statement on its own instead of row statements in transactions of a few MB");
    command
        ->add_option("--parallel", settings->parallel,
                     "Connections to restore on: each table's rows on one of them, session settings on all, "
                     "other statements alone")
        ->check(CLI::Range(1, 64));
    return {command, [settings] { RunRestore(*settings); }};
}

} // namespace kesto::cli
