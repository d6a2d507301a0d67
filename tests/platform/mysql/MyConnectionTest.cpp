/*
 * Tests the MySQL connection class against the shared test server returned by TestServer::Get().
 * Each test asks the server for a new connection to a chosen database and may change settings on
 * it. It then opens the connection, either directly with Open or through Hold and Release. The
 * tests cover error text for bad settings, catalogue listings and version reporting, quoting of
 * names and strings, and reopening a session that the server killed. Failures arrive as
 * DatabaseError, whose text is checked by substring so the rest of the message may vary.
 */
#include "platform/mysql/MyConnection.h"

#include "platform/Errors.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

using test::TestServer;

// Each case breaks exactly one setting and names a fragment that the error message must contain.
TEST(MyConnection, BadSettingsGiveClearErrors) {
    const auto& server = TestServer::Get();
    struct Case {
        const char* what;
        int port;
        std::string password;
        std::string database;
        const char* expected;
    } cases[] = {
        {"wrong port", 1, server.password, "", "Can't connect"},
        {"wrong password", server.port, "not-the-password", "", "Access denied"},
        {"unknown database", server.port, server.password, "no_such_db", "Unknown database"},
    };
    for (const auto& c : cases) {
        // Each case builds its own connection, so a setting changed for one case never carries
        // into the next.
        auto connection = server.NewConnection(c.database);
        // Port and password are changed after NewConnection and before Open; the database was
        // already given to NewConnection.
        connection->SetPort(c.port);
        connection->SetPassword(c.password);
        try {
            connection->Open();
            // Reaching this line means Open did not throw; the case is marked failed and the loop
            // goes on with the next one.
            ADD_FAILURE() << c.what << ": connected";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.what << ": " << e.what();
            // A failed Open must leave the connection reporting itself as not connected.
            EXPECT_FALSE(connection->Connected());
        }
    }
}

TEST(MyConnection, ListsCatalogueAndVersions) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("conn_catalogue");
    // Tables are created as b then a, so the expected list a, b, v shows that names come back
    // sorted and that views are listed with tables; functions and procedures both count as stored
    // procedures.
    server.Client("CREATE TABLE b (x INT); CREATE TABLE a (x INT); CREATE VIEW v AS SELECT x FROM a;"
                  "CREATE PROCEDURE p() SELECT 1; CREATE FUNCTION f() RETURNS INT RETURN 1;"
                  "CREATE TRIGGER tr BEFORE INSERT ON a FOR EACH ROW SET NEW.x = NEW.x;",
                  db);
    auto connection = server.NewConnection(db);
    // Every catalogue call here runs between Hold and Release, and the check after Release shows
    // that Release does not close the connection.
    connection->Hold();
    EXPECT_EQ(connection->GetTableNames(), (std::vector<std::string>{"a", "b", "v"}));
    EXPECT_EQ(connection->GetStoredProcNames(), (std::vector<std::string>{"f", "p"}));
    EXPECT_EQ(connection->GetTriggerNames(), (std::vector<std::string>{"tr"}));
    auto databases = connection->GetDatabaseNames();
    EXPECT_NE(std::find(databases.begin(), databases.end(), db), databases.end());
    // The suite expects a MariaDB server of major version 10 or later.
    EXPECT_NE(connection->ServerVersion().find("MariaDB"), std::string::npos);
    EXPECT_GE(connection->ServerMajorVersion(), 10);
    EXPECT_FALSE(connection->ClientVersion().empty());
    connection->Release();
    EXPECT_TRUE(connection->Connected());
}

TEST(MyConnection, QuotedCatalogueValuesCannotInject) {
    const auto& server = TestServer::Get();
    // The database name and the procedure name both contain a single quote, so catalogue queries
    // that put them into SQL text must quote them; the QuoteString round trip must give back the
    // quote and the backslash unchanged.
    std::string db = server.FreshDatabase("it's a db");
    server.Client("CREATE PROCEDURE `o'p`() SELECT 1;", db);
    auto connection = server.NewConnection(db);
    connection->Open();
    EXPECT_EQ(connection->GetStoredProcNames(), (std::vector<std::string>{"o'p"}));
    EXPECT_EQ(connection->FirstColumn("SELECT " + connection->QuoteString("a'b\\c")),
              (std::vector<std::string>{"a'b\\c"}));
}

// The server drops a connection (idle timeout, restart, KILL): the next operation finds out by a
// ping and opens it again with the same settings, current database included.
TEST(MyConnection, EnsureAliveOpensAgainAConnectionTheServerDropped) {
    const auto& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    auto connection = server.NewConnection(db);
    connection->Open();
    // The server-side session id lets a separate client kill exactly this session.
    const std::string first = connection->FirstColumn("SELECT CONNECTION_ID()").at(0);
    server.Client("KILL " + first + ";");
    // After KILL the old session is unusable, so a plain query fails before EnsureAlive runs.
    EXPECT_THROW(connection->FirstColumn("SELECT 1"), DatabaseError) << "the dropped session is gone";
    connection->EnsureAlive();
    // A different session id proves that a new session was opened, and the next check proves that
    // the same database was selected again.
    EXPECT_NE(connection->FirstColumn("SELECT CONNECTION_ID()").at(0), first);
    EXPECT_EQ(connection->FirstColumn("SELECT DATABASE()"), std::vector<std::string>{db});

    // A dump holds the connection the same way: Hold checks it first.
    server.Client("KILL " + connection->FirstColumn("SELECT CONNECTION_ID()").at(0) + ";");
    // Hold must detect the killed session and reopen it before returning, otherwise the query
    // below would throw.
    connection->Hold();
    EXPECT_EQ(connection->FirstColumn("SELECT 7"), std::vector<std::string>{"7"});
    connection->Release();
}

} // namespace
} // namespace kesto
