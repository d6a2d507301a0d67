/*
 * Builds the dump subcommand. Its options fill one shared TDumpSettings, a callback after parsing
 * checks what single options cannot, and the returned action runs the dump. The run chooses
 * between the --manager generation and the regular TMyDump. For the regular dump it writes either
 * one database (with --exclude-tables and --query) or a loop over several databases into the same
 * output. Output goes to a file or to standard output, compressed as --compress or the file name
 * says, with progress on standard error when that is a terminal. Registration order matters, since
 * later steps look earlier options up by name.
 */
#include "cli/DumpCommand.h"

#include "cli/ConnectionSettings.h"
#include "cli/DumpObjectList.h"
#include "cli/DumpOutput.h"
#include "cli/DumpSelection.h"
#include "cli/TerminalProgress.h"
#include "dump/ConsistentSnapshot.h"
#include "dump/ManagerDump.h"
#include "dump/MyDump.h"
#include "platform/CompressingStream.h"
#include "platform/mysql/MyConnection.h"
#include "script/MySQLInfo.h"

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kesto::cli {
namespace {

// Bound to the command line while it is parsed and read by the run. The negative flags are
// inverted when copied into the dump options, and --manager may rewrite objects after parsing.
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
    std::string compress; // empty: as the output's name says
    bool manager = false; // the manager's generation of the script
    std::string databases;
    bool allDatabases = false;
    std::string excludeTables;
    std::string where;
    bool singleTransaction = false;
};

constexpr const char* kSelectionGroup = "What to dump";
constexpr const char* kFormGroup = "Script form";
constexpr const char* kOutputGroup = "Output";

// Its keys are exactly the values the --insert-type check accepts, so at() in Configure finds
// every value that got through parsing.
const std::map<std::string, TMyInsertType> kInsertTypes{
    {"insert", itInsert},
    {"ignore", itInsertIgnore},
    {"replace", itReplaceInto},
};

// A CLI11 validator: an empty string accepts the value and any other text is the error, so
// "tables,foo" is refused with the list of known section names.
std::string CheckObjectList(const std::string& list) {
    if (ParseDumpObjectList(list)) return {};
    return "expected a comma list of " + std::string(kDumpObjectNames) + ", got \"" + list + "\"";
}

// One of --database, --databases and --all-databases names what to dump.
void AddDatabaseOptions(CLI::App& command, TDumpSettings& settings) {
    // Looks up the --database that AddConnectionOptions registered with DatabaseOption::Optional,
    // so that call has to come before this one.
    CLI::Option* one = command.get_option("--database")->group(kSelectionGroup);
    CLI::Option* several =
        command
            .add_option("--databases", settings.databases,
                        "Several databases, comma separated, into one script (each with its CREATE DATABASE)")
            ->group(kSelectionGroup);
    CLI::Option* all =
        command
            .add_flag("--all-databases", settings.allDatabases,
                      "Every database but mysql, information_schema, performance_schema and sys")
            ->group(kSelectionGroup);
    // Pairwise exclusions allow at most one of the three options; RequireDatabaseChoice later
    // demands at least one.
    one->excludes(several)->excludes(all);
    several->excludes(all);
}

void AddSelectionOptions(CLI::App& command, TDumpSettings& settings) {
    AddDatabaseOptions(command, settings);
    command
        .add_option("--tables", settings.tableNames,
                    "Tables and views to dump, comma separated (default: all)")
        ->group(kSelectionGroup);
    command
        .add_option("--exclude-tables", settings.excludeTables,
                    "Leave out the tables and views whose names match these shell patterns (comma separated)")
        ->group(kSelectionGroup);
    command
        .add_option("--where", settings.where, "Dump only the rows of each table that meet this condition")
        ->group(kSelectionGroup);
    command
        .add_option("--procs", settings.storedProcNames,
                    "Stored routines to dump, comma separated (default: all)")
        ->group(kSelectionGroup);
    command
        .add_option("--triggers", settings.triggerNames,
                    "Triggers to dump, comma separated (default: those of the dumped tables)")
        ->group(kSelectionGroup);
    // The captured default puts tables,data,views into the help text.
    command.add_option("--objects", settings.objects, "Sections to write: " + std::string(kDumpObjectNames))
        ->capture_default_str()
        ->check(CLI::Validator(CheckObjectList, "LIST"))
        ->group(kSelectionGroup);
    // --where is found by name here, so it has to be registered above this line.
    command.add_option("--query", settings.query, "Dump the rows of this SELECT instead of whole tables")
        ->excludes("--where")
        ->group(kSelectionGroup);
    command
        .add_flag("--single-transaction", settings.singleTransaction,
                  "Read every table inside one consistent snapshot (transactional tables)")
        ->group(kSelectionGroup);
    // --tables and --query name objects of one database.
    for (const char* several : {"--databases", "--all-databases"})
        for (const char* single : {"--tables", "--query"})
            command.get_option(several)->excludes(single);
}

void AddOutputOptions(CLI::App& command, TDumpSettings& settings) {
    command.add_option("--output", settings.output, "File to write (default: standard output)")
        ->group(kOutputGroup);
    command
        .add_option("--compress", settings.compress,
                    "gzip, zstd or none (default: gzip for a .gz output, zstd for .zst, else none)")
        ->check(CLI::IsMember({"gzip", "zstd", "none"}))
        ->group(kOutputGroup);
}

void AddFormOptions(CLI::App& command, TDumpSettings& settings) {
    // Groups are assigned afterwards by name: a new form option needs its name in the list below,
    // or it stays in the default group.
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
    for (const char* name : {"--no-header", "--no-drop", "--quote-names", "--complete-insert", "--no-lock",
                             "--disable-keys", "--hex-blob", "--no-extended-insert", "--delayed",
                             "--commit-batch", "--insert-type", "--fields-as-string"})
        command.get_option(name)->group(kFormGroup);
    command.get_option("--history")->group(kSelectionGroup); // which rows, not how they are written
}

// Resets the name lists, the row filter, the sections and every option from the settings. This
// lets DumpDatabases call it once per database and undo the narrowing ExcludeTables did for the
// previous one. The dereference relies on CheckObjectList having accepted the list.
void Configure(TMyDump& dump, const TDumpSettings& settings) {
    dump.SetTableNames(settings.tableNames);
    dump.SetRowFilter(settings.where);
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

// The rate counts the script's bytes before compression: the work done, whatever the output.
void ShowProgressOn(TTerminalProgress& progress, TMyDump& dump, const TStream& output) {
    // Progress and output are both captured by reference, so they must outlive the dump run, as
    // the locals of RunDump do.
    dump.OnBackupProgress = [&progress, &output](TDADump&, const std::string& objectName, int objectNum,
                                                 int objectCount, int percent) {
        progress.ShowObject(objectNum, objectCount, objectName, percent, output.Position());
    };
}

// The manager's generation has six options and five sections; the rest is refused on the
// command line rather than silently ignored.
void AddManagerOption(CLI::App& command, TDumpSettings& settings) {
    // Added after every option it excludes, since excludes looks each one up by name;
    // AddDumpCommand calls this last.
    CLI::Option* manager =
        command.add_flag("--manager", settings.manager, "Write the manager's variant of the script")
            ->group(kFormGroup);
    for (const char* lacking : {"--triggers", "--query", "--quote-names", "--complete-insert", "--hex-blob",
                                "--commit-batch", "--insert-type", "--fields-as-string", "--databases",
                                "--all-databases", "--exclude-tables", "--where", "--history"})
        manager->excludes(lacking);
}

void RequireDatabaseChoice(const CLI::App& command) {
    // Raised from the parse-complete callback, so a missing database choice is a usage error found
    // before any connection is made.
    if (command.count("--database") + command.count("--databases") + command.count("--all-databases") == 0)
        throw CLI::RequiredError("--database, --databases or --all-databases");
}

void CheckManagerSections(const CLI::App& command, TDumpSettings& settings) {
    if (!settings.manager) return;
    // Without --objects the default shrinks to tables,data, dropping the views that this
    // generation refuses. An explicit list with views, triggers or events, such as --manager
    // --objects tables,views, is rejected.
    if (command.count("--objects") == 0) settings.objects = "tables,data";
    const TMyDumpObjects objects = *ParseDumpObjectList(settings.objects);
    if (objects.Has(doViews) || objects.Has(doTriggers) || objects.Has(doEvents))
        throw CLI::ValidationError("--objects", "views, triggers and events are not sections of --manager");
}

TCompression CompressionOf(const TDumpSettings& settings) {
    // An explicit --compress wins; otherwise the output's name decides, as the help says: .gz
    // gives gzip and .zst gives zstd. The dereference relies on the IsMember check.
    if (!settings.compress.empty()) return *CompressionByName(settings.compress);
    return CompressionForFileName(settings.output);
}

// Carries only the names, the sections and the six switches these options have; everything
// AddManagerOption excludes never reaches it.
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
    TDumpOutput output(settings.output, CompressionOf(settings));
    std::optional<TTerminalProgress> progress;
    // The lambda holds the optional by reference and is installed only after the optional has been
    // filled.
    if (TTerminalProgress::IsTerminal(STDERR_FILENO)) {
        progress.emplace(STDERR_FILENO);
        const TStream& written = output.Stream();
        dump.OnBackupProgress = [&progress, &written](manager::TMyDump&, const std::string& name, int num,
                                                      int count, int percent) {
            progress->ShowObject(num, count, name, percent, written.Position());
        };
    }
    std::optional<TConsistentSnapshot> snapshot;
    // The connection is made live before the snapshot is taken on it, and the snapshot stays in
    // scope through the dump and Finish.
    if (settings.singleTransaction) {
        connection.EnsureAlive();
        snapshot.emplace(connection);
    }
    dump.DumpToStream(output.Stream());
    output.Finish();
}

// The tables of the current database (or of --tables) left after --exclude-tables. With none
// left, the table sections are dropped: an empty list would mean every table.
void ExcludeTables(TMyDump& dump, TMyConnection& connection, const TDumpSettings& settings) {
    // Without --exclude-tables the table list and sections stay as Configure set them.
    if (settings.excludeTables.empty()) return;
    std::vector<std::string> names;
    // Without --tables, the candidates are every table of the current database. With it, the dump
    // parses the list and each entry is unquoted, so the patterns match bare names.
    if (settings.tableNames.empty()) {
        names = connection.GetTableNames();
    } else {
        dump.SetTableNames(settings.tableNames);
        for (const auto& entry : dump.TableList())
            names.push_back(MySQLInfo().UnquoteName(entry));
    }
    const std::vector<std::string> kept = WithoutMatches(names, SplitPatterns(settings.excludeTables));
    std::string list;
    const auto& rules = MySQLInfo();
    // Kept names are joined with commas and quoted only where the name rules need it. For example,
    // tables a, b_log and c with the pattern *_log give the list a,c.
    for (const auto& name : kept)
        list += (list.empty() ? "" : ",") + (rules.NameNeedsQuoting(name) ? rules.QuoteName(name) : name);
    dump.SetTableNames(list);
    TMyDumpObjects objects = *ParseDumpObjectList(settings.objects);
    // When everything is excluded the list is empty, and an empty list would mean every table, so
    // the tables, data and views sections are removed instead.
    if (kept.empty())
        for (TMyDumpObject section : {doTables, doData, doViews})
            objects.Exclude(section);
    dump.SetObjects(objects);
}

// Each database gets its own section (DROP, CREATE DATABASE and USE) ahead of its tables.
void DumpDatabases(TMyDump& dump, TMyConnection& connection, const TDumpSettings& settings, TStream& output) {
    // Each database is switched to and configured afresh, then its tables are filtered. doDatabase
    // is added after that, so the database's own section is written even when every table was
    // excluded. Every database goes to the same output stream.
    const std::vector<std::string> databases =
        DatabasesToDump(connection, settings.databases, settings.allDatabases);
    for (size_t i = 0; i < databases.size(); ++i) {
        const std::string& database = databases[i];
        connection.SetDatabase(database);
        Configure(dump, settings);
        // Only the last database writes the completion line: with three databases, only i = 2 sets
        // it.
        dump.Options().CompletionLine = i + 1 == databases.size();
        ExcludeTables(dump, connection, settings);
        TMyDumpObjects withDatabase = dump.Objects();
        withDatabase.Include(doDatabase);
        dump.SetObjects(withDatabase);
        dump.DumpToStream(output);
    }
}

void RunDump(const TDumpSettings& settings) {
    // The manager generation branches off before any TMyDump exists.
    if (settings.manager) return RunManagerDump(settings);
    TMyConnection connection;
    Configure(connection, settings.connection);
    TMyDump dump;
    dump.SetConnection(&connection);
    Configure(dump, settings);

    TDumpOutput output(settings.output, CompressionOf(settings));
    std::optional<TTerminalProgress> progress;
    if (TTerminalProgress::IsTerminal(STDERR_FILENO)) {
        progress.emplace(STDERR_FILENO);
        ShowProgressOn(*progress, dump, output.Stream());
    }
    // --tables and --query never reach the loop, since the parser refuses them together with
    // --databases or --all-databases.
    if (!settings.databases.empty() || settings.allDatabases) {
        DumpDatabases(dump, connection, settings, output.Stream());
    } else {
        ExcludeTables(dump, connection, settings);
        dump.DumpToStream(output.Stream(), settings.query);
    }
    output.Finish();
}

} // namespace

TCommand AddDumpCommand(CLI::App& kesto) {
    // Shared by the option bindings and the run closure, which both outlive this function.
    auto settings = std::make_shared<TDumpSettings>();
    CLI::App* command = kesto.add_subcommand("dump", "Dump a database, some of its tables or a query as SQL");
    // Order matters: the connection options add --database, which AddSelectionOptions looks up,
    // and AddManagerOption goes last because it excludes options by name.
    AddConnectionOptions(*command, settings->connection, DatabaseOption::Optional);
    AddSelectionOptions(*command, *settings);
    AddFormOptions(*command, *settings);
    AddOutputOptions(*command, *settings);
    AddManagerOption(*command, *settings);
    // Runs after the whole command line is parsed, so checks that span several options see every
    // value, and what they throw surfaces as a parse error.
    command->parse_complete_callback([command, settings] {
        RequireDatabaseChoice(*command);
        CheckManagerSections(*command, *settings);
    });
    return {command, [settings] { RunDump(*settings); }};
}

} // namespace kesto::cli
