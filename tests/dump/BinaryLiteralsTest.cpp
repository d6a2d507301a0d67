// Row statements sent under the binary character set: only where the server reads the same rows,
// and the restore then gives the database of the script's own settings, as the stock client does.

#include "dump/BinaryLiterals.h"

#include "dump/ParallelRestore.h"
#include "platform/Stream.h"
#include "script/ScriptSplitter.h"
#include "tests/dump/RestoreTestSupport.h"
#include "tests/support/DatabaseDescription.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// The suits cases run in this database. The qualified case writes the name literally in its
// statement, so the two must stay the same.
constexpr const char* kSuitsDatabase = "binary_suits";

// Holds one table for each reason the server could read a row differently under the binary set: a
// latin1 column, INET6, UUID, POINT, a trigger that records the client character set, a generated
// column, a view, and a utf8mb3 table. A table whose name contains a quote checks the name
// handling.
constexpr const char* kTables = R"SQL(
CREATE TABLE plain (id INT, ti TINYINT, bi BIGINT UNSIGNED, dc DECIMAL(20,4), fl FLOAT, db DOUBLE, bt BIT(8),
  d DATE, dt DATETIME(6), ts TIMESTAMP NULL, tm TIME, yr YEAR, c CHAR(3), vc VARCHAR(20), tx TEXT,
  lt LONGTEXT COLLATE utf8mb4_bin, en ENUM('a','b'), st SET('x','y'), js JSON, vb VARBINARY(8), bn BINARY(2),
  bl BLOB, lb LONGBLOB) DEFAULT CHARSET=utf8mb4;
CREATE TABLE latin (id INT, city VARCHAR(20) CHARACTER SET latin1) DEFAULT CHARSET=utf8mb4;
CREATE TABLE addresses (id INT, a INET6);
CREATE TABLE ids (id INT, u UUID);
CREATE TABLE points (id INT, p POINT);
CREATE TABLE triggered (id INT, cs VARCHAR(20));
CREATE TRIGGER triggered_bi BEFORE INSERT ON triggered FOR EACH ROW SET NEW.cs = @@character_set_client;
CREATE TABLE generated (id INT, g INT AS (id + 1)) DEFAULT CHARSET=utf8mb4;
CREATE VIEW plain_view AS SELECT id, vc FROM plain;
CREATE TABLE mb3 (id INT, vc VARCHAR(20)) DEFAULT CHARSET=utf8mb3;
CREATE TABLE `pl'ain` (id INT, vc VARCHAR(20)) DEFAULT CHARSET=utf8mb4;
)SQL";

// session is run on a new connection before Suits is asked about statement; suits is the answer
// expected.
struct SuitsCase {
    const char* name;
    const char* session; // statements separated by ";"
    const char* statement;
    bool suits;
};

// One test for all cases: they share the tables, made once.
TEST(BinaryLiterals, SuitOnlyWhereTheServerReadsTheSameRows) {
    // In the temporary-table case, a temporary table with the base table's name hides that table
    // on its connection. The answer must then follow its latin1 column, not the utf8mb4 base
    // table.
    const SuitsCase cases[] = {
        {"utf8mb4_table", "SET NAMES utf8mb4", "INSERT INTO plain (id, vc) VALUES (1, 'x')", true},
        {"qualified", "SET NAMES utf8mb4", "INSERT INTO `binary_suits`.`plain` (id) VALUES (1)", true},
        {"other_collation", "SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci",
         "INSERT INTO plain (id) VALUES (1)", true},
        {"utf8mb3_table", "SET NAMES utf8mb3", "INSERT INTO mb3 VALUES (1, 'x')", true},
        {"expression", "SET NAMES utf8mb4", "INSERT INTO plain (id) VALUES (1 + 1)", false},
        {"latin1_column", "SET NAMES utf8mb4", "INSERT INTO latin VALUES (1, 'x')", false},
        {"latin1_session", "SET NAMES latin1", "INSERT INTO plain (id) VALUES (1)", false},
        {"utf8mb3_session_utf8mb4_table", "SET NAMES utf8mb3", "INSERT INTO plain (id) VALUES (1)", false},
        {"connection_differs", "SET character_set_client = utf8mb4, character_set_connection = latin1",
         "INSERT INTO plain (id) VALUES (1)", false},
        {"inet6", "SET NAMES utf8mb4", "INSERT INTO addresses VALUES (1, '::1')", false},
        {"uuid", "SET NAMES utf8mb4", "INSERT INTO ids VALUES (1, '123e4567-e89b-12d3-a456-426614174000')",
         false},
        {"geometry", "SET NAMES utf8mb4", "INSERT INTO points (id) VALUES (1)", false},
        {"trigger", "SET NAMES utf8mb4", "INSERT INTO triggered (id) VALUES (1)", false},
        {"generated_column", "SET NAMES utf8mb4", "INSERT INTO generated (id) VALUES (1)", false},
        {"view", "SET NAMES utf8mb4", "INSERT INTO plain_view VALUES (1, 'x')", false},
        {"temporary_table_over_a_base_table",
         "SET NAMES utf8mb4; CREATE TEMPORARY TABLE plain (id INT, vc VARCHAR(20) CHARACTER SET latin1)",
         "INSERT INTO plain (id, vc) VALUES (1, 'x')", false},
        {"temporary_table",
         "SET NAMES utf8mb4; CREATE TEMPORARY TABLE scratch (id INT) DEFAULT CHARSET=utf8mb4",
         "INSERT INTO scratch VALUES (1)", false},
        {"missing_table", "SET NAMES utf8mb4", "INSERT INTO nowhere VALUES (1)", false},
        {"quote_in_name", "SET NAMES utf8mb4", "INSERT INTO `pl'ain` VALUES (1, 'x')", true},
    };
    // The tables are made once, before the loop. The temporary tables of two cases exist only on
    // their own connections, and each case opens a new one.
    TestServer::Get().FreshDatabase(kSuitsDatabase);
    TestServer::Get().Client(kTables, kSuitsDatabase);
    for (const SuitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = TestServer::Get().NewConnection(kSuitsDatabase);
        connection->Open();
        // Splits session at each ';' and runs the pieces in order. min with size takes the rest of
        // the text when no ';' remains, and from moves past the separator. For example, "SET NAMES
        // utf8mb4; CREATE TEMPORARY TABLE ..." runs two statements, the second one with a leading
        // space.
        for (size_t from = 0; from < std::string_view(c.session).size();) {
            const std::string_view rest = std::string_view(c.session).substr(from);
            const size_t end = std::min(rest.find(';'), rest.size());
            connection->ExecuteDirect(rest.substr(0, end));
            from += end + 1;
        }
        TBinaryLiterals literals(*connection);
        TScriptStatement statement;
        statement.Kind = TStatementKind::Rows;
        statement.Text = c.statement;
        // settled counts the calls of the callback handed to Suits.
        int settled = 0;
        EXPECT_EQ(literals.Suits(statement, [&settled] { ++settled; }), c.suits);
        EXPECT_GT(settled, 0) << "the server is asked only once nothing is in flight";
    }
}

// Raw bytes a BLOB keeps: NUL, quote, backslash, and sequences that are no UTF-8.
const std::string kRawBytes = std::string("'\\0\\'\\\\") + "\x80\xff\xc3\x28\xe2\x82" + "a\\Z'";

// Mixes utf8mb4 text, raw BLOB bytes, a latin1 table, INET6 and UUID tables, and X'' and 0x blob
// literals. Inserts into different tables alternate, so the runs of rows stay short. The last
// statement stores the session's character set and collation in a table so they can be read back
// afterwards.
std::string Script() {
    return std::string(R"SQL(/*!40101 SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci */;
CREATE TABLE u (id INT PRIMARY KEY, vc VARCHAR(20), tx TEXT, bl BLOB, en ENUM('a','€'), st SET('x','Ö'),
  js JSON, bt BIT(8), dc DECIMAL(10,2), dt DATETIME(3), ch CHAR(3)) DEFAULT CHARSET=utf8mb4;
CREATE TABLE latin (id INT PRIMARY KEY, city VARCHAR(20)) CHARACTER SET latin1;
CREATE TABLE addresses (id INT PRIMARY KEY, a INET6, note VARCHAR(10));
CREATE TABLE ids (id INT PRIMARY KEY, u UUID, note VARCHAR(10));
INSERT INTO u VALUES (1, '中文 🙂', 'line\nnext\tend', )SQL") +
           kRawBytes + R"SQL(, '€', 'ö,x', '{"k": "两"}', b'101', '12.5', '2024-02-29 12:00:00.123', 'éé€'),
  (2, '', '', '', 'a', '', '[]', 0, -1, '0000-00-00 00:00:00', 'a  ');
INSERT INTO latin VALUES (1, 'Köln');
INSERT INTO u (id, vc) VALUES (3, 'Ærø');
INSERT INTO latin VALUES (2, 'Zürich');
INSERT INTO addresses VALUES (1, '::1', 'né');
INSERT INTO ids VALUES (1, '123e4567-e89b-12d3-a456-426614174000', 'né');
INSERT INTO u (id, bl) VALUES (4, X'00FF'), (5, 0x5C27);
CREATE TABLE seen AS SELECT @@character_set_client AS client, @@collation_connection AS collation;
)SQL";
}

// A failing row statement sent under the binary character set is reported as the script wrote
// it: the server quotes its literals as escaped bytes, which come back as the UTF-8 they are.
TEST(BinaryLiterals, FailuresShowTheLiteralsAsTheScriptWroteThem) {
    // Each pair is a server message and the text ReadableMessage must return. Escapes that form a
    // complete UTF-8 sequence become those bytes again. A lone \xFF, a cut-off \xE4\xB8, \x41 and
    // a bare \x are left as written.
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"Incorrect integer value: '\\xE4\\xB8\\xAD\\xE6\\x96\\x87' for column `d`.`t`.`n` at row 1",
         "Incorrect integer value: '\xE4\xB8\xAD\xE6\x96\x87' for column `d`.`t`.`n` at row 1"},
        {"'\\xC3\\xA9' and '\\xFF' and '\\xE4\\xB8'", "'\xC3\xA9' and '\\xFF' and '\\xE4\\xB8'"},
        {"a\\x41b \\x", "a\\x41b \\x"},
    };
    for (const auto& [message, readable] : messages)
        EXPECT_EQ(TBinaryLiterals::ReadableMessage(message), readable) << message;

    RestoreFixture f("binary_literal_failure");
    // Strict mode turns the bad integer into an error rather than a warning. The first INSERT
    // still succeeds, so exactly one error is expected and that row stays.
    f.Restore("SET NAMES utf8mb4;\nSET sql_mode = 'STRICT_ALL_TABLES';\n"
              "CREATE TABLE t (n INT, s VARCHAR(10)) DEFAULT CHARSET=utf8mb4;\n"
              "INSERT INTO t VALUES (1, '\xE8\xA1\x8C');\nINSERT INTO t VALUES ('\xE4\xB8\xAD', 'x');\n");
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("Incorrect integer value: '\xE4\xB8\xAD'"), std::string::npos) << f.errors[0];
    EXPECT_EQ(f.Query("SELECT s FROM t"), "\xE8\xA1\x8C");
}

TEST(BinaryLiterals, RestoreGivesTheDatabaseOfTheScriptsOwnSettings) {
    const std::string script = Script();
    const std::string path = testing::TempDir() + "binary_literals.sql";
    std::ofstream(path, std::ios::binary) << script;

    TestServer::Get().FreshDatabase("binary_stock");
    int code = 0;
    // The stock client's restore is the reference database that the other three restores must
    // match.
    const std::string out =
        RunCommand("mariadb " + TestServer::Get().ClientArgs() + " binary_stock < " + path + " 2>&1", code);
    ASSERT_EQ(code, 0) << out;

    RestoreFixture binary("binary_on"); // lets every run of rows switch, however short
    binary.Restore(script);
    EXPECT_TRUE(binary.errors.empty()) << binary.errors.front();
    EXPECT_EQ(binary.Query("SELECT @@character_set_client"), "utf8mb4")
        << "the session is the script's again";

    // With BinaryLiterals off, the rows go to the server as the script wrote them.
    RestoreFixture asWritten("binary_off");
    asWritten.restore->BinaryLiterals = false;
    asWritten.Restore(script);

    TestServer::Get().FreshDatabase("binary_parallel");
    auto connection = TestServer::Get().NewConnection("binary_parallel");
    connection->Open();
    // Restores the same file by its path with two connections, and no statement may fail.
    TParallelRestore parallel(connection.get(), 2);
    parallel.RunFile(path);
    EXPECT_EQ(parallel.FailedStatements(), 0);

    // FirstDifference returns an empty string when the two descriptions agree.
    const std::string expected = DescribeDatabase("binary_stock", "");
    for (const char* database : {"binary_on", "binary_off", "binary_parallel"})
        EXPECT_EQ(FirstDifference(DescribeDatabase(database, ""), expected), "") << database;
    // seen was created by the script's last statement, so it shows the session was back on the
    // script's SET NAMES at that point, collation included.
    EXPECT_EQ(binary.Query("SELECT CONCAT(client, ' ', collation) FROM seen"), "utf8mb4 utf8mb4_unicode_ci");
    // The latin1 city is compared as hex against fixed bytes, so a wrong conversion on its way
    // into the latin1 column shows up.
    EXPECT_EQ(binary.Query("SELECT HEX(city) FROM latin WHERE id = 1"), "4BF66C6E");
    // The BLOB's raw bytes must equal the bytes the stock client stored.
    EXPECT_EQ(binary.Query("SELECT HEX(bl) FROM u WHERE id = 1"),
              binary.Query("SELECT HEX(bl) FROM binary_stock.u WHERE id = 1"));
}

} // namespace
} // namespace kesto::test
