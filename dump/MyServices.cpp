/*
 * Implements the generic MySQL dump writer: its typed settings, the session prologue and epilogue,
 * and the section for tables, views and their rows. DumpObjects dumps either the one table a query
 * reads or a list of names. The names are split into tables and views through a single cached SHOW
 * TABLE STATUS read; tables are written first, then views in an order where each follows the views
 * it reads. tableStatus_ is filled on the first IsViewName call and dropped at the start and end
 * of each table section, including when an error escapes. EmitPrologue sets charsetName_ and
 * EmitEpilogue reads it, so the prologue must run first.
 */
#include "dump/MyServices.h"

#include "dump/MyDump.h"
#include "dump/UtcSession.h"
#include "dump/ViewOrder.h"
#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "script/MySQLInfo.h"

#include <algorithm>

namespace kesto {
namespace {

// This is the form in which names are compared with the names the server returns and passed as
// string literals.
std::string BareName(const std::string& part) {
    return MySQLInfo().FormatObjectName(part, false, true);
}

// The character set in which the session delivers its text: the one the script is written in.
std::string SessionCharacterSet(TMyConnection& connection) {
    auto names = connection.FirstColumn("SELECT @@SESSION.character_set_results");
    // An empty result or an empty value falls back to "binary", so this path never leaves
    // charsetName_ empty.
    return names.empty() || names.front().empty() ? std::string("binary") : names.front();
}

// This is a MariaDB executable comment. It lets history rows of system-versioned tables be
// inserted with their own period columns, and it saves the old value for the epilogue.
constexpr const char* kSaveInsertHistoryLine =
    "/*M!101100 SET @OLD_SYSTEM_VERSIONING_INSERT_HISTORY=@@SYSTEM_VERSIONING_INSERT_HISTORY, "
    "SYSTEM_VERSIONING_INSERT_HISTORY=1 */;";
constexpr const char* kRestoreInsertHistoryLine =
    "/*M!101100 SET SYSTEM_VERSIONING_INSERT_HISTORY=@OLD_SYSTEM_VERSIONING_INSERT_HISTORY */;";

} // namespace

TCustomMyDumpProcessor::TCustomMyDumpProcessor(TMyDump* owner) : TDADumpProcessor(owner), dump_(owner) {}

TCustomMyDumpProcessor::~TCustomMyDumpProcessor() = default;

// Every server access goes through here, so a processor without a connection fails with this error
// at its first query.
TMyConnection& TCustomMyDumpProcessor::Connection() const {
    TMyConnection* connection = dump_->Connection();
    if (!connection) throw Error("Connection is not defined");
    return *connection;
}

// Any non-zero value switches a flag on, and the two integer settings take the value cast to their
// own type. Ids handled here return true; all others go to the base class, whose answer is
// returned.
bool TCustomMyDumpProcessor::PutSetting(int id, TSettingValue value) {
    const bool on = value.value != 0;
    switch (id) {
    case setting::Tables:
        tables_ = on;
        break;
    case setting::Views:
        views_ = on;
        break;
    case setting::Data:
        data_ = on;
        break;
    case setting::AddLock:
        addLock_ = on;
        break;
    case setting::DisableKeys:
        disableKeys_ = on;
        break;
    case setting::HexBlob:
        hexBlob_ = on;
        break;
    case setting::UseExtSyntax:
        useExtSyntax_ = on;
        break;
    case setting::UseDelayedIns:
        useDelayedIns_ = on;
        break;
    case setting::CommitBatchSize:
        commitBatchSize_ = static_cast<int32_t>(value.value);
        break;
    case setting::InsertType:
        insertType_ = static_cast<int>(value.value);
        break;
    case setting::FieldsAsString:
        fieldsAsString_ = on;
        break;
    default:
        return TDADumpProcessor::PutSetting(id, value);
    }
    return true;
}

// This mirrors PutSetting: each id stored there is answered here, as Bool or Int according to its
// field.
bool TCustomMyDumpProcessor::GetSetting(int id, TSettingValue& value) const {
    switch (id) {
    case setting::Tables:
        value = TSettingValue::Bool(tables_);
        break;
    case setting::Views:
        value = TSettingValue::Bool(views_);
        break;
    case setting::Data:
        value = TSettingValue::Bool(data_);
        break;
    case setting::AddLock:
        value = TSettingValue::Bool(addLock_);
        break;
    case setting::DisableKeys:
        value = TSettingValue::Bool(disableKeys_);
        break;
    case setting::HexBlob:
        value = TSettingValue::Bool(hexBlob_);
        break;
    case setting::UseExtSyntax:
        value = TSettingValue::Bool(useExtSyntax_);
        break;
    case setting::UseDelayedIns:
        value = TSettingValue::Bool(useDelayedIns_);
        break;
    case setting::CommitBatchSize:
        value = TSettingValue::Int(commitBatchSize_);
        break;
    case setting::InsertType:
        value = TSettingValue::Int(insertType_);
        break;
    case setting::FieldsAsString:
        value = TSettingValue::Bool(fieldsAsString_);
        break;
    default:
        return TDADumpProcessor::GetSetting(id, value);
    }
    return true;
}

// Each query is bound to the connection current at that moment; Connection() throws when there is
// none.
std::unique_ptr<TMyQuery> TCustomMyDumpProcessor::MakeQuery() {
    return std::make_unique<TMyQuery>(&Connection());
}

void TCustomMyDumpProcessor::AttachQuery(TMyQuery& query) {
    query.SetConnection(&Connection());
}

// History is written only together with the rows; DumpHistory without Data has no rows to carry
// periods.
bool TCustomMyDumpProcessor::WritesHistory() const {
    return data_ && Dump().Options().DumpHistory;
}

void TCustomMyDumpProcessor::EmitPrologue() {
    TMyConnection& connection = Connection();
    // With Unicode on, the script is declared utf8 whatever Charset holds.
    charsetName_ = connection.Options.UseUnicode ? "utf8" : connection.Options.Charset;
    // A script that does not name its character set is read in the client's default one, and
    // the stock client's utf8mb3 turns every 4-byte character into "?".
    if (charsetName_.empty()) charsetName_ = SessionCharacterSet(connection);
    // The OLD_ variables saved here are what EmitEpilogue restores, and both test the same
    // charsetName_, so save and restore come as a pair.
    if (!charsetName_.empty()) {
        EmitLine("/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;");
        EmitLine("/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;");
        EmitLine("/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;");
        EmitLine("/*!40101 SET NAMES " + charsetName_ + " */;");
    }
    // The condition is the same as in the epilogue. Foreign key checks are switched off so that
    // tables load in any order, and NO_AUTO_VALUE_ON_ZERO keeps stored zero ids instead of
    // generating new ones.
    if (AnyTableSection()) {
        EmitLine(kSaveTimeZoneLine);
        EmitLine(kUtcTimeZoneLine);
        EmitLine("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
        EmitLine("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
    }
    // History rows carry their own row start and row end, which the server takes only so.
    if (WritesHistory()) EmitLine(kSaveInsertHistoryLine);
}

// The settings are restored in the reverse order of the prologue, using the charsetName_ it set.
void TCustomMyDumpProcessor::EmitEpilogue() {
    if (WritesHistory()) EmitLine(kRestoreInsertHistoryLine);
    if (AnyTableSection()) {
        EmitLine("/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
        EmitLine("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
        EmitLine(kRestoreTimeZoneLine);
    }
    if (!charsetName_.empty()) {
        EmitLine("/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;");
        EmitLine("/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;");
        EmitLine("/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;");
    }
}

void TCustomMyDumpProcessor::DumpObjects(const std::string& query) {
    // unicode_ is taken from the connection once per dump, before any table is written.
    unicode_ = Connection().Options.UseUnicode;
    PrepareQuery();
    // Without Tables, Views or Data the whole table section is skipped, while the subclass's own
    // sections still run.
    if (AnyTableSection()) DumpTablesAndViews(query);
}

void TCustomMyDumpProcessor::DumpTablesAndViews(const std::string& query) {
    // The status cache is dropped so that rows read for an earlier dump, of another database or
    // list, are not reused.
    tableStatus_.reset();
    // The guard lives until the function returns, so every table read below runs under it.
    const TUtcSession utc(Connection()); // as the prologue told the script
    try {
        if (!query.empty()) {
            // A query dumps one object: the table it reads, numbered 0 of 1.
            objectCount_ = 1;
            DumpTable("", 0, false, query);
            EmitLine("");
        } else {
            const auto& rules = MySQLInfo();
            const bool quoteNames = Dump().Options().QuoteNames;
            std::vector<std::string> names;
            if (!Dump().TableList().empty()) {
                std::optional<std::vector<std::string>> ownTables;
                for (const auto& entry : Dump().TableList()) {
                    // "a.b" is the table a.b of the current database when it holds one; only
                    // otherwise is a the database.
                    if (entry.find('.') != std::string::npos) {
                        // The database's table list is fetched at most once, and only when an
                        // entry has a dot. If the current database holds a table literally named
                        // "a.b", the entry becomes that one quoted name; otherwise a is the
                        // database and b the table.
                        if (!ownTables) ownTables = Connection().GetTableNames();
                        if (std::find(ownTables->begin(), ownTables->end(), entry) != ownTables->end()) {
                            names.push_back(rules.QuoteName(entry));
                            continue;
                        }
                    }
                    names.push_back(rules.FormatObjectName(entry, quoteNames));
                }
            } else {
                for (const auto& name : Connection().GetTableNames())
                    names.push_back(QuoteForScript(name));
            }
            // The count covers tables and views together, and each object keeps its list position
            // j as its progress number.
            objectCount_ = static_cast<int>(names.size());
            std::vector<bool> isView;
            // The first call fills the status cache; with a table list, that cache is limited to
            // the listed tables.
            for (const auto& name : names)
                isView.push_back(IsViewName(name, &names));
            for (bool viewPass : {false, true}) {
                std::vector<size_t> positions;
                for (size_t j = 0; j < names.size(); ++j)
                    if (isView[j] == viewPass) positions.push_back(j);
                // Views are put in creation order only when they will be written; otherwise their
                // positions are skipped anyway.
                if (viewPass && views_) positions = InCreationOrder(names, positions);
                for (size_t j : positions) {
                    if (viewPass ? !views_ : (!tables_ && !data_)) continue;
                    ReportProgress(names[j], static_cast<int>(j), objectCount_, 0);
                    DumpTable(names[j], static_cast<int>(j), viewPass, "");
                    EmitLine("");
                }
            }
        }
    } catch (...) {
        tableStatus_.reset();
        if (query_) query_->Close();
        throw;
    }
    tableStatus_.reset();
    if (query_) query_->Close();
}

std::vector<size_t> TCustomMyDumpProcessor::InCreationOrder(const std::vector<std::string>& names,
                                                            const std::vector<size_t>& views) {
    // ViewCreationOrder returns indices into bareNames, which are mapped back through views to
    // positions in names.
    std::vector<std::string> bareNames;
    std::vector<std::string> creates;
    for (size_t j : views) {
        bareNames.push_back(BareName(MySQLInfo().SplitQualifiedName(names[j]).Object));
        creates.push_back(query_->CatalogueValue("SHOW CREATE TABLE " + names[j], 1));
    }
    std::vector<size_t> ordered;
    for (size_t k : ViewCreationOrder(bareNames, creates))
        ordered.push_back(views[k]);
    return ordered;
}

void TCustomMyDumpProcessor::LoadTableStatus(const std::string& database,
                                             const std::vector<std::string>* names) {
    TMyConnection& connection = Connection();
    std::string sql = "SHOW TABLE STATUS FROM " + QuoteForScript(database);
    // The IN list is built from the dump's table list, not from names. A null or empty names reads
    // the status of the whole database.
    if (names && !names->empty() && !Dump().TableList().empty()) {
        // Names are string literals here: escaped, so a quote in a name cannot break out.
        sql += "\rWHERE NAME IN (";
        bool first = true;
        for (const auto& entry : Dump().TableList()) {
            if (!first) sql += ",";
            first = false;
            sql += connection.QuoteString(BareName(MySQLInfo().SplitQualifiedName(entry).Object));
        }
        sql += ")";
    }
    // The whole status is read at once: it is small, and the connection must be free for the
    // statements that follow while it is consulted.
    TMyQuery status(&connection);
    status.UseBinaryProtocol = false;
    status.SQL = sql;
    status.Open();
    const TMyField& name = status.FieldByName("Name");
    const TMyField& engine = status.FieldByName("Engine");
    tableStatus_.emplace();
    // A row with a NULL or empty Engine is recorded as a view, since SHOW TABLE STATUS reports no
    // engine for views.
    for (; !status.Eof(); status.Next())
        tableStatus_->push_back({std::string(name.AsBytes()), engine.IsNull() || engine.AsBytes().empty()});
    status.Close();
}

bool TCustomMyDumpProcessor::IsViewName(const std::string& name, const std::vector<std::string>* names) {
    TMyConnection& connection = Connection();
    // Servers before major version 5 have no views, so every name counts as a table there, and so
    // does an empty name.
    if (connection.ServerMajorVersion() < 5 || name.empty()) return false;
    TQualifiedName parts = MySQLInfo().SplitQualifiedName(name);
    std::string database = BareName(parts.Database);
    std::string object = BareName(parts.Object);
    if (!tableStatus_) LoadTableStatus(database.empty() ? connection.Database() : database, names);
    // A name missing from the cached status counts as a table.
    for (const auto& row : *tableStatus_)
        if (SameTextIgnoringCase(row.name, object)) return row.isView;
    return false;
}

void TCustomMyDumpProcessor::DumpTable(const std::string& tableName, int objectNum, bool isView,
                                       const std::string& query) {
    std::string name = tableName;
    // The first column that has an original table decides; columns computed from expressions have
    // none and are passed over.
    if (!query.empty()) {
        // The query's result description tells which table it reads; no row is fetched.
        for (const auto& column : query_->Describe(query)) {
            if (column.OrgTable.empty()) continue;
            name = QuoteForScript(column.OrgTable);
            // A table of another database is named with it, or the restore would replace the
            // current database's table of that name.
            if (!column.Database.empty() && column.Database != Connection().Database())
                name = QuoteForScript(column.Database) + "." + name;
            isView = IsViewName(name, nullptr);
            break;
        }
    }
    // Structure is written for tables only with Tables and for views only with Views; whether rows
    // are written depends on Data alone.
    if ((tables_ && !isView) || (views_ && isView)) {
        const auto& rules = MySQLInfo();
        std::string tablePart;
        // Only a dot outside quotes separates a database: `a.b` is one table's name.
        if (TQualifiedName parts = rules.SplitQualifiedName(name); !parts.Database.empty()) {
            std::string database = rules.UnquoteName(parts.Database);
            std::string object = rules.UnquoteName(parts.Object);
            // A table of another database is requoted as `db`.`t`, and tablePart keeps the bare
            // `t` that SHOW CREATE prints. For example, "other.t" turns "CREATE TABLE `t`" into
            // "CREATE TABLE `other`.`t`".
            if (database != Connection().Database()) {
                name = "`" + database + "`.`" + object + "`";
                tablePart = "`" + object + "`";
            }
        }
        if (Dump().Options().GenerateHeader)
            EmitFormatted("-- \r\n-- Table structure for table  %s\r\n-- \r\n\r\n", name);
        if (Dump().Options().AddDrop)
            EmitLine((isView ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") + name + ";");
        std::string create = query_->CatalogueValue("SHOW CREATE TABLE " + name, 1) + ";";
        if (!tablePart.empty()) {
            // Only the first occurrence is replaced, which is the name in the CREATE head.
            if (auto at = create.find(tablePart); at != std::string::npos)
                create.replace(at, tablePart.size(), name);
        }
        EmitDefinition(create);
        EmitLine("");
        ReportProgress(name, objectNum, objectCount_, 0);
    }
    // Views have no rows of their own; their data is dumped with their base tables.
    if (data_ && !isView) DumpTableData(name, objectNum, objectCount_, query);
}

} // namespace kesto
