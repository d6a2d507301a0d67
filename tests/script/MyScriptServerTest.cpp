// The script engine against the live server: what a script does to a database.

#include "platform/ExceptionHandler.h"
#include "platform/mysql/MyConnection.h"
#include "script/MyScript.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kesto {
namespace {

using test::TestServer;

// Runs every statement of the text; returns the messages of the errors that were shown.
std::vector<std::string> RunScript(TMyConnection& connection, std::string text) {
    // Collects the text of each exception that reaches the application-wide handler while the
    // script runs, so the caller learns which statements failed while the run goes on to the end.
    std::vector<std::string> shown;
    // The lambda captures shown by reference, so the previous handler must be put back before this
    // function returns and the vector goes away.
    auto previous = SetExceptionHandler([&](const std::exception& e) { shown.push_back(e.what()); });
    TMyScript script;
    script.SetConnection(&connection);
    script.SetText(std::move(text));
    // ExecuteNextStatement returns false once the text is used up; the empty body only drives the
    // script to its end.
    while (script.ExecuteNextStatement()) {
    }
    SetExceptionHandler(previous);
    return shown;
}

// The text is shaped like a dump: CR LF line ends, both line-comment styles, versioned comments,
// semicolons, quotes and bare CR and LF inside values, a failing INSERT in the middle, a DELIMITER
// block whose bodies hold ";", and a last INSERT with no terminator.
TEST(MyScriptServer, DumpLikeScriptWithAFailingStatement) {
    const auto& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    const std::string script =
        "-- Kesto test script\r\n"
        "# another comment\r\n"
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE */;\r\n"
        "DROP TABLE IF EXISTS `t`;\r\n"
        "CREATE TABLE `t` (`id` INT PRIMARY KEY, `s` VARCHAR(40)) ENGINE=InnoDB;\r\n"
        "CREATE TABLE `log` (`n` INT);\r\n"
        "/*!40000 ALTER TABLE `t` DISABLE KEYS */;\r\n"
        "LOCK TABLES `t` WRITE;\r\n"
        "INSERT INTO `t` VALUES\r\n"
        "  (1,'a;b'),\r\n"
        "  (2,\"c;\\\"d\"),\r\n"
        "  (3,'AT&T'),(4,':x'),(5,'?'),(6,'line\nbreak\rend');\r\n"
        "UNLOCK TABLES;\r\n"
        "/*!40000 ALTER TABLE `t` ENABLE KEYS */;\r\n"
        "INSERT INTO `no_such_table` VALUES (1);\r\n"
        "DELIMITER $$\r\n"
        "DROP PROCEDURE IF EXISTS `p` $$\r\n"
        "CREATE PROCEDURE `p`() BEGIN INSERT INTO `log` VALUES (1); INSERT INTO `log` VALUES (2); END $$\r\n"
        "CREATE TRIGGER `t_bi` BEFORE INSERT ON `t` FOR EACH ROW BEGIN SET NEW.s = CONCAT(NEW.s, '!'); "
        "SET NEW.id = NEW.id + 100; END $$\r\n"
        "DELIMITER ;\r\n"
        "CALL `p`();\r\n"
        "INSERT INTO `t` VALUES (7, 'x');\r\n"
        "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n"
        "INSERT INTO `log` VALUES (3)\r\n";
    auto connection = server.NewConnection(db);
    const auto shown = RunScript(*connection, script);
    // Only the INSERT into the missing table may fail, and every statement after it must still
    // run, so exactly one message is expected.
    ASSERT_EQ(shown.size(), 1u);
    // HEX in the read-back below compares bytes, so the quotes, CR and LF inside the values are
    // checked exactly. Row 7 comes back as 107 with "!" appended because the trigger created in
    // the DELIMITER block adds 100 to the id and appends "!" to s. Rows 1 to 6 were inserted
    // before the trigger existed.
    EXPECT_NE(shown[0].find("no_such_table"), std::string::npos) << shown[0];

    // Read back through the stock client on its own session: what the script did is committed.
    EXPECT_EQ(server.Client("SELECT id, HEX(s) FROM t ORDER BY id", db), "1\t"
                                                                         "613B62\n"
                                                                         "2\t"
                                                                         "633B2264\n"
                                                                         "3\t"
                                                                         "41542654\n"
                                                                         "4\t"
                                                                         "3A78\n"
                                                                         "5\t"
                                                                         "3F\n"
                                                                         "6\t"
                                                                         "6C696E650A627265616B0D656E64\n"
                                                                         "107\t"
                                                                         "7821\n");
    // 1 and 2 come from CALL p, whose body holds two INSERTs. 3 comes from the final statement,
    // which has no terminator yet still runs.
    EXPECT_EQ(server.Client("SELECT n FROM log ORDER BY n", db), "1\n2\n3\n");
    // Both the procedure and the trigger must exist in the schema, showing that each statement
    // between the DELIMITER commands reached the server as one text.
    EXPECT_EQ(server.Client("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA='" +
                            db +
                            "' UNION ALL SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE "
                            "TRIGGER_SCHEMA='" +
                            db + "'"),
              "p\nt_bi\n");
}

TEST(MyScriptServer, MacroValuesReachTheServer) {
    const auto& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    // The table is made through the stock client so that the script only inserts into it.
    server.Client("CREATE TABLE m (a VARCHAR(20), b VARCHAR(20))", db);
    auto connection = server.NewConnection(db);
    TMyScript script;
    script.SetConnection(connection.get());
    script.SetText("INSERT INTO &tbl VALUES ('&tbl', 'AT&T');\n INSERT INTO m VALUES (5&3, '&x')");
    // MacroByName finds "tbl" here because setting the text collected the macro names. The value
    // must be set before the first statement runs.
    script.Macros().MacroByName("tbl").SetValue("m");
    while (script.ExecuteNextStatement()) {
    }
    // In the first row, &tbl outside quotes became m, while '&tbl' and 'AT&T' in quotes stayed as
    // written. In the second row, 5&3 reached the server as a bitwise AND: 101 & 011 = 001, so a
    // is 1, and '&x' stayed.
    EXPECT_EQ(server.Client("SELECT a, b FROM m", db), "&tbl\tAT&T\n1\t&x\n");
}

// A database with routines, triggers and a view, dumped by the stock tool, comes back the same
// when its dump is run through the script.
TEST(MyScriptServer, StockDumpRestoresTheSameDatabase) {
    const auto& server = TestServer::Get();
    // Two separate databases: the source is built through the stock client, and the target is
    // filled only by running the dump as a script.
    const std::string source = server.FreshDatabase("kesto_script_stock_source");
    const std::string target = server.FreshDatabase("kesto_script_stock_target");
    // The source holds values with semicolons, quotes, backslashes, "$$", binary bytes, fractional
    // seconds, CR and LF, plus a view, a procedure, a function and a trigger whose bodies contain
    // semicolons.
    server.Client(
        "CREATE TABLE t (id INT PRIMARY KEY AUTO_INCREMENT, s TEXT, b BLOB, d DATETIME(3));\n"
        "CREATE TABLE log (n INT);\n"
        "INSERT INTO t (s, b, d) VALUES ('a;b', 0x00FF3B27, '2024-01-02 03:04:05.678'),"
        " ('it''s \\\\ \"q\" ;; $$', NULL, NULL), (CONCAT('line', CHAR(10), 'next', CHAR(13)), '', NULL);\n"
        "CREATE VIEW v AS SELECT id, s FROM t WHERE id > 1;\n"
        "DELIMITER //\n"
        "CREATE PROCEDURE p(IN x INT)\nBEGIN\n  INSERT INTO log VALUES (x);\n  SELECT 'a;b';\nEND//\n"
        "CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC\nBEGIN\n  DECLARE y INT;\n  SET y = x + 1;\n"
        "  RETURN y;\nEND//\n"
        "CREATE TRIGGER t_bi BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n  SET NEW.s = CONCAT(NEW.s, ';');\n"
        "  INSERT INTO log VALUES (NEW.id);\nEND//\n"
        "DELIMITER ;\n",
        source);
    // The dump date and comments are left out so that dumps of equal databases give equal text.
    const std::string dumpArgs =
        server.ClientArgs() + " --routines --triggers --skip-dump-date --skip-comments ";
    int code = 0;
    const std::string dump = test::RunCommand("mariadb-dump " + dumpArgs + source, code);
    ASSERT_EQ(code, 0) << dump;
    // The dump must use the two-character terminator ";;" for its routines, so the script's
    // DELIMITER handling is exercised.
    ASSERT_NE(dump.find("DELIMITER ;;"), std::string::npos);

    auto connection = server.NewConnection(target);
    const auto shown = RunScript(*connection, dump);
    // Any error shown during the restore fails the check; the first message is printed with it.
    EXPECT_TRUE(shown.empty()) << shown.front();

    const std::string restored = test::RunCommand("mariadb-dump " + dumpArgs + target, code);
    ASSERT_EQ(code, 0) << restored;
    // A byte-equal second dump means the rows, routines, trigger and view all came back the same.
    EXPECT_EQ(restored, dump);
    // f returns its argument plus 1, so 41 gives 42, which shows the restored body runs as
    // written.
    EXPECT_EQ(server.Client("SELECT f(41)", target), "42\n");
}

} // namespace
} // namespace kesto
