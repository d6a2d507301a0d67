#include "dump/ManagerDumpWriter.h"

#include "dump/AccountStatements.h"
#include "dump/DumpColumns.h"
#include "dump/DumpHeader.h"
#include "dump/RecordedDefinition.h"
#include "dump/RowStatements.h"
#include "dump/ScriptLines.h"
#include "dump/SqlLiteral.h"
#include "dump/UtcSession.h"
#include "dump/ViewOrder.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyPrefetchedRows.h"
#include "platform/mysql/MyQuery.h"
#include "script/ManagerNameRules.h"
#include "script/MySQLInfo.h"

#include <algorithm>

namespace kesto::manager {
namespace {

constexpr const char* kEngineVersion = "4.30.0.10";

std::string UnquoteIfQuoted(const std::string& name) {
    return IsBracketPresent(name) ? name.substr(1, name.size() - 2) : name;
}

// 'yyyy-mm-dd hh:nn:ss', with the column's fractional digits so no precision is lost.
void AppendDateTime(TRowBuffer& out, unsigned year, unsigned month, unsigned day, const MYSQL_TIME& t,
                    unsigned decimals) {
    out.Append('\'');
    AppendDigits(out, year, 4);
    out.Append('-');
    AppendDigits(out, month, 2);
    out.Append('-');
    AppendDigits(out, day, 2);
    out.Append(' ');
    AppendDigits(out, t.hour, 2);
    out.Append(':');
    AppendDigits(out, t.minute, 2);
    out.Append(':');
    AppendDigits(out, t.second, 2);
    AppendFraction(out, t.second_part, decimals);
    out.Append('\'');
}

void AppendManagerTemporal(TRowBuffer& out, const TMyField& field, const TLiteralRules& rules) {
    const MYSQL_TIME& t = field.AsTime();
    if (field.Kind() == TFieldKind::Time) {
        // A duration of a day or more, or a negative one, has no place on 1899-12-30: it is
        // written as a time literal, which reads back as the same value.
        if (t.neg || t.day > 0 || t.hour >= 24) return AppendValueLiteral(out, field, rules);
        return AppendDateTime(out, 1899, 12, 30, t, field.Decimals());
    }
    const bool zeroDate = t.year == 0 && t.month == 0 && t.day == 0;
    if (zeroDate && (field.Kind() == TFieldKind::Date || (t.hour == 0 && t.minute == 0 && t.second == 0)))
        return out.Append("'0000-00-00 00:00:00'");
    const unsigned decimals = field.Kind() == TFieldKind::Date ? 0 : field.Decimals();
    AppendDateTime(out, t.year, t.month, t.day, t, decimals);
}

} // namespace

void AppendManagerLiteral(TRowBuffer& out, const TMyField& field, const TLiteralRules& rules) {
    if (!field.IsNull() && field.Form() == TValueForm::Temporal)
        return AppendManagerTemporal(out, field, rules);
    // TINYINT(1) is the manager's Boolean, but every value other than 0 and 1 must survive a
    // round trip: it is written as its number like any integer.
    AppendValueLiteral(out, field, rules);
}

TManagerDumpWriter::TManagerDumpWriter(TMyDump& dump, TMyConnection& connection)
    : dump_(dump), connection_(connection), options_(dump.Options()) {}

TManagerDumpWriter::~TManagerDumpWriter() = default;

void TManagerDumpWriter::Run() {
    if (options_.GenerateHeader) DumpHeader();
    query_ = std::make_unique<TMyQuery>(&connection_);
    const TMyDumpObjects objects = dump_.Objects();
    if (objects.Has(doStoredProcs)) databaseCollation_ = CurrentDatabaseCollation(connection_);
    if (objects.Has(doDatabase)) DumpDatabase();
    if (objects.Has(doUsers)) DumpUsers();
    if (objects.Has(doStoredProcs)) DumpStoredProcs();
    if (objects.Has(doTables) || objects.Has(doData)) {
        // TIMESTAMP values are written in UTC, and the script says so: restored under any zone
        // they are the same instants.
        dump_.EmitLine(kSaveTimeZoneLine);
        dump_.EmitLine(kUtcTimeZoneLine);
        const TUtcSession utc(connection_);
        DumpTables();
        dump_.EmitLine(kRestoreTimeZoneLine);
    }
}

void TManagerDumpWriter::EmitText(std::string_view text) {
    ForEachScriptLine(text, [this](std::string_view line) { dump_.EmitLine(line); });
}

void TManagerDumpWriter::EmitBanner(std::string_view templateText, std::string_view name) {
    if (!options_.GenerateHeader) return;
    std::string banner(templateText);
    // The users banner has no place for a name.
    if (auto at = banner.find("%s"); at != std::string::npos) banner.replace(at, 2, name);
    EmitText(banner);
}

void TManagerDumpWriter::ReportProgress(const std::string& name, int num, int count, int percent) {
    if (dump_.OnBackupProgress) dump_.OnBackupProgress(dump_, name, num, count, percent);
}

void TManagerDumpWriter::DumpHeader() {
    // One line holding the whole block: the sink's line end makes the second empty line.
    dump_.EmitLine(DumpHeaderText(kEngineVersion, &connection_));
}

void TManagerDumpWriter::DumpDatabase() {
    const std::string database = QuoteNameIfNeeded(connection_.Database());
    EmitBanner("-- \r\n-- Database %s structure\r\n-- \r\n\r\n", database);
    if (options_.AddDrop) {
        dump_.EmitLine("USE mysql;");
        dump_.EmitLine("DROP DATABASE IF EXISTS " + database + ";");
    }
    dump_.EmitLine("CREATE DATABASE " + database + ";");
    if (options_.AddDrop) dump_.EmitLine("USE " + database + ";");
    dump_.EmitLine("");
}

void TManagerDumpWriter::DumpUsers() {
    EmitBanner("-- \r\n-- User permissions\r\n-- \r\n\r\n", "");
    for (const auto& statement : AccountStatements(connection_))
        EmitText(statement + ";");
    dump_.EmitLine("");
}

void TManagerDumpWriter::DumpStoredProcs() {
    std::vector<std::string> names =
        dump_.StoredProcList().empty() ? connection_.GetStoredProcNames() : dump_.StoredProcList();
    for (auto& name : names)
        name = QuoteNameIfNeeded(name);
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        ReportProgress(name, i, count, 0);
        DumpRoutine(name);
        dump_.EmitLine("");
    }
}

void TManagerDumpWriter::DumpRoutine(const std::string& name) {
    auto types = connection_.FirstColumn("SELECT type FROM mysql.proc WHERE name = '" + name + "'");
    const std::string type = types.empty() ? std::string() : types.front();
    EmitBanner("-- \r\n-- StoredProc  %s\r\n-- \r\n\r\n", name);
    if (options_.AddDrop) dump_.EmitLine("DROP " + type + " IF EXISTS " + name + ";");
    auto rows = ReadStoredTexts(connection_, "SHOW CREATE " + type + " " + name);
    if (rows.empty()) throw DatabaseError("No definition of " + type + " " + name);
    // Created under the settings it was recorded with, then the script's again.
    const TRecordedSettings settings = RecordedSettingsOf(rows.front());
    for (const auto& statement : RecordedSettingStatements(settings, databaseCollation_))
        dump_.EmitLine(statement + ";");
    // A body of several statements holds semicolons: only another terminator keeps it whole.
    // The server drops the semicolon that still ends the text.
    dump_.EmitLine("DELIMITER $$");
    ForEachDefinitionLine(rows.front().values.at(2) + ";", settings.BackslashEscapes(),
                          [this](std::string_view line) { dump_.EmitLine(line); });
    dump_.EmitLine("$$");
    dump_.EmitLine("DELIMITER ;");
    for (const auto& statement : ScriptSettingStatements(settings, databaseCollation_))
        dump_.EmitLine(statement + ";");
    dump_.EmitLine("");
}

void TManagerDumpWriter::DumpTables() {
    const std::vector<std::string> ownTables = connection_.GetTableNames();
    std::vector<std::string> names = dump_.TableList().empty() ? ownTables : dump_.TableList();
    for (auto& name : names) {
        // A dot splits a database from its table only when the current database holds no table
        // of the whole name.
        const bool ownDotted = name.find('.') != std::string::npos &&
                               std::find(ownTables.begin(), ownTables.end(), name) != ownTables.end();
        name = ownDotted ? MySQLInfo().QuoteName(name) : QuoteNameIfNeeded(name);
    }
    const int count = static_cast<int>(names.size());
    std::vector<TView> views;
    for (int i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        ReportProgress(name, i, count, 0);
        const size_t viewsBefore = views.size();
        DumpTable(name, i, count, views);
        if (views.size() == viewsBefore) dump_.EmitLine("");
    }
    // Views come after all tables, each after the views it reads: created in list order, one
    // named before what it reads would fail on restore and be lost.
    std::vector<std::string> viewNames, creates;
    for (const auto& view : views) {
        viewNames.push_back(UnquoteIfQuoted(view.name));
        creates.push_back(view.create);
    }
    for (size_t k : ViewCreationOrder(viewNames, creates)) {
        const TView& view = views[k];
        ReportProgress(view.name, view.num, count, 0);
        DumpStructure(view.name, view.num, count, view.create, true);
        dump_.EmitLine("");
    }
}

void TManagerDumpWriter::DumpTable(const std::string& name, int num, int count, std::vector<TView>& views) {
    TMyQuery& q = *query_;
    q.UseBinaryProtocol = false;
    q.SQL = "SHOW CREATE TABLE " + name;
    q.Open();
    const bool isView = q.FieldCount() > 1 && q.Field(1).Name() == "Create View";
    std::string create = q.Eof() ? std::string() : q.Field(1).AsString();
    q.Close();
    q.UseBinaryProtocol = true;
    // A view's rows live in its base tables: inserted again on restore they would be written a
    // second time there (or rejected).
    if (isView) {
        if (dump_.Objects().Has(doTables)) views.push_back({name, num, std::move(create)});
        return;
    }
    DumpStructure(name, num, count, create);
    if (dump_.Objects().Has(doData)) DumpTableData(name, num, count);
}

void TManagerDumpWriter::DumpStructure(const std::string& name, int num, int count, const std::string& create,
                                       bool isView) {
    if (!dump_.Objects().Has(doTables)) return;
    EmitBanner("-- \r\n-- Table structure for table  %s\r\n-- \r\n\r\n", name);
    if (options_.AddDrop) dump_.EmitLine("DROP TABLE IF EXISTS " + name + ";");
    if (isView)
        ForEachDefinitionLine(create + ";", true, [this](std::string_view line) { dump_.EmitLine(line); });
    else
        EmitText(create + ";");
    dump_.EmitLine("");
    ReportProgress(name, num, count, 0);
}

void TManagerDumpWriter::DumpTableData(const std::string& name, int num, int count) {
    EmitBanner("-- \r\n-- Dumping data for table %s\r\n-- \r\n\r\n", name);
    if (options_.AddDrop && !dump_.Objects().Has(doTables)) dump_.EmitLine("TRUNCATE TABLE " + name + ";");
    const auto counts = connection_.FirstColumn("SELECT COUNT(*) FROM " + name);
    const int64_t rowCount = counts.empty() ? 0 : std::stoll(counts.front());
    ReportProgress(name, num, count, 0);
    if (rowCount <= 0) return;
    if (options_.AddLock) dump_.EmitLine("LOCK TABLES " + name + " WRITE;");
    if (options_.DisableKeys) dump_.EmitLine("/*!40000 ALTER TABLE " + name + " DISABLE KEYS */;");
    WriteRows(name, num, count, rowCount);
    if (options_.DisableKeys) dump_.EmitLine("/*!40000 ALTER TABLE " + name + " ENABLE KEYS */;");
    if (options_.AddLock) dump_.EmitLine("UNLOCK TABLES;");
}

void TManagerDumpWriter::WriteRows(const std::string& name, int num, int count, int64_t rowCount) {
    const TDumpColumns stored = ReadDumpColumns(connection_, name, false);
    std::string head = (options_.UseDelayedIns ? "INSERT DELAYED INTO " : "INSERT INTO ") + name;
    if (stored.listed) {
        // Invisible columns are read by name and generated ones left to the server.
        head += "(";
        for (size_t i = 0; i < stored.names.size(); ++i)
            head += (i > 0 ? ", " : "") + QuoteNameIfNeeded(stored.names[i]);
        head += ")";
    }
    head += " VALUES";
    TMyQuery& q = *query_;
    q.UseBinaryProtocol = true;
    q.SQL = stored.SelectStatement(name);
    q.Open(); // rows stream one at a time: memory stays flat whatever the table's size
    // Always backslash escapes; the lead bytes of a gbk or euckr connection are protected too, or
    // a trail byte 0x5C would swallow the byte after it on restore.
    const TLiteralRules rules = TLiteralRules::For(true, connection_.Options.Charset, false);
    try {
        TMyPrefetchedRows rows(q); // the next rows come off the wire while these are written
        WriteRowStatements(
            rows, {head, options_.UseExtSyntax, 0},
            [&](TRowBuffer& row) {
                for (int i = 0; i < rows.FieldCount(); ++i) {
                    if (i > 0) row.Append(", ");
                    AppendManagerLiteral(row, rows.Field(i), rules);
                }
            },
            [this](std::string_view line) { dump_.EmitLine(line); },
            [&](int64_t n) { ReportProgress(name, num, count, RowPercent(n, rowCount)); });
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
}

} // namespace kesto::manager
