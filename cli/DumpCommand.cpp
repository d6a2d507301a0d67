#include "cli/DumpCommand.h"

#include "cli/ConnectionSettings.h"
#include "cli/DumpObjectList.h"
#include "cli/StandardOutputStream.h"
#include "cli/TerminalProgress.h"
#include "dump/ConsistentSnapshot.h"
#include "dump/ManagerDump.h"
#include "dump/MyDump.h"
#include "platform/PendingFile.h"
#include "platform/mysql/MyConnection.h"

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kesto::cli {
namespace {

struct TDumpSettings {
    TConnectionSettings connection;
    std::string tableNames;
    std::string storedProcNames;
    std::string triggerNames;
    std::string objects = "tables,data,views";
    bool noHeader = false;
    bool noDrop = false;
    bool quoteNames = false;
    bool completeInsert = false;
    bool noLock = false;
    bool disableKeys = false;
    bool hexBlob = false;
    bool noExtendedInsert = false;
    bool delayed = false;
    int32_t commitBatch = 0;
    std::string insertType = "insert";
    bool fieldsAsString = false;
    bool history = false;
    std::string query;
    std::string output;
    bool manager = false; // the manager's generation of the script
    bool singleTransaction = false;
};

const std::map<std::string, TMyInsertType> kInsertTypes{
    {"insert", itInsert},
    {"ignore", itInsertIgnore},
    {"replace", itReplaceInto},
};

std::string CheckObjectList(const std::string& list) {
    if (ParseDumpObjectList(list)) return {};
    return "expected a comma list of " + std::string(kDumpObjectNames) + ", got \"" + list + "\"";
}

void AddSelectionOptions(CLI::App& command, TDumpSettings& settings) {
    command.add_option("--tables", settings.tableNames,
                       "Tables and views to dump, comma separated (default: all)");
    command.add_option("--procs", settings.storedProcNames,
                       "Stored routines to dump, comma separated (default: all)");
    command.add_option("--triggers", settings.triggerNames,
                       "Triggers to dump, comma separated (default: those of the dumped tables)");
    command.add_option("--objects", settings.objects, "Sections to write: " + std::string(kDumpObjectNames))
        ->capture_default_str()
        ->check(CLI::Validator(CheckObjectList, "LIST"));
    command.add_option("--query", settings.query, "Dump the rows of this SELECT instead of whole tables");
    command.add_flag("--single-transaction", settings.singleTransaction,
                     "Read every table inside one consistent snapshot (transactional tables)");
}

void AddFormOptions(CLI::App& command, TDumpSettings& settings) {
    command.add_flag("--no-header", settings.noHeader, "Write no header comment and no banners");
    command.add_flag("--no-drop", settings.noDrop, "Write no DROP (or TRUNCATE) ahead of each object");
    command.add_flag("--quote-names", settings.quoteNames, "Quote every table and routine name");
    command.add_flag("--complete-insert", settings.completeInsert, "List the columns in every INSERT");
    command.add_flag("--no-lock", settings.noLock, "Write no LOCK TABLES around the rows");
    command.add_flag("--disable-keys", settings.disableKeys,
                     "Disable the keys of each table around its rows");
    command.add_flag("--hex-blob", settings.hexBlob, "Write binary values as hexadecimal literals");
    command.add_flag("--no-extended-insert", settings.noExtendedInsert, "One INSERT per row");
    command.add_flag("--delayed", settings.delayed, "Use INSERT DELAYED (and no table locks)");
    command
        .add_option("--commit-batch", settings.commitBatch,
                    "Wrap every N rows in BEGIN; and COMMIT; (0: never)")
        ->check(CLI::NonNegativeNumber);
    command.add_option("--insert-type", settings.insertType, "Statement for rows: insert, ignore or replace")
        ->capture_default_str()
        ->check(CLI::IsMember({"insert", "ignore", "replace"}));
    command.add_flag("--fields-as-string", settings.fieldsAsString,
                     "Fetch every column as the server's text");
    command.add_flag("--history", settings.history,
                     "Dump every row of system-versioned tables, history included (default: current rows)");
}

void Configure(TMyDump& dump, const TDumpSettings& settings) {
    dump.SetTableNames(settings.tableNames);
    dump.SetStoredProcNames(settings.storedProcNames);
    dump.SetTriggerNames(settings.triggerNames);
    dump.SetObjects(*ParseDumpObjectList(settings.objects));

    TMyDumpOptions& options = dump.Options();
    options.GenerateHeader = !settings.noHeader;
    options.AddDrop = !settings.noDrop;
    options.QuoteNames = settings.quoteNames;
    options.CompleteInsert = settings.completeInsert;
    options.SetAddLock(!settings.noLock);
    options.SetDisableKeys(settings.disableKeys);
    options.SetHexBlob(settings.hexBlob);
    options.SetUseExtSyntax(!settings.noExtendedInsert);
    options.SetUseDelayedIns(settings.delayed);
    options.SetCommitBatchSize(settings.commitBatch);
    options.SetInsertType(kInsertTypes.at(settings.insertType));
    options.SetFieldsAsString(settings.fieldsAsString);
    options.DumpHistory = settings.history;
    options.SingleTransaction = settings.singleTransaction;
}

void ShowProgressOn(TTerminalProgress& progress, TMyDump& dump) {
    dump.OnBackupProgress = [&progress](TDADump&, const std::string& objectName, int objectNum,
                                        int objectCount, int percent) {
        progress.ShowObject(objectNum, objectCount, objectName, percent);
    };
}

void DumpToStandardOutput(TMyDump& dump, const std::string& query) {
    TStandardOutputStream output;
    dump.DumpToStream(output, query);
    // Flushed here, not in the destructor, so that a full disk or a closed pipe is reported.
    output.Flush();
}

// A failed dump leaves no file under the output's name, and no partial one anywhere.
void DumpToFileWhenComplete(TMyDump& dump, const std::string& fileName, const std::string& query) {
    TPendingFile file(fileName);
    dump.DumpToStream(file.Stream(), query);
    file.Commit();
}

// The manager's generation has six options and five sections; the rest is refused on the
// command line rather than silently ignored.
void AddManagerOption(CLI::App& command, TDumpSettings& settings) {
    CLI::Option* manager =
        command.add_flag("--manager", settings.manager, "Write the manager's variant of the script");
    for (const char* lacking : {"--triggers", "--query", "--quote-names", "--complete-insert", "--hex-blob",
                                "--commit-batch", "--insert-type", "--fields-as-string", "--history"})
        manager->excludes(lacking);
    command.parse_complete_callback([&command, &settings] {
        if (!settings.manager) return;
        if (command.count("--objects") == 0) settings.objects = "tables,data";
        const TMyDumpObjects objects = *ParseDumpObjectList(settings.objects);
        if (objects.Has(doViews) || objects.Has(doTriggers) || objects.Has(doEvents))
            throw CLI::ValidationError("--objects",
                                       "views, triggers and events are not sections of --manager");
    });
}

void ConfigureManager(manager::TMyDump& dump, const TDumpSettings& settings) {
    dump.SetTableNames(settings.tableNames);
    dump.SetStoredProcNames(settings.storedProcNames);
    dump.SetObjects(*ParseDumpObjectList(settings.objects));
    manager::TMyDumpOptions& options = dump.Options();
    options.GenerateHeader = !settings.noHeader;
    options.AddDrop = !settings.noDrop;
    options.AddLock = !settings.noLock;
    options.DisableKeys = settings.disableKeys;
    options.UseExtSyntax = !settings.noExtendedInsert;
    options.UseDelayedIns = settings.delayed;
}

void RunManagerDump(const TDumpSettings& settings) {
    TMyConnection connection;
    Configure(connection, settings.connection);
    manager::TMyDump dump;
    dump.SetConnection(&connection);
    ConfigureManager(dump, settings);
    std::optional<TTerminalProgress> progress;
    if (TTerminalProgress::IsTerminal(STDERR_FILENO)) {
        progress.emplace(STDERR_FILENO);
        dump.OnBackupProgress = [&progress](manager::TMyDump&, const std::string& name, int num, int count,
                                            int percent) { progress->ShowObject(num, count, name, percent); };
    }
    std::optional<TConsistentSnapshot> snapshot;
    if (settings.singleTransaction) {
        connection.EnsureAlive();
        snapshot.emplace(connection);
    }
    if (!settings.output.empty()) {
        TPendingFile file(settings.output);
        dump.DumpToStream(file.Stream());
        return file.Commit();
    }
    TStandardOutputStream output;
    dump.DumpToStream(output);
    output.Flush();
}

void RunDump(const TDumpSettings& settings) {
    if (settings.manager) return RunManagerDump(settings);
    TMyConnection connection;
    Configure(connection, settings.connection);
    TMyDump dump;
    dump.SetConnection(&connection);
    Configure(dump, settings);

    std::optional<TTerminalProgress> progress;
    if (TTerminalProgress::IsTerminal(STDERR_FILENO)) {
        progress.emplace(STDERR_FILENO);
        ShowProgressOn(*progress, dump);
    }
    if (settings.output.empty())
        DumpToStandardOutput(dump, settings.query);
    else
        DumpToFileWhenComplete(dump, settings.output, settings.query);
}

} // namespace

TCommand AddDumpCommand(CLI::App& kesto) {
    auto settings = std::make_shared<TDumpSettings>();
    CLI::App* command = kesto.add_subcommand("dump", "Dump a database, some of its tables or a query as SQL");
    AddConnectionOptions(*command, settings->connection, DatabaseOption::Required);
    AddSelectionOptions(*command, *settings);
    AddFormOptions(*command, *settings);
    command->add_option("--output", settings->output, "File to write (default: standard output)");
    AddManagerOption(*command, *settings);
    return {command, [settings] { RunDump(*settings); }};
}

} // namespace kesto::cli
