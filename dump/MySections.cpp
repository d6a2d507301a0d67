// The optional sections of a dump: the database, user permissions, stored routines and triggers.

#include "dump/MyDump.h"
#include "dump/MyServices.h"
#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "script/MySQLInfo.h"

namespace kesto {
namespace {

// The text after a database part ("db.name" gives name), unquoted.
std::string WithoutDatabase(const std::string& name) {
    auto dot = name.find('.');
    return dot == std::string::npos ? name : MySQLInfo().UnquoteName(name.substr(dot + 1));
}

// The name as a LIKE pattern that matches only itself: "_" and "%" are wildcards.
std::string LikeLiteral(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        if (c == '_' || c == '%' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

struct TAccount {
    std::string user;
    std::string host;
    bool isRole;
};

} // namespace

void TMyDumpProcessor::DumpObjects(const std::string& query) {
    PrepareQuery();
    const TMyDumpObjects objects = Dump().Objects();
    if (objects.Has(doDatabase)) DumpDatabase();
    if (objects.Has(doUsers)) DumpUsers();
    if (objects.Has(doStoredProcs)) DumpStoredProcs();
    TCustomMyDumpProcessor::DumpObjects(query);
    if (objects.Has(doTriggers)) DumpTriggers();
}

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
    TMyConnection& connection = Connection();
    if (Dump().Options().GenerateHeader) EmitText("-- \r\n-- User permissions\r\n-- \r\n\r\n");
    TMyQuery& q = *query_;
    q.UseBinaryProtocol = false;
    q.SQL = "SELECT * FROM mysql.user";
    q.Open();
    std::vector<TAccount> accounts;
    const TMyField& user = q.FieldByName("User");
    const TMyField& host = q.FieldByName("Host");
    const TMyField* role = q.FindField("is_role");
    for (; !q.Eof(); q.Next())
        accounts.push_back(
            {std::string(user.AsBytes()), std::string(host.AsBytes()), role && role->AsBytes() == "Y"});
    q.Close();
    for (const auto& account : accounts) {
        // Account names are string literals: a quote in a user or host cannot break the statement.
        std::string name = connection.QuoteString(account.user);
        if (!account.isRole) name += "@" + connection.QuoteString(account.host);
        std::vector<std::string> grants;
        try {
            grants = connection.FirstColumn("SHOW GRANTS FOR " + name);
        } catch (const DatabaseError&) {
            // Roles, the PUBLIC entry and anonymous accounts may have nothing the server will
            // show; they must not end the dump. Real accounts report their error.
            bool special = account.isRole || account.host.empty() || account.user.empty();
            if (!special) throw;
        }
        for (const auto& grant : grants)
            EmitText(grant + ";");
    }
    q.UseBinaryProtocol = true;
    EmitLine("");
}

void TMyDumpProcessor::DumpStoredProcs() {
    std::vector<std::string> names;
    if (!Dump().StoredProcList().empty()) {
        for (const auto& entry : Dump().StoredProcList())
            names.push_back(MySQLInfo().FormatObjectName(entry, Dump().Options().QuoteNames));
    } else {
        for (const auto& name : Connection().GetStoredProcNames())
            names.push_back(QuoteForScript(name));
    }
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        ReportProgress(names[static_cast<size_t>(i)], i, count, 0);
        DumpRoutine(names[static_cast<size_t>(i)]);
        EmitLine("");
    }
}

void TMyDumpProcessor::DumpRoutine(const std::string& name) {
    TMyConnection& connection = Connection();
    const auto& options = Dump().Options();
    auto types = connection.FirstColumn(
        "SELECT type FROM mysql.proc WHERE (name = " + connection.QuoteString(MySQLInfo().UnquoteName(name)) +
        ") AND (LOWER(db) = " + connection.QuoteString(AsciiLowerCase(connection.Database())) + ")");
    const std::string type = types.empty() ? std::string() : types.front();
    if (options.GenerateHeader) EmitFormatted("-- \r\n-- StoredProc  %s\r\n-- \r\n\r\n", name);
    EmitLine("DELIMITER $$");
    if (options.AddDrop) EmitLine("DROP " + type + " IF EXISTS " + QuoteForScript(name) + " $$");
    EmitText(query_->CatalogueValue("SHOW CREATE " + type + " " + name, 2) + " $$");
    EmitLine("DELIMITER ;");
    EmitLine("");
}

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
        std::string trigger = WithoutDatabase(names[static_cast<size_t>(i)]);
        ReportProgress(trigger, i, count, 0);
        DumpTriggerRows("SHOW TRIGGERS WHERE `trigger` = " + connection.QuoteString(trigger));
        EmitLine("");
    }
}

void TMyDumpProcessor::DumpTriggerRows(const std::string& showTriggers, const std::string& onlyTable) {
    struct TTrigger {
        std::string name, event, table, statement, timing;
    };
    std::vector<TTrigger> rows;
    TMyQuery& q = *query_;
    q.UseBinaryProtocol = false;
    q.SQL = showTriggers;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        // The pattern compares without regard to letter case: t also finds T's triggers.
        if (!onlyTable.empty() && q.Field(2).AsString() != onlyTable) continue;
        rows.push_back({q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                        q.Field(3).AsString(), q.Field(4).AsString()});
    }
    q.Close();
    q.UseBinaryProtocol = true;
    if (rows.empty()) return;
    const auto& options = Dump().Options();
    EmitLine("DELIMITER $$");
    for (const auto& row : rows) {
        // Names pass the script's quoting rule, so a table like `order details` still works.
        const std::string trigger = QuoteForScript(row.name);
        if (options.GenerateHeader) EmitFormatted("-- \r\n-- Trigger  %s\r\n-- \r\n\r\n", row.name);
        if (options.AddDrop && !tables_) EmitLine("DROP TRIGGER IF EXISTS " + trigger + " $$");
        EmitLine("CREATE TRIGGER " + trigger + " " + row.timing + " " + row.event + " ON " +
                 QuoteForScript(row.table) + " FOR EACH ROW");
        EmitText(row.statement + " $$");
        EmitLine("");
    }
    EmitLine("DELIMITER ;");
}

} // namespace kesto
