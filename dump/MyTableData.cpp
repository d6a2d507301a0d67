// The data section of one table: the rows as grouped INSERT statements. This is the hot path of
// a dump: one reused row buffer, values escaped in one pass, each line handed to the sink once.

#include "dump/DumpColumns.h"
#include "dump/MyDump.h"
#include "dump/MyServices.h"
#include "dump/RowCounter.h"
#include "dump/RowStatements.h"
#include "dump/SqlLiteral.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyPrefetchedRows.h"
#include "platform/mysql/MyQuery.h"

namespace kesto {
std::string TCustomMyDumpProcessor::InsertPrefix() const {
    switch (insertType_) {
    case itInsert:
        return useDelayedIns_ ? "INSERT DELAYED INTO " : "INSERT INTO ";
    case itInsertIgnore:
        return useDelayedIns_ ? "INSERT DELAYED IGNORE INTO " : "INSERT IGNORE INTO ";
    case itReplaceInto:
        return useDelayedIns_ ? "REPLACE DELAYED INTO " : "REPLACE INTO ";
    default:
        FailAssertion("Unknown insert type " + std::to_string(insertType_));
    }
}

void TCustomMyDumpProcessor::DumpTableData(const std::string& name, int objectNum, int objectCount,
                                           const std::string& query) {
    const TDADumpOptions& options = Dump().Options();
    if (options.GenerateHeader) EmitFormatted("-- \r\n-- Dumping data for table %s\r\n-- \r\n\r\n", name);
    if (options.AddDrop && !tables_) EmitLine("TRUNCATE TABLE " + name + ";");

    TMyQuery& q = *query_;
    const TDumpColumns stored = ReadDumpColumns(Connection(), name, Dump().Options().DumpHistory);
    // 64-bit: a count past 2^31 must neither turn negative nor drop the table's rows.
    // The condition stands in parentheses, so that an OR in it cannot reach past it.
    const std::string where = Dump().RowFilter().empty() ? "" : " WHERE (" + Dump().RowFilter() + ")";
    const std::string countSql =
        "SELECT COUNT(*) FROM " + name + (query.empty() ? stored.TimeClause() + where : "");
    // The count measures the progress: a table's rows are counted beside them, on a second
    // session, and not at all when nobody watches. With a query the count is the table's, and it
    // decides whether the query runs at all: it is taken first.
    const bool watched = ProgressWatched();
    TRowCounter* counter = query.empty() && watched ? &Dump().RowCounter() : nullptr;
    std::optional<int64_t> rowCount;
    if (!query.empty() || (counter && !counter->Start(Connection().Database(), countSql))) {
        const std::string count = q.CatalogueValue(countSql, 0);
        rowCount = count.empty() ? 0 : std::stoll(count);
    }
    ReportProgress(name, objectNum, objectCount, 0);
    if (rowCount && *rowCount <= 0) return;

    const std::string prefix = InsertPrefix(); // an unknown insert type fails before any row
    const bool lock = addLock_ && !useDelayedIns_;

    q.SQL = query.empty() ? stored.SelectStatement(name) + where : query;
    q.FieldsAsString = fieldsAsString_;
    q.UseBinaryProtocol = true; // rows travel binary: exact floats and temporals, less server work
    bool hasRows = true;
    try {
        q.Open();
        // Without a count at hand, the first fetch tells a table without rows, as a count of none would.
        hasRows = rowCount.has_value() || !q.Eof();
        if (hasRows) {
            if (lock) EmitLine("LOCK TABLES " + name + " WRITE;");
            if (disableKeys_) EmitLine("/*!40000 ALTER TABLE " + name + " DISABLE KEYS */;");
            // With a query or CompleteInsert the statement lists the columns of the dumped table.
            std::vector<int> columns;
            std::string columnList;
            if (!query.empty() || options.CompleteInsert || stored.listed) {
                std::string table;
                for (int i = 0; i < q.FieldCount() && table.empty(); ++i)
                    table = q.Field(i).OrgTable();
                for (int i = 0; i < q.FieldCount(); ++i) {
                    if (q.Field(i).OrgTable() != table) continue;
                    const std::string& column =
                        q.Field(i).OrgName().empty() ? q.Field(i).Name() : q.Field(i).OrgName();
                    // The server computes generated columns; a value given for one is refused.
                    if (stored.IsGenerated(column)) continue;
                    if (!columns.empty()) columnList += ", ";
                    columnList += QuoteForScript(column);
                    columns.push_back(i);
                }
            } else {
                for (int i = 0; i < q.FieldCount(); ++i)
                    columns.push_back(i);
            }
            const std::string head = columnList.empty() ? prefix + name + " VALUES"
                                                        : prefix + name + "(" + columnList + ") VALUES";
            auto report = [&](int percent) { ReportProgress(name, objectNum, objectCount, percent); };
            TRowProgress progress = rowCount  ? TRowProgress(report, *rowCount)
                                    : counter ? TRowProgress(report, *counter)
                                              : TRowProgress();
            WriteRows(q, head, columns, progress);
        }
    } catch (...) {
        q.FieldsAsString = false;
        q.Close();
        throw;
    }
    q.FieldsAsString = false;
    q.Close();
    if (!hasRows) return;

    if (disableKeys_) EmitLine("/*!40000 ALTER TABLE " + name + " ENABLE KEYS */;");
    if (lock) EmitLine("UNLOCK TABLES;");
}

void TCustomMyDumpProcessor::WriteRows(TMyQuery& q, const std::string& head, const std::vector<int>& columns,
                                       TRowProgress& progress) {
    const TLiteralRules rules = TLiteralRules::For(Connection().BackslashEscapes(), charsetName_, hexBlob_);
    // The next rows come off the wire while these are rendered and written.
    TMyPrefetchedRows rows(q);
    WriteRowStatements(
        rows, {head, useExtSyntax_, commitBatchSize_},
        [&](TRowBuffer& row) {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0) row.Append(", ");
                AppendValueLiteral(row, rows.Field(columns[i]), rules);
            }
        },
        [this](std::string_view line) { EmitLine(line); }, [&](int64_t n) { progress.Row(n); });
    progress.Finish();
}

} // namespace kesto
