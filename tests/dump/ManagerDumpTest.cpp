// The manager's generation: its script layout, its value forms, and a round trip through its
// own restore.

#include "dump/ManagerDump.h"

#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"
#include "tests/dump/RestoreTestSupport.h"
#include "tests/support/DatabaseDescription.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Splits only at CR LF, so a bare LF stays inside a line. Text after the last CR LF is dropped:
// "a\r\nb" gives {"a"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Each fixture recreates its database, runs the setup SQL through the client, and only then opens
// the connection that the dump uses. Because connection is declared before dump, it outlives dump.
struct ManagerFixture {
    explicit ManagerFixture(const std::string& database, const char* setup) {
        TestServer::Get().FreshDatabase(database);
        TestServer::Get().Client(setup, database);
        connection = TestServer::Get().NewConnection(database);
        dump.SetConnection(connection.get());
    }
    std::string Dump() {
        TMemoryStream stream;
        dump.DumpToStream(stream);
        return stream.Data();
    }
    std::unique_ptr<TMyConnection> connection;
    manager::TMyDump dump;
};

// This dump fails with a DatabaseError whose message ends with a period.
TEST(ManagerDump, WithoutConnectionFailsWithItsMessage) {
    manager::TMyDump dump;
    TMemoryStream stream;
    try {
        dump.DumpToStream(stream);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined.");
    }
}

TEST(ManagerDump, LayoutHasNoSettingBlockAndRoutinesWithoutDelimiter) {
    ManagerFixture f("manager_layout", "CREATE TABLE t (n INT); INSERT INTO t VALUES (1), (2);"
                                       "CREATE PROCEDURE p() SELECT 1;");
    f.dump.SetObjects({doStoredProcs, doTables, doData});
    const std::vector<std::string> lines = Lines(f.Dump());
    ASSERT_GT(lines.size(), 10u);
    // The header occupies indexes 0 to 6 and is followed by two blank lines. The first section
    // banner comes next, with no setting block in between.
    EXPECT_EQ(lines[0], "-- Dump engine version: 4.30.0.10");
    EXPECT_EQ(lines[6], "-- Database: manager_layout");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "-- ") << "the first section follows directly";
    for (const auto& line : lines) {
        // A routine's recorded settings and its DELIMITER block are checked below.
        if (line.starts_with("/*!50003 SET ") || line.starts_with("DELIMITER ")) continue;
        for (const char* banned : {"SET NAMES", "FOREIGN_KEY_CHECKS", "SQL_MODE", "BEGIN;", "COMMIT;"})
            EXPECT_EQ(line.find(banned), std::string::npos) << line;
    }
    // A routine's section runs: banner, "-- ", a blank line, DROP, the saved and set sql mode,
    // DELIMITER $$, the CREATE head, its body on its own line, $$, DELIMITER ;, the restored sql
    // mode, and two blank lines, up to ten lines past the DROP.
    const std::vector<std::string> expected{"-- StoredProc  p", "-- ", "", "DROP PROCEDURE IF EXISTS p;"};
    auto at = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 4), expected);
    EXPECT_TRUE((at + 4)->starts_with("/*!50003 SET @SAVED_SQL_MODE=@@SQL_MODE, ")) << *(at + 4);
    EXPECT_TRUE((at + 5)->starts_with("/*!50003 SET SQL_MODE='STRICT_TRANS_TABLES,")) << *(at + 5);
    EXPECT_EQ(*(at + 6), "DELIMITER $$");
    EXPECT_EQ(*(at + 7), "CREATE DEFINER=`root`@`localhost` PROCEDURE `p`()");
    EXPECT_EQ(*(at + 8), "SELECT 1;");
    EXPECT_EQ(*(at + 9), "$$");
    EXPECT_EQ(*(at + 10), "DELIMITER ;");
    EXPECT_TRUE((at + 11)->starts_with("/*!50003 SET SQL_MODE=@SAVED_SQL_MODE, ")) << *(at + 11);
    EXPECT_TRUE((at + 11)->ends_with(" */;")) << *(at + 11);
    EXPECT_EQ(*(at + 12), "");
    EXPECT_EQ(*(at + 13), "");
    // Table data still comes with its lock line and an INSERT header standing alone on its line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LOCK TABLES t WRITE;"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INSERT INTO t VALUES"), lines.end());
}

TEST(ManagerDump, ValuesTakeTheManagersForms) {
    ManagerFixture f("manager_values",
                     "CREATE TABLE t (b1 TINYINT(1), b2 TINYINT(2), d DATE, tm TIME, tl TIME, tn TIME(2), "
                     "dt DATETIME(3), z DATETIME, bl BLOB, dc DECIMAL(20,5), db DOUBLE);"
                     "INSERT INTO t VALUES (5, 5, '2001-02-03', '10:30:05', '25:00:01', '-00:00:01.5', "
                     "'0001-01-01 01:02:03.456', '0000-00-00 00:00:00', X'410A', 1.50000, 0.1);");
    f.dump.SetObjects({doData});
    f.dump.Options().GenerateHeader = false;
    // With the extended syntax off, the single row is written as one complete INSERT line, unlike
    // the standalone "INSERT INTO t VALUES" header seen in the layout test.
    f.dump.Options().UseExtSyntax = false;
    const std::vector<std::string> lines = Lines(f.Dump());
    auto at = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("INSERT"); });
    ASSERT_NE(at, lines.end());
    // The TINYINT values stay 5. The DATE gains a midnight time. TIME 10:30:05 becomes a datetime
    // on 1899-12-30, but 25:00:01 keeps its form. TIME(2) -00:00:01.5 becomes '-0:00:01.50'. The
    // zero DATETIME stays as it is. Blob X'410A' is written as 'A\n', and the numbers keep their
    // digits.
    EXPECT_EQ(*at, "INSERT INTO t VALUES (5, 5, '2001-02-03 00:00:00', '1899-12-30 10:30:05', '25:00:01', "
                   "'-0:00:01.50', '0001-01-01 01:02:03.456', '0000-00-00 00:00:00', 'A\\n', 1.50000, 0.1);");
}

TEST(ManagerDump, ViewKeepsItsStructureButNotItsRows) {
    ManagerFixture f("manager_view", "CREATE TABLE t (n INT); INSERT INTO t VALUES (1);"
                                     "CREATE VIEW v AS SELECT n FROM t;");
    f.dump.Options().GenerateHeader = false;
    const std::string text = f.Dump();
    // The view is written with a table-style DROP. Table t's row is dumped, but no row of v is.
    EXPECT_NE(text.find("DROP TABLE IF EXISTS v;"), std::string::npos);
    EXPECT_NE(text.find("INSERT INTO t VALUES"), std::string::npos);
    EXPECT_EQ(text.find("INSERT INTO v"), std::string::npos);
}

TEST(ManagerDump, RoundTripThroughItsOwnRestore) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("manager_rt_source");
    server.Client(kSampleDatabase, source);
    auto connection = server.NewConnection(source);
    manager::TMyDump dump;
    dump.SetConnection(connection.get());
    // Only tables and their rows are dumped, so only tables and rows are compared after the
    // restore.
    dump.SetObjects({doTables, doData});
    const std::string path = ScratchPath("manager_rt.sql");
    dump.DumpToFile(path);

    RestoreFixture target("manager_rt_target");
    manager::TMyDump restorer;
    restorer.SetConnection(target.connection.get());
    std::vector<int> percents;
    // The restore must report at least one progress percent.
    restorer.OnRestoreProgress = [&](manager::TMyDump&, int percent) { percents.push_back(percent); };
    std::vector<std::string> errors;
    // The handler collects messages of errors the restore reports instead of throwing. Resetting
    // it to nullptr afterwards keeps it from catching errors outside this test.
    SetExceptionHandler([&](const std::exception& e) { errors.emplace_back(e.what()); });
    restorer.RestoreFromDumpFile(path);
    SetExceptionHandler(nullptr);
    EXPECT_EQ(restorer.RestoreFailures(), 0) << testing::PrintToString(errors);
    EXPECT_FALSE(percents.empty());
    // An empty FirstDifference means the restored tables and rows equal the source's.
    EXPECT_EQ(FirstDifference(Snapshot("manager_rt_target", SnapshotScope::TablesAndRows),
                              Snapshot(source, SnapshotScope::TablesAndRows)),
              "");
}

TEST(ManagerDump, DefinitionsSequencesAndAccountsComeBackThroughItsRestore) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("manager_fidelity_source");
    // Statements end with ";;" because the client runs with --delimiter=';;'. This lets function
    // bodies containing ";" pass through whole.
    const char* const dropAccounts =
        "DROP USER IF EXISTS 'kesto_manager_user'@'%';; DROP ROLE IF EXISTS kesto_manager_role;;";
    // Two NEXTVAL calls use 10 and 20, so the sequence is no longer at its start. View a_reader
    // reads z_base yet sorts before it by name. Function f_line returns a string holding a line
    // break.
    server.Client(
        std::string(dropAccounts) +
            "CREATE TABLE t (n INT);; INSERT INTO t VALUES (1);;"
            "CREATE SEQUENCE s START WITH 10 INCREMENT BY 10 CACHE 0;; SELECT NEXTVAL(s), NEXTVAL(s);;"
            "CREATE VIEW z_base AS SELECT n FROM t;; CREATE VIEW a_reader AS SELECT n FROM z_base;;"
            "CREATE FUNCTION f_line() RETURNS VARCHAR(5) RETURN 'x\ny';;"
            // Under PIPES_AS_CONCAT || joins texts; elsewhere it is OR and gives 0.
            "SET sql_mode = 'PIPES_AS_CONCAT';;"
            "CREATE FUNCTION f_pipes() RETURNS VARCHAR(5) RETURN 'a' || 'b';;"
            // Under ANSI_QUOTES "a b" is a name; elsewhere this body does not even parse.
            "SET sql_mode = 'ANSI_QUOTES';;"
            "CREATE FUNCTION f_ansi() RETURNS INT BEGIN DECLARE \"a b\" INT DEFAULT 41; RETURN \"a b\" + 1; "
            "END;;"
            "SET sql_mode = DEFAULT;;"
            "CREATE USER 'kesto_manager_user'@'%' IDENTIFIED BY 'manager-pw';; CREATE ROLE "
            "kesto_manager_role;;"
            "GRANT SELECT ON manager_fidelity_source.* TO kesto_manager_role;;"
            "GRANT kesto_manager_role TO 'kesto_manager_user'@'%';;"
            "SET DEFAULT ROLE kesto_manager_role FOR 'kesto_manager_user'@'%';;",
        source, "--delimiter=';;'");
    // The description is taken before the dump and covers only accounts whose names start with
    // kesto_manager_.
    const std::string original = DescribeDatabase(source, "kesto_manager_");
    auto connection = server.NewConnection(source);
    manager::TMyDump dump;
    dump.SetConnection(connection.get());
    dump.SetObjects({doUsers, doStoredProcs, doTables, doData});
    const std::string path = ScratchPath("manager_fidelity.sql");
    dump.DumpToFile(path);

    // Through its own restore, and through the stock client with its defaults.
    for (const bool stockClient : {false, true}) {
        const char* how = stockClient ? "stock client" : "own restore";
        // The accounts are dropped before each restore, so they can only come back from the
        // script.
        server.Client(dropAccounts, "", "--delimiter=';;'");
        RestoreFixture target("manager_fidelity_target");
        std::vector<std::string> errors;
        if (stockClient) {
            // In this branch errors is never filled, so only the comparison and the logins below
            // check the stock client's result.
            server.Client(ReadFileBytes(path), "manager_fidelity_target");
        } else {
            manager::TMyDump restorer;
            restorer.SetConnection(target.connection.get());
            SetExceptionHandler([&](const std::exception& e) { errors.emplace_back(e.what()); });
            restorer.RestoreFromDumpFile(path);
            SetExceptionHandler(nullptr);
        }
        EXPECT_EQ(errors, std::vector<std::string>{}) << how;
        EXPECT_EQ(FirstDifference(DescribeDatabase("manager_fidelity_target", "kesto_manager_"), original),
                  "")
            << how;
        std::string role;
        // The user must log in with its password and get the role as its default role. It must
        // fail with an empty password, and the role itself must not log in.
        EXPECT_TRUE(CanLogIn("kesto_manager_user", "manager-pw", &role)) << how;
        EXPECT_EQ(role, "kesto_manager_role") << how;
        EXPECT_FALSE(CanLogIn("kesto_manager_user", "")) << how;
        EXPECT_FALSE(CanLogIn("kesto_manager_role", "")) << how << ": a role is no account";
    }
    // Drops the test accounts again at the end.
    server.Client(dropAccounts, "", "--delimiter=';;'");
}

// Invisible and generated columns, a table named a.b, and TIMESTAMP instants that a session in
// Berlin sees as one wall-clock time, restored by a session in New York.
TEST(ManagerDump, RowsAndInstantsComeBackThroughItsOwnRestore) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("manager_rows_source");
    server.Client(ReadFileBytes(std::string(KESTO_FIDELITY_DIR) + "/rows.sql"), source);
    // From a UTC session, the rows store 00:30 and 01:30 UTC on the night Berlin leaves summer
    // time. Berlin shows both as 02:30, one at +2 and one at +1.
    server.Client("SET time_zone = '+00:00'; CREATE TABLE dst (id INT PRIMARY KEY, at TIMESTAMP NULL);"
                  "INSERT INTO dst VALUES (1, '2021-10-31 00:30:00'), (2, '2021-10-31 01:30:00');",
                  source);
    auto connection = server.NewConnection(source);
    connection->Open();
    connection->ExecuteDirect("SET time_zone = 'Europe/Berlin'");
    manager::TMyDump dump;
    dump.SetConnection(connection.get());
    const std::string path = ScratchPath("manager_rows.sql");
    dump.DumpToFile(path);
    // Dumping must leave the dump session's own time zone as it was.
    EXPECT_EQ(connection->FirstColumn("SELECT @@SESSION.time_zone"),
              std::vector<std::string>{"Europe/Berlin"});
    const std::vector<std::string> lines = Lines(ReadFileBytes(path));
    // The script switches to UTC before writing instants. Tables with invisible or generated
    // columns get explicit column lists, and the dotted name a.b is backquoted.
    for (const char* line :
         {"/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;", "/*!40103 SET TIME_ZONE='+00:00' */;",
          "INSERT INTO invisible_cols(id, hidden, note) VALUES",
          "INSERT INTO generated_cols(id, price, qty) VALUES", "INSERT INTO `a.b` VALUES",
          "INSERT INTO versioned_period(id, state) VALUES"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_EQ(lines.back(), "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;");

    RestoreFixture target("manager_rows_target");
    // The restoring session runs in a third zone, so an instant could only come back equal if the
    // script fixes its own time zone.
    target.connection->ExecuteDirect("SET time_zone = 'America/New_York'");
    manager::TMyDump restorer;
    restorer.SetConnection(target.connection.get());
    std::vector<std::string> errors;
    SetExceptionHandler([&](const std::exception& e) { errors.emplace_back(e.what()); });
    restorer.RestoreFromDumpFile(path);
    SetExceptionHandler(nullptr);
    EXPECT_EQ(restorer.RestoreFailures(), 0) << testing::PrintToString(errors);
    const std::string instants = "SELECT GROUP_CONCAT(UNIX_TIMESTAMP(at) ORDER BY id) FROM dst";
    // Client output carries a trailing line break that Query's result lacks, so one is added
    // before comparing the Unix timestamps.
    EXPECT_EQ(target.Query(instants) + "\n", server.Client(instants, source));
    EXPECT_EQ(target.Query("SELECT GROUP_CONCAT(hidden ORDER BY id) FROM invisible_cols"), "hidden1,hidden3");
    EXPECT_EQ(target.Query("SELECT GROUP_CONCAT(label ORDER BY id) FROM generated_cols"), "#1 x4,#2 x3");
    EXPECT_EQ(target.Query("SELECT v FROM `a.b`"), "dot");
}

} // namespace
} // namespace kesto::test
