// The database, user, routine and trigger sections, including names that need quoting or escaping.

#include "tests/dump/DumpTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Matches a whole line exactly, unlike a match on part of a line.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DumpSections, DatabaseSection) {
    std::string db = TestServer::Get().FreshDatabase("sections_db");
    DumpFixture f(db);
    f.dump.SetObjects({doDatabase});
    auto lines = f.DumpLines();
    // The last line is kept apart and only its start is checked, since its text differs between
    // runs.
    ASSERT_TRUE(lines.back().starts_with("-- Dump completed ")) << lines.back();
    // Skips the first eight lines, the header, and drops the closing line before comparing the
    // rest exactly.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end() - 1),
              Join({kCharsetPrologue,
                    {"-- ", "-- Database sections_db structure", "-- ", "", "USE mysql;",
                     "DROP DATABASE IF EXISTS sections_db;", "CREATE DATABASE sections_db;",
                     "USE sections_db;", ""},
                    kCharsetEpilogue}));
}

TEST(DumpSections, RoutinesInDelimiterBlocks) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("sections_routines");
    // Created with ;; as delimiter, so the ; inside the procedure body does not end the statement.
    server.Client("CREATE PROCEDURE p() BEGIN SELECT 1; END;;\n"
                  "CREATE FUNCTION `it's`() RETURNS INT RETURN 2;;",
                  db, "--delimiter=';;'");
    DumpFixture f(db);
    f.dump.SetObjects({doStoredProcs});
    // With no header the output starts at the prologue, so the whole output can be compared line
    // by line.
    f.dump.Options().GenerateHeader = false;
    auto lines = f.DumpLines();
    // Each routine is created under the SQL mode and character set it was recorded with (here the
    // stock client's), and the script's own are put back after it.
    const std::string save =
        "/*!50003 SET @SAVED_SQL_MODE=@@SQL_MODE, @SAVED_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, "
        "@SAVED_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS, "
        "@SAVED_COLLATION_CONNECTION=@@COLLATION_CONNECTION */ $$";
    const std::string recorded =
        "/*!50003 SET SQL_MODE='STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
        "NO_ENGINE_SUBSTITUTION', CHARACTER_SET_CLIENT='utf8mb3', CHARACTER_SET_RESULTS='utf8mb3', "
        "COLLATION_CONNECTION='utf8mb3_general_ci' */ $$";
    const std::string restore =
        "/*!50003 SET SQL_MODE=@SAVED_SQL_MODE, CHARACTER_SET_CLIENT=@SAVED_CHARACTER_SET_CLIENT, "
        "CHARACTER_SET_RESULTS=@SAVED_CHARACTER_SET_RESULTS, "
        "COLLATION_CONNECTION=@SAVED_COLLATION_CONNECTION */ $$";
    // The function comes before the procedure. In the DROP lines `it's` is backquoted while p is
    // bare; the CREATE lines, as the server records them, quote both.
    EXPECT_EQ(lines, Join({kCharsetPrologue,
                           {"DELIMITER $$",
                            "DROP FUNCTION IF EXISTS `it's` $$",
                            save,
                            recorded,
                            "CREATE DEFINER=`root`@`localhost` FUNCTION `it's`() RETURNS int(11)",
                            "RETURN 2 $$",
                            restore,
                            "DELIMITER ;",
                            "",
                            "",
                            "DELIMITER $$",
                            "DROP PROCEDURE IF EXISTS p $$",
                            save,
                            recorded,
                            "CREATE DEFINER=`root`@`localhost` PROCEDURE `p`()",
                            "BEGIN SELECT 1; END $$",
                            restore,
                            "DELIMITER ;",
                            "",
                            ""},
                           kCharsetEpilogue}));
    // One report per routine, in the order written, with its name as it appears in the script, its
    // zero-based position and the total of two.
    EXPECT_EQ(f.progress, (std::vector<ProgressReport>{{"`it's`", 0, 2, 0}, {"p", 1, 2, 0}}));
}

TEST(DumpSections, TriggersOfTablesWithAwkwardNames) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("sections_triggers");
    server.Client(
        "CREATE TABLE `order details` (n INT); CREATE TABLE `it's` (n INT);"
        "CREATE TRIGGER `before it` BEFORE INSERT ON `order details` FOR EACH ROW SET NEW.n = NEW.n + 1;"
        "CREATE TRIGGER q BEFORE INSERT ON `it's` FOR EACH ROW SET NEW.n = 0;",
        db);
    DumpFixture f(db);
    f.dump.SetObjects({doTriggers});
    f.dump.Options().GenerateHeader = false;
    // Names in the table list may come backquoted, with spaces or an apostrophe inside.
    f.dump.SetTableNames("`order details`, `it's`");
    auto lines = f.DumpLines();
    EXPECT_TRUE(Has(lines, "CREATE TRIGGER `before it` BEFORE INSERT ON `order details` FOR EACH ROW"));
    EXPECT_TRUE(Has(lines, "DROP TRIGGER IF EXISTS `before it` $$"));
    EXPECT_TRUE(Has(lines, "CREATE TRIGGER q BEFORE INSERT ON `it's` FOR EACH ROW"));
    EXPECT_TRUE(Has(lines, "SET NEW.n = NEW.n + 1 $$"));

    // With the table list cleared, the trigger list alone picks q, and the other table's trigger
    // is left out.
    f.dump.SetTableNames("");
    f.dump.SetTriggerNames("q");
    lines = f.DumpLines();
    EXPECT_TRUE(Has(lines, "CREATE TRIGGER q BEFORE INSERT ON `it's` FOR EACH ROW"));
    EXPECT_FALSE(Has(lines, "CREATE TRIGGER `before it` BEFORE INSERT ON `order details` FOR EACH ROW"));
}

TEST(DumpSections, EventsInTheRoutinesForm) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("sections_events");
    // Under NO_BACKSLASH_ESCAPES, 'a\' is a complete string ending in a backslash; the event keeps
    // that mode and the +02:00 zone, and the script sets both before CREATE EVENT so the body
    // reads back the same.
    server.Client("SET sql_mode = 'NO_BACKSLASH_ESCAPES', time_zone = '+02:00';"
                  "CREATE EVENT `tidy up` ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01 00:00:00' DISABLE DO "
                  "SELECT 'a\\';",
                  db);
    DumpFixture f(db);
    f.dump.SetObjects({doEvents});
    auto lines = f.DumpLines();
    const std::vector<std::string> expected{
        "-- ",
        "-- Event  `tidy up`",
        "-- ",
        "",
        "DELIMITER $$",
        "DROP EVENT IF EXISTS `tidy up` $$",
        "/*!50003 SET @SAVED_SQL_MODE=@@SQL_MODE, @SAVED_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, "
        "@SAVED_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS, "
        "@SAVED_COLLATION_CONNECTION=@@COLLATION_CONNECTION, "
        "@SAVED_TIME_ZONE=@@TIME_ZONE */ $$",
        "/*!50003 SET SQL_MODE='NO_BACKSLASH_ESCAPES', CHARACTER_SET_CLIENT='utf8mb3', "
        "CHARACTER_SET_RESULTS='utf8mb3', "
        "COLLATION_CONNECTION='utf8mb3_general_ci', TIME_ZONE='+02:00' */ $$",
        "CREATE DEFINER=`root`@`localhost` EVENT `tidy up` ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01 "
        "00:00:00' ON "
        "COMPLETION NOT PRESERVE DISABLE DO SELECT 'a\\' $$",
        "/*!50003 SET SQL_MODE=@SAVED_SQL_MODE, CHARACTER_SET_CLIENT=@SAVED_CHARACTER_SET_CLIENT, "
        "CHARACTER_SET_RESULTS=@SAVED_CHARACTER_SET_RESULTS, "
        "COLLATION_CONNECTION=@SAVED_COLLATION_CONNECTION, "
        "TIME_ZONE=@SAVED_TIME_ZONE */ $$",
        "DELIMITER ;",
        "",
        ""};
    // Finds the line naming the event; the expected block starts one line earlier, at the "-- "
    // line.
    auto at = std::find(lines.begin(), lines.end(), expected[1]);
    ASSERT_NE(at, lines.end());
    // Proves the found line is not the first, so at - 1 is valid: were it the first, lines.end() -
    // at would equal the size and the sum would exceed it.
    ASSERT_LE(static_cast<size_t>(lines.end() - at) + 1, lines.size());
    // Clipped at the end of the output, so a short output fails the comparison instead of reading
    // past the end.
    EXPECT_EQ(
        std::vector<std::string>(at - 1, std::min(at - 1 + static_cast<long>(expected.size()), lines.end())),
        expected);
    EXPECT_EQ(f.progress, (std::vector<ProgressReport>{{"`tidy up`", 0, 1, 0}}));
}

TEST(DumpSections, UsersSectionWritesEveryGrantAndSurvivesRolesAndAnonymous) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("sections_users");
    // Dropped first, since users and roles belong to the server, not the fresh database, and a
    // failed earlier run may have left them behind.
    server.Client(
        "DROP USER IF EXISTS 'o''neil'@'%'; DROP USER IF EXISTS ''@'localhost'; DROP ROLE IF EXISTS "
        "kesto_role;"
        "CREATE USER 'o''neil'@'%' IDENTIFIED BY 'pw'; GRANT SELECT ON sections_users.* TO 'o''neil'@'%';"
        "CREATE USER ''@'localhost'; CREATE ROLE kesto_role; GRANT kesto_role TO 'o''neil'@'%';");
    DumpFixture f(db);
    f.dump.SetObjects({doUsers});
    auto lines = f.DumpLines();
    int grantsOfONeil = 0;
    for (const auto& line : lines)
        if (line.rfind("GRANT ", 0) == 0 && line.find("`o'neil`@`%`") != std::string::npos) ++grantsOfONeil;
    EXPECT_EQ(grantsOfONeil, 3); // usage with password, the database grant, the role
    // Removed again so later tests on the same server do not meet them.
    server.Client("DROP USER 'o''neil'@'%'; DROP USER ''@'localhost'; DROP ROLE kesto_role;");
}

} // namespace
} // namespace kesto::test
