// Restore on several connections: the same database as on one, failures once each in file
// order with their lines, and the session settings of the script on every connection.

#include "dump/ParallelRestore.h"

#include "dump/DumpRestore.h"
#include "dump/MyDump.h"
#include "platform/Stream.h"
#include "tests/dump/RestoreTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

namespace kesto::test {
namespace {

struct ParallelRun {
    std::vector<std::string> failures; // "line: message"
    std::vector<int> progress;
    int64_t failed = 0;
    int64_t oneConnectionFrom = 0;
};

ParallelRun RestoreOnConnections(const std::string& database, int connections, const std::string& path,
                                 const std::string& script = "") {
    TestServer::Get().FreshDatabase(database);
    auto connection = TestServer::Get().NewConnection(database);
    connection->Open();
    TParallelRestore restore(connection.get(), connections);
    ParallelRun run;
    restore.OnProgress = [&run](int percent) { run.progress.push_back(percent); };
    restore.OnError = [&run, &restore](TMyScript&, const std::exception& e, std::string,
                                       TErrorAction& action) {
        run.failures.push_back(std::to_string(restore.FailedStatementLine()) + ": " + e.what());
        action = eaContinue;
    };
    if (path.empty()) {
        TMemoryStream stream(script);
        restore.Run(stream);
    } else {
        restore.RunFile(path);
    }
    run.failed = restore.FailedStatements();
    run.oneConnectionFrom = restore.OneConnectionFromLine();
    return run;
}

// Rows enough that the sections of different tables are restored side by side.
constexpr const char* kLargerTables = R"SQL(
CREATE TABLE big_a (id INT PRIMARY KEY, s VARCHAR(200));
INSERT INTO big_a SELECT seq, REPEAT(CHAR(65 + seq % 26), seq % 200) FROM seq_1_to_40000;
CREATE TABLE big_b (id INT PRIMARY KEY, n BIGINT, b BLOB) ENGINE=MyISAM;
INSERT INTO big_b SELECT seq, seq * 7919, RANDOM_BYTES(seq % 64) FROM seq_1_to_40000;
)SQL";

std::string Checksums(const std::string& database) {
    std::string sums = TestServer::Get().Client("CHECKSUM TABLE big_a, big_b, kinds, many", database, "-N");
    for (size_t at; (at = sums.find(database + ".")) != std::string::npos;)
        sums.erase(at, database.size() + 1);
    return sums;
}

// The values of a column, in order, NULL shown as x: a part of the answer of RowsQuery.
std::string ListOf(const std::string& table, const std::string& column, const std::string& order = "") {
    return "IFNULL((SELECT GROUP_CONCAT(IFNULL(" + column + ", 'x') ORDER BY " +
           (order.empty() ? column : order) + ") FROM " + table + "), '')";
}

// "first|second": what two tables hold.
std::string RowsQuery(const std::string& first, const std::string& second) {
    return "SELECT CONCAT(" + first + ", '|', " + second + ")";
}

struct SessionCase {
    std::string script;
    std::string rows; // the answer of the query after the script
};

// Each script restored on two connections leaves what one session would: nothing fails and the
// query answers the rows. pinned: whether the script has to go on on one connection.
void ExpectAsOnOneSession(const std::string& database, const std::vector<SessionCase>& cases,
                          const std::string& query, bool pinned) {
    for (const auto& c : cases) {
        const ParallelRun run = RestoreOnConnections(database, 2, "", c.script);
        EXPECT_EQ(run.failures, std::vector<std::string>{}) << c.script;
        EXPECT_EQ(run.oneConnectionFrom > 0, pinned) << c.script;
        EXPECT_EQ(TestServer::Get().Client(query, database, "-N"), c.rows + "\n") << c.script;
    }
}

TEST(ParallelRestore, GivesTheDatabaseOfTheOneConnectionRestore) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("parallel_source");
    server.Client(kSampleDatabase, source);
    server.Client(kLargerTables, source);

    const std::string ours = ScratchPath("parallel_kesto.sql");
    {
        auto connection = server.NewConnection(source);
        TMyDump dump;
        dump.SetConnection(connection.get());
        dump.SetObjects({doStoredProcs, doTables, doData, doViews, doTriggers});
        dump.DumpToFile(ours);
    }
    const std::string stock = ScratchPath("parallel_stock.sql");
    int code = 0;
    RunCommand("mariadb-dump " + server.ClientArgs() +
                   " --routines --triggers --events --net-buffer-length=16384 " + source + " > " + stock,
               code);
    ASSERT_EQ(code, 0);

    for (const std::string& path : {ours, stock}) {
        RestoreFixture one("parallel_one");
        one.restore->RunFile(path);
        ASSERT_EQ(one.restore->FailedStatements(), 0) << path << testing::PrintToString(one.errors);
        for (int connections : {2, 4}) {
            const ParallelRun run = RestoreOnConnections("parallel_many", connections, path);
            EXPECT_EQ(run.failed, 0) << path << testing::PrintToString(run.failures);
            EXPECT_EQ(run.oneConnectionFrom, 0) << path << ": a dump's tables go side by side to the end";
            EXPECT_EQ(FirstDifference(Snapshot("parallel_many"), Snapshot("parallel_one")), "")
                << path << " on " << connections;
            EXPECT_EQ(Checksums("parallel_many"), Checksums("parallel_one")) << path;
            ASSERT_FALSE(run.progress.empty());
            EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
            EXPECT_EQ(run.progress.back(), 100);
        }
    }
}

TEST(ParallelRestore, FailuresAreReportedOnceEachWithTheirLinesInFileOrder) {
    // Rows of two tables (on two connections) interleaved, a failing row statement of each, a
    // session statement that fails on every connection, and a failing statement that runs alone.
    const std::string script = "CREATE TABLE a (n INT PRIMARY KEY);\n"     // 1
                               "CREATE TABLE b (n INT PRIMARY KEY);\n"     // 2
                               "INSERT INTO a VALUES (1),(2);\n"           // 3
                               "INSERT INTO b VALUES (1);\n"               // 4
                               "INSERT INTO b VALUES (1);\n"               // 5 duplicate
                               "INSERT INTO a VALUES (3);\n"               // 6
                               "SET @@session.no_such_setting = 1;\n"      // 7 fails everywhere
                               "INSERT INTO a VALUES (2);\n"               // 8 duplicate
                               "INSERT INTO b VALUES (2);\n"               // 9
                               "CREATE VIEW v AS SELECT * FROM missing;\n" // 10 alone
                               "INSERT INTO b VALUES ('x');\n"             // 11 not a number
                               "INSERT INTO a VALUES (4);\n";              // 12
    // From a file the connections read their row statements back themselves; from a stream they
    // are handed the text.
    const std::string path = ScratchPath("parallel_failures.sql");
    WriteFileBytes(path, script);
    for (const auto& [connections, file] :
         {std::pair{2, path}, std::pair{3, path}, std::pair{2, std::string()}}) {
        const ParallelRun run = RestoreOnConnections("parallel_failures", connections, file, script);
        ASSERT_EQ(run.failures.size(), 5u) << connections << file << testing::PrintToString(run.failures);
        EXPECT_EQ(run.failed, 5);
        const char* lines[] = {"5: ", "7: ", "8: ", "10: ", "11: "};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(run.failures[i].rfind(lines[i], 0), 0u) << run.failures[i];
        EXPECT_NE(run.failures[0].find("Duplicate entry '1'"), std::string::npos) << run.failures[0];
        const auto& server = TestServer::Get();
        EXPECT_EQ(server.Client("SELECT GROUP_CONCAT(n ORDER BY n) FROM a", "parallel_failures", "-N"),
                  "1,2,3,4\n");
        EXPECT_EQ(server.Client("SELECT GROUP_CONCAT(n ORDER BY n) FROM b", "parallel_failures", "-N"),
                  "1,2\n");
    }
}

TEST(ParallelRestore, SessionSettingsOfTheScriptHoldOnEveryConnection) {
    // Each table's rows go to a connection of their own; every one of them must run under the
    // script's settings: character set, foreign key checks, SQL mode, user variables.
    std::string script =
        "/*!40101 SET NAMES latin1 */;\n"
        "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
        "SET @tag = 'tagged';\n"
        "CREATE TABLE parent (id INT PRIMARY KEY) ENGINE=InnoDB;\n";
    for (const char* table : {"c1", "c2", "c3"}) {
        const std::string t(table);
        script += "CREATE TABLE " + t +
                  " (id INT AUTO_INCREMENT PRIMARY KEY, p INT, s VARCHAR(10) CHARACTER SET utf8mb4, tag "
                  "VARCHAR(10),"
                  " FOREIGN KEY (p) REFERENCES parent (id)) ENGINE=InnoDB;\n";
    }
    for (const char* table : {"c1", "c2", "c3"})
        script += std::string("INSERT INTO ") + table + " VALUES (0, 42, '\xC3\xA9', @tag);\n";
    script += "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
              "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n";

    const ParallelRun run = RestoreOnConnections("parallel_session", 3, "", script);
    EXPECT_EQ(run.failed, 0) << testing::PrintToString(run.failures);
    for (const char* table : {"c1", "c2", "c3"}) {
        // latin1 reads the two bytes of é as two characters; the zero id stays zero; the child
        // row is stored without its parent.
        EXPECT_EQ(TestServer::Get().Client(std::string("SELECT id, p, CHAR_LENGTH(s), tag FROM ") + table,
                                           "parallel_session", "-N"),
                  "0\t42\t2\ttagged\n")
            << table;
    }
}

// The splitter reads strings as the connections' SQL mode says: under NO_BACKSLASH_ESCAPES a
// backslash before the closing quote is a plain character.
TEST(ParallelRestore, StringsFollowTheSessionsBackslashMode) {
    const std::string script = "CREATE TABLE t (s VARCHAR(10));\r\n"
                               "CREATE TABLE u (s VARCHAR(10));\r\n"
                               "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\r\n"
                               "INSERT INTO t VALUES ('a\\');\r\n"
                               "INSERT INTO missing VALUES (1);\r\n"
                               "INSERT INTO u VALUES ('b\\'), ('c''\\');\r\n"
                               "SET sql_mode = '';\r\n"
                               "INSERT INTO u VALUES ('d\\'');\r\n";
    const ParallelRun run = RestoreOnConnections("parallel_backslash_mode", 2, "", script);
    // Read with escapes, the first string would run on and carry the next statement with it.
    ASSERT_EQ(run.failures.size(), 1u) << testing::PrintToString(run.failures);
    EXPECT_EQ(run.failures[0].rfind("5: ", 0), 0u) << run.failures[0];
    EXPECT_EQ(TestServer::Get().Client(
                  "SELECT GROUP_CONCAT(s ORDER BY s SEPARATOR '|') FROM (SELECT s FROM t UNION "
                  "ALL SELECT s FROM u) x",
                  "parallel_backslash_mode", "-N"),
              "a\\\\|b\\\\|c'\\\\|d'\n");
}

// A session that holds table locks is the only one that may touch the tables locked, so every
// statement of a LOCK TABLES region must run where the lock is: elsewhere it would wait for the
// lock as long as the server lets it (here 3 s; a year by default). Table a belongs to the first
// connection, the others to the second.
TEST(ParallelRestore, StatementsUnderTableLocksRunWhereTheLockIs) {
    struct LockCase {
        const char* name;
        std::string script;
        std::string rows;    // of table b (or `b``q`), then of table a
        const char* failure; // in the one failure's message; nullptr: none fails
    };
    const std::string tables = "SET SESSION lock_wait_timeout = 3;\n"
                               "CREATE TABLE a (n INT);\nCREATE TABLE b (n INT);\n";
    const std::vector<LockCase> cases = {
        {"a name with a backquote",
         "SET SESSION lock_wait_timeout = 3;\nCREATE TABLE a (n INT);\nCREATE TABLE `b``q` (n INT);\n"
         "LOCK TABLES `b``q` WRITE;\nINSERT INTO `b``q` VALUES (1),(2);\nUNLOCK TABLES;\n",
         "1,2|", nullptr},
        {"a statement that runs alone",
         tables +
             "LOCK TABLES b WRITE;\nINSERT INTO b VALUES (1);\nUPDATE b SET n = n + 10;\nUNLOCK TABLES;\n",
         "11|", nullptr},
        {"several tables locked",
         tables + "LOCK TABLES a WRITE, b WRITE;\nINSERT INTO b VALUES (2);\nINSERT INTO a VALUES (1);\n"
                  "UNLOCK TABLES;\nINSERT INTO b VALUES (3);\n",
         "2,3|1", nullptr},
        {"a table flushed with a read lock",
         tables + "INSERT INTO b VALUES (1);\nFLUSH TABLES b WITH READ LOCK;\nINSERT INTO b VALUES (2);\n"
                  "UNLOCK TABLES;\nINSERT INTO b VALUES (3);\n",
         "1,3|", "READ lock"},
        {"a second LOCK TABLES releases the first",
         tables + "LOCK TABLES a WRITE;\nINSERT INTO a VALUES (1);\nLOCK TABLES b WRITE;\nINSERT INTO b "
                  "VALUES (1);\n"
                  "UPDATE a SET n = 5;\nUNLOCK TABLES;\nUPDATE a SET n = n + 1;\n",
         "1|2", "was not locked"},
    };
    for (const auto& c : cases) {
        const ParallelRun run = RestoreOnConnections("parallel_locks", 2, "", c.script);
        EXPECT_EQ(run.failures.size(), c.failure ? 1u : 0u) << c.name << testing::PrintToString(run.failures);
        if (c.failure && !run.failures.empty()) {
            EXPECT_NE(run.failures[0].find(c.failure), std::string::npos) << c.name << run.failures[0];
        }
        const std::string b = c.script.find("`b``q`") != std::string::npos ? "`b``q`" : "b";
        EXPECT_EQ(
            TestServer::Get().Client(RowsQuery(ListOf(b, "n"), ListOf("a", "n")), "parallel_locks", "-N"),
            c.rows + "\n")
            << c.name;
    }
}

// A transaction the script opens itself holds its rows and their locks until it ends: spread
// over connections, its statements would not see each other's rows and would wait for each
// other's locks (here 3 s; 50 by default) until a commit that comes after them.
TEST(ParallelRestore, TransactionsOfTheScriptRunOnOneConnection) {
    const std::string tables = "SET SESSION innodb_lock_wait_timeout = 3;\n"
                               "CREATE TABLE a (n INT PRIMARY KEY) ENGINE=InnoDB;\n"
                               "CREATE TABLE b (n INT, FOREIGN KEY (n) REFERENCES a (n)) ENGINE=InnoDB;\n";
    const std::vector<SessionCase> cases = {
        // script, then the rows of b and of a
        {tables + "START TRANSACTION;\nINSERT INTO a VALUES (1), (2);\nINSERT INTO b VALUES (1), (2);\n"
                  "UPDATE a SET n = n WHERE n = 1;\nCOMMIT;\nINSERT INTO b VALUES (1);\n",
         "1,1,2|1,2"},
        {tables + "SET autocommit = 0;\nINSERT INTO a VALUES (1);\nINSERT INTO b VALUES (1);\n"
                  "UPDATE b SET n = NULL;\nCOMMIT;\nINSERT INTO a VALUES (2);\nSET autocommit = 1;\n"
                  "INSERT INTO b VALUES (2);\n",
         "x,2|1,2"},
        {tables + "BEGIN;\nINSERT INTO a VALUES (5);\nINSERT INTO b VALUES (5);\nROLLBACK;\n"
                  "INSERT INTO a VALUES (6);\nINSERT INTO b VALUES (6);\n",
         "6|6"},
    };
    ExpectAsOnOneSession("parallel_transactions", cases, RowsQuery(ListOf("b", "n"), ListOf("a", "n")),
                         false);
}

// A temporary table lives in the session that made it. Table a belongs to the first connection,
// so the temporary table would otherwise belong to the second.
TEST(ParallelRestore, TemporaryTablesStayWithTheConnectionThatMadeThem) {
    const std::string head = "SET SESSION lock_wait_timeout = 3;\nCREATE TABLE a (n INT);\n"
                             "CREATE TABLE b (n INT) SELECT 1 AS n LIMIT 0;\n";
    const std::vector<SessionCase> cases = {
        // script, then the rows of b
        {head + "CREATE TEMPORARY TABLE staging (n INT);\nINSERT INTO staging VALUES (1), (2);\n"
                "INSERT INTO a VALUES (7);\nINSERT INTO b SELECT n FROM staging;\nDROP TEMPORARY TABLE "
                "staging;\n",
         "1,2"},
        {head + "CREATE TEMPORARY TABLE IF NOT EXISTS staging (n INT);\nINSERT INTO staging VALUES (3);\n"
                "LOCK TABLES b WRITE;\nINSERT INTO b SELECT n FROM staging;\nUNLOCK TABLES;\nINSERT INTO b "
                "VALUES (4);\n",
         "3,4"},
        {head + "START TRANSACTION;\nCREATE TEMPORARY TABLE staging (n INT);\nCOMMIT;\n"
                "INSERT INTO staging VALUES (5);\nINSERT INTO b SELECT n FROM staging;\n",
         "5"},
    };
    ExpectAsOnOneSession("parallel_temporary", cases, "SELECT " + ListOf("b", "n"), true);
}

// A script that carries values from one statement to the next in its session (LAST_INSERT_ID(),
// user variables set from queries) gives them only where the statements before ran. Table orders
// belongs to the first connection, users to the second.
TEST(ParallelRestore, StatementsThatReadTheSessionRunWhereTheStatementsBeforeRan) {
    const std::string tables = "CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, user_id INT);\n"
                               "CREATE TABLE users (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20));\n";
    const std::vector<SessionCase> cases = {
        // script, then the user ids of the orders and the names of the users
        {tables + "INSERT INTO users (name) VALUES ('ada');\nINSERT INTO users (name) VALUES ('grace');\n"
                  "INSERT INTO orders (user_id) VALUES (LAST_INSERT_ID());\n"
                  "INSERT INTO users (name) VALUES ('bob');\nSET @bob = LAST_INSERT_ID();\n"
                  "INSERT INTO orders (user_id) VALUES (@bob);\n",
         "2,3|ada,grace,bob"},
        {tables + "INSERT INTO orders (user_id) VALUES (1), (2);\nSELECT MAX(id) INTO @last FROM orders;\n"
                  "INSERT INTO users (name) VALUES (@last);\n",
         "1,2|2"},
        {tables +
             "INSERT INTO orders (user_id) VALUES (5), (6), (7);\nSET @n = (SELECT COUNT(*) FROM orders);\n"
             "INSERT INTO users (name) VALUES (@n);\n",
         "5,6,7|3"},
    };
    ExpectAsOnOneSession("parallel_session_state", cases,
                         RowsQuery(ListOf("orders", "user_id", "id"), ListOf("users", "name", "id")), true);
}

// Under foreign key checks a child row needs its parent row before it. The filler keeps the
// first connection busy while the parents would go to the second, which sends them only once it
// has nothing more to do.
TEST(ParallelRestore, RowsUnderForeignKeyChecksKeepTheirOrderAcrossTables) {
    std::string pairs = "CREATE TABLE filler (n INT, s VARCHAR(200));\n"
                        "CREATE TABLE users (id INT PRIMARY KEY) ENGINE=InnoDB;\n"
                        "CREATE TABLE orders (id INT PRIMARY KEY, user_id INT,"
                        " FOREIGN KEY (user_id) REFERENCES users (id)) ENGINE=InnoDB;\n";
    for (int i = 0; i < 2000; ++i)
        pairs += "INSERT INTO filler VALUES (" + std::to_string(i) + ", REPEAT('x', 150));\n";
    for (int i = 1; i <= 100; ++i) {
        pairs += "INSERT INTO users VALUES (" + std::to_string(i) + ");\n";
        pairs += "INSERT INTO orders VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ");\n";
    }
    // With the checks off the rows go side by side again; on again, they are checked again.
    const std::string offAndOn = pairs +
                                 "SET FOREIGN_KEY_CHECKS = 0;\nINSERT INTO orders VALUES (101, 500);\n"
                                 "INSERT INTO users VALUES (500);\nSET FOREIGN_KEY_CHECKS = 1;\n"
                                 "INSERT INTO orders VALUES (102, 501);\n";
    for (const auto& [script, failedLine, orders] :
         {std::tuple{pairs, "", "100\t100\n"}, std::tuple{offAndOn, "2208: ", "101\t101\n"}}) {
        const std::string path = ScratchPath("parallel_foreign_keys.sql");
        WriteFileBytes(path, script);
        for (const std::string& file : {path, std::string()}) {
            const ParallelRun run = RestoreOnConnections("parallel_foreign_keys", 2, file, script);
            ASSERT_EQ(run.failures.size(), *failedLine ? 1u : 0u)
                << file << testing::PrintToString(run.failures);
            if (*failedLine) {
                EXPECT_NE(run.failures[0].find("a foreign key constraint fails"), std::string::npos)
                    << run.failures[0];
                EXPECT_EQ(run.failures[0].rfind(failedLine, 0), 0u) << run.failures[0];
            }
            EXPECT_EQ(TestServer::Get().Client("SELECT COUNT(*), MAX(id) FROM orders",
                                               "parallel_foreign_keys", "-N"),
                      orders)
                << file;
        }
    }
}

} // namespace
} // namespace kesto::test
