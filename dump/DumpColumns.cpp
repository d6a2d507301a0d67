/*
 * Sorts a table's columns, as SHOW COLUMNS gives them, into the ones a dump writes and the ones
 * the server generates. ReadDumpColumns fills a TDumpColumns, and SelectStatement turns it into
 * the query that reads the rows. With history, ReadDumpColumns looks up the period columns of a
 * system-versioned table in information_schema, adds them to the written names and sets the time
 * clause.
 */
#include "dump/DumpColumns.h"

#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "script/MySQLInfo.h"

#include <algorithm>

namespace kesto {
namespace {

// Names of the row start and row end columns of a system-versioned table, start first; the
// implicit ones are hidden from SHOW COLUMNS and always named row_start and row_end.
std::vector<std::string> PeriodColumns(TMyConnection& connection, const std::string& table) {
    const TQualifiedName parts = MySQLInfo().SplitQualifiedName(table);
    const std::string database =
        parts.Database.empty() ? connection.Database() : MySQLInfo().UnquoteName(parts.Database);
    const std::string where =
        " WHERE TABLE_SCHEMA = " + connection.QuoteString(database) +
        " AND TABLE_NAME = " + connection.QuoteString(MySQLInfo().UnquoteName(parts.Object));
    auto type = connection.FirstColumn("SELECT TABLE_TYPE FROM information_schema.TABLES" + where);
    // No row means the table was not found; either way, a table that is not system-versioned has
    // no period columns.
    if (type.empty() || type.front() != "SYSTEM VERSIONED") return {};
    // Sorting descending puts 'ROW START' before 'ROW END', since S sorts after E, so the start
    // column comes first.
    auto named = connection.FirstColumn("SELECT COLUMN_NAME FROM information_schema.COLUMNS" + where +
                                        " AND GENERATION_EXPRESSION IN ('ROW START', 'ROW END')"
                                        " ORDER BY GENERATION_EXPRESSION DESC");
    if (named.size() == 2) return named;
    return {"row_start", "row_end"};
}

} // namespace

bool TDumpColumns::IsGenerated(std::string_view column) const {
    return std::find(generated.begin(), generated.end(), column) != generated.end();
}

std::string TDumpColumns::SelectStatement(const std::string& table) const {
    // ReadDumpColumns sets listed whenever it sets allTimes, so a plain SELECT * never needs the
    // time clause.
    if (!listed) return "SELECT * FROM " + table;
    std::string sql = "SELECT ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += MySQLInfo().QuoteName(names[i]);
    }
    return sql + " FROM " + table + TimeClause();
}

TDumpColumns ReadDumpColumns(TMyConnection& connection, const std::string& table, bool withHistory) {
    TDumpColumns columns;
    TMyQuery q(&connection);
    q.UseBinaryProtocol = false;
    q.SQL = "SHOW COLUMNS FROM " + table;
    q.Open();
    const TMyField& field = q.FieldByName("Field");
    const TMyField& extra = q.FieldByName("Extra");
    for (; !q.Eof(); q.Next()) {
        const std::string_view traits = extra.AsBytes();
        if (traits.find("GENERATED") != std::string_view::npos) {
            columns.generated.emplace_back(field.AsBytes());
            continue;
        }
        // An invisible column is written, but SELECT * would miss it.
        if (traits.find("INVISIBLE") != std::string_view::npos) columns.listed = true;
        columns.names.emplace_back(field.AsBytes());
    }
    q.Close();
    if (!columns.generated.empty()) columns.listed = true;
    if (withHistory) {
        for (auto& period : PeriodColumns(connection, table)) {
            // A period column listed as generated moves to the written names, after the other
            // columns, row start before row end.
            std::erase(columns.generated, period);
            columns.names.push_back(std::move(period));
            columns.allTimes = true;
            columns.listed = true;
        }
    }
    return columns;
}

} // namespace kesto
