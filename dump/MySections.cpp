// The optional sections of a dump: the database, user permissions, stored routines, triggers and
// events.

#include "dump/AccountStatements.h"
#include "dump/MyDump.h"
#include "dump/MyServices.h"
#include "dump/RecordedDefinition.h"
#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "script/MySQLInfo.h"

#include <algorithm>

namespace kesto {
namespace {

// The text after a database part ("db.name" gives name), unquoted.
std::string WithoutDatabase(const std::string& name) {
    // Only the first dot splits, so "db.a.b" gives the unquoted form of "a.b". A name without a
    // dot comes back exactly as given, still quoted if it was.
    auto dot = name.find('.');
    return dot == std::string::npos ? name : MySQLInfo().UnquoteName(name.substr(dot + 1));
}

// Each char is compared as unsigned, so every byte of a multi-byte character counts as non-ASCII
// whatever the signedness of char. An empty text counts as ASCII.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name as a LIKE pattern that matches only itself: "_" and "%" are wildcards.
std::string LikeLiteral(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        // Backslash is escaped too, because it is LIKE's default escape character. For example,
        // "my_t" becomes "my\_t", which no longer also matches "myXt".
        if (c == '_' || c == '%' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

// Triggers and events are written after the base class has written the tables, so the tables they
// refer to exist when the script creates them.
void TMyDumpProcessor::DumpObjects(const std::string& query) {
    PrepareQuery();
    // The database collation is read once per dump, and only when a section that emits recorded
    // settings will need it.
    const TMyDumpObjects objects = Dump().Objects();
    if (objects.Has(doStoredProcs) || objects.Has(doTriggers) || objects.Has(doEvents))
        databaseCollation_ = CurrentDatabaseCollation(Connection());
    if (objects.Has(doDatabase)) DumpDatabase();
    if (objects.Has(doUsers)) DumpUsers();
    if (objects.Has(doStoredProcs)) DumpStoredProcs();
    // The base class writes the tables, views and rows, or only the table that the query reads
    // when query is not empty.
    TCustomMyDumpProcessor::DumpObjects(query);
    if (objects.Has(doTriggers)) DumpTriggers();
    if (objects.Has(doEvents)) DumpEvents();
}

// The CREATE DATABASE statement has no IF NOT EXISTS, so restoring where the database already
// exists stops there unless AddDrop put the DROP before it.
void TMyDumpProcessor::DumpDatabase() {
    const std::string database = QuoteForScript(Connection().Database());
    const auto& options = Dump().Options();
    if (options.GenerateHeader) EmitFormatted("-- \r\n-- Database %s structure\r\n-- \r\n\r\n", database);
    if (options.AddDrop) {
        EmitLine("USE mysql;");
        EmitLine("DROP DATABASE IF EXISTS " + database + ";");
    }
    EmitLine("CREATE DATABASE " + database + ";");
    EmitLine("USE " + database + ";");
    EmitLine("");
}

void TMyDumpProcessor::DumpUsers() {
    // A terminating semicolon is appended to each account statement here.
    if (Dump().Options().GenerateHeader) EmitText("-- \r\n-- User permissions\r\n-- \r\n\r\n");
    for (const auto& statement : AccountStatements(Connection()))
        EmitText(statement + ";");
    EmitLine("");
}

void TMyDumpProcessor::DumpStoredProcs() {
    std::vector<std::string> names;
    // Entries of an explicit list are formatted by the QuoteNames option. Otherwise every routine
    // name the connection reports is quoted by the script's rule.
    if (!Dump().StoredProcList().empty()) {
        for (const auto& entry : Dump().StoredProcList())
            names.push_back(MySQLInfo().FormatObjectName(entry, Dump().Options().QuoteNames));
    } else {
        for (const auto& name : Connection().GetStoredProcNames())
            names.push_back(QuoteForScript(name));
    }
    const int count = static_cast<int>(names.size());
    // Progress counts routines, as the i-th of count with 0 percent, since no rows are involved.
    for (int i = 0; i < count; ++i) {
        ReportProgress(names[static_cast<size_t>(i)], i, count, 0);
        DumpRoutine(names[static_cast<size_t>(i)]);
        EmitLine("");
    }
}

void TMyDumpProcessor::DumpRoutine(const std::string& name) {
    TMyConnection& connection = Connection();
    const auto& options = Dump().Options();
    // The routine's kind is looked up by its unquoted name. db is lowercased on both sides, so a
    // database name differing only in letter case still matches.
    auto types = connection.FirstColumn(
        "SELECT type FROM mysql.proc WHERE (name = " + connection.QuoteString(MySQLInfo().UnquoteName(name)) +
        ") AND (LOWER(db) = " + connection.QuoteString(AsciiLowerCase(connection.Database())) + ")");
    // When mysql.proc returns no row, type is left empty instead of failing at this point.
    const std::string type = types.empty() ? std::string() : types.front();
    if (options.GenerateHeader) EmitFormatted("-- \r\n-- StoredProc  %s\r\n-- \r\n\r\n", name);
    // Routine bodies contain semicolons, so the block runs under the $$ delimiter and switches
    // back afterwards. Every statement inside it ends in $$.
    EmitLine("DELIMITER $$");
    if (options.AddDrop) EmitLine("DROP " + type + " IF EXISTS " + QuoteForScript(name) + " $$");
    auto rows = ReadStoredTexts(connection, "SHOW CREATE " + type + " " + name);
    if (rows.empty()) throw DatabaseError("No definition of " + type + " " + name);
    // Column 2 of SHOW CREATE PROCEDURE or FUNCTION is the CREATE text; the row's remaining
    // columns carry the settings the routine was created under.
    EmitRecordedDefinition(rows.front(), rows.front().values.at(2), "");
    EmitLine("DELIMITER ;");
    EmitLine("");
}

// The order of the three steps matters. The statements derived from the row's recorded settings
// and the database collation come first, then the definition, written knowing whether those
// settings make backslash an escape, and then the statements that put the script's own settings
// back for the sections that follow.
void TMyDumpProcessor::EmitRecordedDefinition(const TCatalogueRow& row, const std::string& create,
                                              const std::string& head) {
    const TRecordedSettings settings = RecordedSettingsOf(row);
    for (const auto& statement : RecordedSettingStatements(settings, databaseCollation_))
        EmitLine(statement + " $$");
    // Triggers pass a rebuilt CREATE TRIGGER head here, because the stored statement text of SHOW
    // TRIGGERS holds only the body.
    if (!head.empty()) EmitLine(head);
    EmitDefinition(create + " $$", settings.BackslashEscapes());
    for (const auto& statement : ScriptSettingStatements(settings, databaseCollation_))
        EmitLine(statement + " $$");
}

// There are two modes. With a table list and no trigger list, triggers are found table by table.
// Otherwise they are found by name, taken from the trigger list or, when that list is empty, from
// every trigger of the database.
void TMyDumpProcessor::DumpTriggers() {
    TMyConnection& connection = Connection();
    const auto& tables = Dump().TableList();
    const auto& triggers = Dump().TriggerList();
    if (!tables.empty() && triggers.empty()) {
        const int count = static_cast<int>(tables.size());
        for (int i = 0; i < count; ++i) {
            std::string table = WithoutDatabase(tables[static_cast<size_t>(i)]);
            ReportProgress(table, i, count, 0);
            DumpTriggerRows("SHOW TRIGGERS LIKE " + connection.QuoteString(LikeLiteral(table)), table);
            EmitLine("");
        }
        return;
    }
    std::vector<std::string> names = triggers.empty() ? connection.GetTriggerNames() : triggers;
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        // Trigger names belong to a database, so an entry "db.trg" keeps only "trg". The WHERE
        // clause compares it exactly, not as a pattern.
        std::string trigger = WithoutDatabase(names[static_cast<size_t>(i)]);
        ReportProgress(trigger, i, count, 0);
        DumpTriggerRows("SHOW TRIGGERS WHERE `trigger` = " + connection.QuoteString(trigger));
        EmitLine("");
    }
}

void TMyDumpProcessor::DumpTriggerRows(const std::string& showTriggers, const std::string& onlyTable) {
    // The statements as stored, in the bytes of their recorded client character set; names and
    // tables for the lines outside the recorded settings (banner, drop) and for the table filter
    // in the script's own, read again only where one is not plain ASCII (the statement scans
    // every table of the database).
    const auto rows = ReadStoredTexts(Connection(), showTriggers);
    if (rows.empty()) return;
    std::vector<std::string> names, tables;
    // In SHOW TRIGGERS, column 0 is the trigger, 1 the event, 2 the table, 3 the statement and 4
    // the timing.
    for (const auto& row : rows) {
        names.push_back(row.values.at(0));
        tables.push_back(row.values.at(2));
    }
    // Pure ASCII reads the same in any character set, so the second read happens only when some
    // name or table has other bytes.
    if (!std::all_of(names.begin(), names.end(), IsAscii) ||
        !std::all_of(tables.begin(), tables.end(), IsAscii))
        ReadNamesAndTables(showTriggers, names, tables);
    // The second read is a fresh statement. If triggers were added or dropped in between, the
    // positions no longer line up with the rows, so the dump stops instead of pairing a name with
    // another trigger's body.
    if (names.size() != rows.size()) throw Error("The triggers changed while they were dumped");
    std::vector<size_t> kept;
    for (size_t i = 0; i < rows.size(); ++i)
        // The pattern compares without regard to letter case: t also finds T's triggers.
        if (onlyTable.empty() || tables[i] == onlyTable) kept.push_back(i);
    // When no row is kept, nothing is written, not even the delimiter lines.
    if (kept.empty()) return;
    const auto& options = Dump().Options();
    EmitLine("DELIMITER $$");
    for (size_t i : kept) {
        const TCatalogueRow& row = rows[i];
        if (options.GenerateHeader) EmitFormatted("-- \r\n-- Trigger  %s\r\n-- \r\n\r\n", names[i]);
        // Names pass the script's quoting rule, so a table like `order details` still works.
        if (options.AddDrop && !tables_)
            EmitLine("DROP TRIGGER IF EXISTS " + QuoteForScript(names[i]) + " $$");
        // The head is rebuilt from the stored columns, for example "CREATE TRIGGER t BEFORE INSERT
        // ON tbl FOR EACH ROW", and lands between the recorded settings and the body.
        EmitRecordedDefinition(row, row.values.at(3),
                               "CREATE TRIGGER " + QuoteForScript(row.values.at(0)) + " " + row.values.at(4) +
                                   " " + row.values.at(1) + " ON " + QuoteForScript(row.values.at(2)) +
                                   " FOR EACH ROW");
        EmitLine("");
    }
    EmitLine("DELIMITER ;");
}

// Both vectors are cleared first, so on return they hold exactly the rows of this second read,
// which the caller then checks against the first.
void TMyDumpProcessor::ReadNamesAndTables(const std::string& showTriggers, std::vector<std::string>& names,
                                          std::vector<std::string>& tables) {
    names.clear();
    tables.clear();
    TMyQuery q(&Connection());
    q.UseBinaryProtocol = false;
    q.SQL = showTriggers;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        names.push_back(q.Field(0).AsString());
        tables.push_back(q.Field(2).AsString());
    }
    q.Close();
}

// Every event of the current database is dumped, sorted by name, so the script's order stays the
// same from one dump to the next.
void TMyDumpProcessor::DumpEvents() {
    TMyConnection& connection = Connection();
    const auto names =
        connection.FirstColumn("SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = " +
                               connection.QuoteString(connection.Database()) + " ORDER BY EVENT_NAME");
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        const std::string name = QuoteForScript(names[static_cast<size_t>(i)]);
        ReportProgress(name, i, count, 0);
        DumpEvent(name);
        EmitLine("");
    }
}

void TMyDumpProcessor::DumpEvent(const std::string& name) {
    const auto& options = Dump().Options();
    if (options.GenerateHeader) EmitFormatted("-- \r\n-- Event  %s\r\n-- \r\n\r\n", name);
    EmitLine("DELIMITER $$");
    if (options.AddDrop) EmitLine("DROP EVENT IF EXISTS " + name + " $$");
    // An event's name must reach SHOW CREATE quoted, whatever the script's quoting rule says.
    auto rows = ReadStoredTexts(Connection(),
                                "SHOW CREATE EVENT " + MySQLInfo().QuoteName(MySQLInfo().UnquoteName(name)));
    if (rows.empty()) throw DatabaseError("No definition of event " + name);
    // The CREATE text is taken here by its column name, where routines take column 2.
    EmitRecordedDefinition(rows.front(), rows.front()["Create Event"], "");
    EmitLine("DELIMITER ;");
    EmitLine("");
}

} // namespace kesto
