#include "dump/AccountStatements.h"

#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"

namespace kesto {
namespace {

constexpr unsigned kNoSuchGrant = 1141;

struct TAccount {
    std::string user;
    std::string host;
    bool isRole;
    // The everyone-role of MariaDB: it exists on every server and cannot be created.
    bool IsPublic() const { return isRole && host.empty() && user == "PUBLIC"; }
};

std::vector<TAccount> ListAccounts(TMyConnection& connection) {
    TMyQuery q(&connection);
    q.UseBinaryProtocol = false;
    q.SQL = "SELECT * FROM mysql.user";
    q.Open();
    const TMyField& user = q.FieldByName("User");
    const TMyField& host = q.FieldByName("Host");
    const TMyField* role = q.FindField("is_role");
    std::vector<TAccount> accounts;
    for (; !q.Eof(); q.Next())
        accounts.push_back(
            {std::string(user.AsBytes()), std::string(host.AsBytes()), role && role->AsBytes() == "Y"});
    q.Close();
    return accounts;
}

std::string BackquotedName(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    return quoted + "`";
}

// "CREATE USER `u`@`h` ..." as the server shows it, made to leave an existing account alone: a
// restore onto a server that has the account (root) must not stop there.
std::string CreateIfMissing(const std::string& create) {
    static const std::string kHead = "CREATE USER ";
    if (create.compare(0, kHead.size(), kHead) != 0) return create;
    return kHead + "IF NOT EXISTS " + create.substr(kHead.size());
}

} // namespace

std::vector<std::string> AccountStatements(TMyConnection& connection) {
    std::vector<std::string> creates;
    std::vector<std::string> grantees; // account names (string literals) whose grants follow
    for (const auto& account : ListAccounts(connection)) {
        // Account names are string literals: a quote in a user or host cannot break the statement.
        std::string name = connection.QuoteString(account.user);
        if (account.isRole) {
            if (!account.IsPublic())
                creates.push_back("CREATE ROLE IF NOT EXISTS " + BackquotedName(account.user));
        } else {
            name += "@" + connection.QuoteString(account.host);
            std::vector<std::string> create;
            try {
                create = connection.FirstColumn("SHOW CREATE USER " + name);
            } catch (const DatabaseError&) {
                // Not an account the server can name (for example a host with a trailing blank,
                // which mysql.user shows trimmed): its grants alone would create it without its
                // authentication, so it is left out whole.
                continue;
            }
            if (create.empty()) continue;
            creates.push_back(CreateIfMissing(create.front()));
        }
        grantees.push_back(name);
    }
    std::vector<std::string> statements = std::move(creates);
    for (const auto& name : grantees) {
        try {
            for (auto& grant : connection.FirstColumn("SHOW GRANTS FOR " + name))
                statements.push_back(std::move(grant));
        } catch (const DatabaseError& error) {
            // An account without any grant (the installer's root@<hostname>) is created all the same.
            if (error.Code() != kNoSuchGrant) throw;
        }
    }
    return statements;
}

} // namespace kesto
