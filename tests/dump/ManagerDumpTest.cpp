// The manager's generation: its script layout, its value forms, and a round trip through its
// own restore.

#include "dump/ManagerDump.h"

#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"
#include "tests/dump/RestoreTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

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
    EXPECT_EQ(lines[0], "-- Dump engine version: 4.30.0.10");
    EXPECT_EQ(lines[6], "-- Database: manager_layout");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "-- ") << "the first section follows directly";
    for (const auto& line : lines) {
        for (const char* banned :
             {"SET NAMES", "FOREIGN_KEY_CHECKS", "SQL_MODE", "DELIMITER", "BEGIN;", "COMMIT;"})
            EXPECT_EQ(line.find(banned), std::string::npos) << line;
    }
    const std::vector<std::string> expected{"-- StoredProc  p", "-- ", "", "DROP PROCEDURE IF EXISTS p;"};
    auto at = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 4), expected);
    EXPECT_EQ(*(at + 4), "CREATE DEFINER=`root`@`localhost` PROCEDURE `p`()");
    EXPECT_EQ(*(at + 5), "SELECT 1;");
    EXPECT_EQ(*(at + 6), "");
    EXPECT_EQ(*(at + 7), "");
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
    f.dump.Options().UseExtSyntax = false;
    const std::vector<std::string> lines = Lines(f.Dump());
    auto at = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("INSERT"); });
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*at, "INSERT INTO t VALUES (5, 5, '2001-02-03 00:00:00', '1899-12-30 10:30:05', '25:00:01', "
                   "'-0:00:01.50', '0001-01-01 01:02:03.456', '0000-00-00 00:00:00', 'A\\n', 1.50000, 0.1);");
}

TEST(ManagerDump, ViewKeepsItsStructureButNotItsRows) {
    ManagerFixture f("manager_view", "CREATE TABLE t (n INT); INSERT INTO t VALUES (1);"
                                     "CREATE VIEW v AS SELECT n FROM t;");
    f.dump.Options().GenerateHeader = false;
    const std::string text = f.Dump();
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
    dump.SetObjects({doTables, doData});
    const std::string path = ScratchPath("manager_rt.sql");
    dump.DumpToFile(path);

    RestoreFixture target("manager_rt_target");
    manager::TMyDump restorer;
    restorer.SetConnection(target.connection.get());
    std::vector<int> percents;
    restorer.OnRestoreProgress = [&](manager::TMyDump&, int percent) { percents.push_back(percent); };
    std::vector<std::string> errors;
    SetExceptionHandler([&](const std::exception& e) { errors.emplace_back(e.what()); });
    restorer.RestoreFromDumpFile(path);
    SetExceptionHandler(nullptr);
    EXPECT_EQ(restorer.RestoreFailures(), 0) << testing::PrintToString(errors);
    EXPECT_FALSE(percents.empty());
    EXPECT_EQ(FirstDifference(Snapshot("manager_rt_target", SnapshotScope::TablesAndRows),
                              Snapshot(source, SnapshotScope::TablesAndRows)),
              "");
}

// Invisible and generated columns, a table named a.b, and TIMESTAMP instants that a session in
// Berlin sees as one wall-clock time, restored by a session in New York.
TEST(ManagerDump, RowsAndInstantsComeBackThroughItsOwnRestore) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("manager_rows_source");
    server.Client(ReadFileBytes(std::string(KESTO_FIDELITY_DIR) + "/rows.sql"), source);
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
    EXPECT_EQ(connection->FirstColumn("SELECT @@SESSION.time_zone"),
              std::vector<std::string>{"Europe/Berlin"});
    const std::vector<std::string> lines = Lines(ReadFileBytes(path));
    for (const char* line :
         {"/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;", "/*!40103 SET TIME_ZONE='+00:00' */;",
          "INSERT INTO invisible_cols(id, hidden, note) VALUES",
          "INSERT INTO generated_cols(id, price, qty) VALUES", "INSERT INTO `a.b` VALUES",
          "INSERT INTO versioned_period(id, state) VALUES"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_EQ(lines.back(), "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;");

    RestoreFixture target("manager_rows_target");
    target.connection->ExecuteDirect("SET time_zone = 'America/New_York'");
    manager::TMyDump restorer;
    restorer.SetConnection(target.connection.get());
    std::vector<std::string> errors;
    SetExceptionHandler([&](const std::exception& e) { errors.emplace_back(e.what()); });
    restorer.RestoreFromDumpFile(path);
    SetExceptionHandler(nullptr);
    EXPECT_EQ(restorer.RestoreFailures(), 0) << testing::PrintToString(errors);
    const std::string instants = "SELECT GROUP_CONCAT(UNIX_TIMESTAMP(at) ORDER BY id) FROM dst";
    EXPECT_EQ(target.Query(instants) + "\n", server.Client(instants, source));
    EXPECT_EQ(target.Query("SELECT GROUP_CONCAT(hidden ORDER BY id) FROM invisible_cols"), "hidden1,hidden3");
    EXPECT_EQ(target.Query("SELECT GROUP_CONCAT(label ORDER BY id) FROM generated_cols"), "#1 x4,#2 x3");
    EXPECT_EQ(target.Query("SELECT v FROM `a.b`"), "dot");
}

} // namespace
} // namespace kesto::test
