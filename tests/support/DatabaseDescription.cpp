/*
 * Builds the text DescribeDatabase returns through one TDescriber, which holds a single connection
 * opened on the given database and collects "key: value" lines. DescribeTables,
 * DescribeRoutinesTriggersEvents and DescribeAccounts run in that order. Each queries
 * information_schema or mysql.user with a fixed ORDER BY and then issues SHOW CREATE statements,
 * so two databases with the same content give identical text. Every value passes through Rows,
 * which quotes it or writes NULL; Unquoted strips that quoting again wherever a name is reused in
 * SQL. CanLogIn stands apart: it runs the stock client through the shell and reports its exit
 * status.
 */
#include "tests/support/DatabaseDescription.h"

#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "tests/support/TestServer.h"

#include <cstdio>
#include <vector>

namespace kesto::test {
namespace {

using TRow = std::vector<std::string>;

// Control bytes and quote-like bytes readable in a failure message; everything else as it is.
std::string Visible(std::string_view bytes) {
    // Bytes from 0x20 upward, other than backslash, pass unchanged, including 0x7F and bytes of
    // 0x80 and above, which the unsigned char keeps from comparing as negative. Backslash is
    // doubled so an escape written here cannot be mistaken for one in the data: a CR LF in a value
    // shows as \r\n, and byte 0x01 shows as \x01.
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The CR of every CR LF that lies outside quotes: where a script's line ends may show.
std::string WithoutScriptLineEnds(const std::string& body) {
    std::string out;
    // Holds the quote character that opened the current quoted span, or 0 outside quotes.
    char quote = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (quote) {
            // Inside single or double quotes, a backslash and the byte after it are copied as a
            // pair, so an escaped quote does not end the span; backquoted names take no backslash
            // escapes.
            if (c == '\\' && quote != '`' && i + 1 < body.size()) {
                out += c;
                out += body[++i];
                continue;
            }
            if (c == quote) quote = 0; // a doubled quote closes and opens again
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            continue;
        }
        out += c;
    }
    return out;
}

// Holds the one connection every query of a description goes through, plus the text built so far;
// Add and AddRows append to that text and Text returns it.
class TDescriber {
  public:
    explicit TDescriber(const std::string& database)
        : connection_(TestServer::Get().NewConnection(database)) {
        connection_->Open();
        // Results then come back as the stored bytes, with no conversion to a client character
        // set, so values that differ in any byte give different descriptions.
        connection_->ExecuteDirect("SET character_set_results = binary");
    }

    // Runs a query through the text protocol and returns every row, with each value wrapped in
    // single quotes or written as NULL. A NULL column therefore gives NULL, while a stored string
    // NULL gives 'NULL'.
    std::vector<TRow> Rows(const std::string& sql) {
        TMyQuery q(connection_.get());
        q.UseBinaryProtocol = false;
        q.SQL = sql;
        q.Open();
        std::vector<TRow> rows;
        for (; !q.Eof(); q.Next()) {
            TRow row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.Field(i).IsNull() ? "NULL" : "'" + std::string(q.Field(i).AsBytes()) + "'");
            rows.push_back(std::move(row));
        }
        q.Close();
        return rows;
    }

    // The first column of the first row, unquoted.
    std::string Value(const std::string& sql, int column = 0) {
        auto rows = Rows(sql);
        // An empty result gives (none) and a NULL value stays NULL; any other value loses the
        // quotes Rows added, so 'abc' gives abc. at() throws std::out_of_range when column lies
        // beyond the row.
        if (rows.empty()) return "(none)";
        const std::string& v = rows.front().at(static_cast<size_t>(column));
        return v == "NULL" ? v : v.substr(1, v.size() - 2);
    }

    std::string Literal(const std::string& text) { return connection_->QuoteString(text); }

    // One line per entry; the value passes through Visible, so no entry can break across lines.
    void Add(const std::string& key, const std::string& value) { out_ += key + ": " + Visible(value) + "\n"; }
    // Each row becomes its own line under the same key, with values joined by " | "; an empty list
    // of rows adds nothing.
    void AddRows(const std::string& key, const std::vector<TRow>& rows) {
        for (const auto& row : rows) {
            std::string joined;
            for (const auto& value : row)
                joined += (joined.empty() ? "" : " | ") + value;
            Add(key, joined);
        }
    }
    std::string Text() const { return out_; }

  private:
    std::unique_ptr<TMyConnection> connection_;
    std::string out_;
};

// Strips the quotes Rows put around a non-NULL value; NULL and any text not starting with a quote
// pass unchanged.
std::string Unquoted(const std::string& value) {
    return value.size() >= 2 && value.front() == '\'' ? value.substr(1, value.size() - 2) : value;
}

// Doubles each backquote inside the name, so a`b becomes `a``b`.
std::string Backquoted(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    return quoted + "`";
}

// Describes tables and views in name order. A view gives its SHOW CREATE VIEW text; every other
// type gives its SHOW CREATE TABLE text followed by one line per stored row.
void DescribeTables(TDescriber& d) {
    for (const auto& table : d.Rows("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
                                    "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME")) {
        const std::string name = Unquoted(table[0]);
        const std::string type = Unquoted(table[1]);
        if (type == "VIEW") {
            d.Add("view " + name, d.Value("SHOW CREATE VIEW " + Backquoted(name), 1));
            continue;
        }
        d.Add("table " + name, d.Value("SHOW CREATE TABLE " + Backquoted(name), 1));
        std::string columns;
        int count = 0;
        // Columns are named one by one in ordinal order rather than through SELECT *, which in
        // MariaDB leaves out invisible columns.
        for (const auto& column :
             d.Rows("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                    "DATABASE() AND TABLE_NAME = " +
                    d.Literal(name) + " ORDER BY ORDINAL_POSITION")) {
            columns += (count++ ? ", " : "") + Backquoted(Unquoted(column[0]));
        }
        std::string order;
        // ORDER BY 1, 2, ..., count sorts by every column in turn, so row lines come out in the
        // same order however the server stores the rows; three columns give 1, 2, 3.
        for (int i = 1; i <= count; ++i)
            order += (i > 1 ? ", " : "") + std::to_string(i);
        // For system-versioned tables, the history rows are selected as well as the current ones.
        const std::string history = type == "SYSTEM VERSIONED" ? " FOR SYSTEM_TIME ALL" : "";
        d.AddRows("row " + name,
                  d.Rows("SELECT " + columns + " FROM " + Backquoted(name) + history + " ORDER BY " + order));
    }
}

void DescribeRoutinesTriggersEvents(TDescriber& d) {
    for (const auto& routine :
         d.Rows("SELECT ROUTINE_TYPE, ROUTINE_NAME, SQL_MODE, CHARACTER_SET_CLIENT, "
                "COLLATION_CONNECTION, DATABASE_COLLATION FROM information_schema.ROUTINES "
                "WHERE ROUTINE_SCHEMA = DATABASE() ORDER BY ROUTINE_TYPE, ROUTINE_NAME")) {
        const std::string type = Unquoted(routine[0]);
        const std::string name = Unquoted(routine[1]);
        // The whole ROUTINES row goes in as one line, recording type, name, SQL mode and character
        // settings beside the body.
        d.AddRows("routine settings", {routine});
        // Column 2 of SHOW CREATE PROCEDURE or SHOW CREATE FUNCTION holds the CREATE text.
        d.Add(type + " " + name,
              WithoutScriptLineEnds(d.Value("SHOW CREATE " + type + " " + Backquoted(name), 2)));
        // Position 0 in PARAMETERS is a function's return value, so only positions above 0 count
        // as parameters.
        const bool noParameters =
            d.Value(
                "SELECT COUNT(*) FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = DATABASE() AND "
                "SPECIFIC_NAME = " +
                d.Literal(name) + " AND ORDINAL_POSITION > 0") == "0";
        if (type == "FUNCTION" && noParameters)
            d.Add("result " + name, d.Value("SELECT HEX(" + Backquoted(name) + "())"));
    }
    for (const auto& trigger :
         d.Rows("SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, "
                "ACTION_ORDER, SQL_MODE, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
                "DATABASE_COLLATION, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                "WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY TRIGGER_NAME")) {
        // Takes every column but the last, ACTION_STATEMENT, which is added on its own after its
        // line ends are cleaned.
        TRow settings(trigger.begin(), trigger.end() - 1);
        d.AddRows("trigger", {settings});
        d.Add("trigger body", WithoutScriptLineEnds(Unquoted(trigger.back())));
    }
    for (const auto& event : d.Rows("SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = "
                                    "DATABASE() ORDER BY EVENT_NAME")) {
        const std::string name = Unquoted(event[0]);
        // An empty result skips the event. Column 3 of the SHOW CREATE EVENT row is the CREATE
        // text; it is cut out of the settings line and added separately after cleaning.
        auto rows = d.Rows("SHOW CREATE EVENT " + Backquoted(name));
        if (rows.empty()) continue;
        TRow settings = rows.front();
        const std::string create = Unquoted(settings.at(3));
        settings.erase(settings.begin() + 3);
        d.AddRows("event settings", {settings});
        d.Add("event " + name, WithoutScriptLineEnds(create));
    }
}

void DescribeAccounts(TDescriber& d, const std::string& prefix) {
    for (const auto& account :
         d.Rows("SELECT User, Host, is_role FROM mysql.user WHERE LEFT(User, " +
                std::to_string(prefix.size()) + ") = " + d.Literal(prefix) + " ORDER BY User, Host")) {
        const std::string user = Unquoted(account[0]);
        const std::string host = Unquoted(account[1]);
        const bool role = Unquoted(account[2]) == "Y";
        // A role is named without a host and an account as 'user'@'host', both quoted by the
        // connection.
        const std::string name = d.Literal(user) + (role ? "" : "@" + d.Literal(host));
        try {
            if (!role)
                d.Add("account " + user + "@" + host, d.Value("SHOW CREATE USER " + name));
            else
                d.Add("role", user);
        } catch (const DatabaseError&) {
            continue; // an account the server cannot name (mysql.user trims its host) is nobody's
        }
        // Reached only when the entry above was added; each grant becomes its own line.
        d.AddRows("grant", d.Rows("SHOW GRANTS FOR " + name));
    }
}

} // namespace

// The three parts always come in the same order, so descriptions of two databases compare line by
// line.
std::string DescribeDatabase(const std::string& database, const std::string& accountPrefix) {
    TDescriber d(database);
    DescribeTables(d);
    DescribeRoutinesTriggersEvents(d);
    DescribeAccounts(d, accountPrefix);
    return d.Text();
}

bool CanLogIn(const std::string& user, const std::string& password, std::string* role) {
    const auto& server = TestServer::Get();
    // --no-defaults keeps option files from changing the login, -N -B print the bare value, and
    // stderr is discarded.
    std::string command = "mariadb --no-defaults --protocol=tcp -h " + server.host + " -P " +
                          std::to_string(server.port) + " -u " + ShellQuoted(user) +
                          (password.empty() ? " --skip-password" : " -p" + ShellQuoted(password)) +
                          " -N -B -e 'SELECT CURRENT_ROLE()' 2>/dev/null";
    int code = 0;
    std::string out = RunCommand(command, code);
    // Trailing newlines and CRs are trimmed, so role holds just the printed value.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // role is set even when the login fails, to whatever the client printed on stdout.
    if (role) *role = out;
    // Success means exit status 0; RunCommand reports 128 when the client ended on a signal.
    return code == 0;
}

} // namespace kesto::test
