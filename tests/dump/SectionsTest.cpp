// The database, user, routine and trigger sections, including names that need quoting or escaping.

#include "tests/dump/DumpTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DumpSections, DatabaseSection) {
    std::string db = TestServer::Get().FreshDatabase("sections_db");
    DumpFixture f(db);
    f.dump.SetObjects({doDatabase});
    auto lines = f.DumpLines();
    ASSERT_TRUE(lines.back().starts_with("-- Dump completed ")) << lines.back();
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
    server.Client("CREATE PROCEDURE p() BEGIN SELECT 1; END;;\n"
                  "CREATE FUNCTION `it's`() RETURNS INT RETURN 2;;",
                  db, "--delimiter=';;'");
    DumpFixture f(db);
    f.dump.SetObjects({doStoredProcs});
    f.dump.Options().GenerateHeader = false;
    auto lines = f.DumpLines();
    EXPECT_EQ(lines,
              Join({kCharsetPrologue,
                    {"DELIMITER $$", "DROP FUNCTION IF EXISTS `it's` $$",
                     "CREATE DEFINER=`root`@`localhost` FUNCTION `it's`() RETURNS int(11)", "RETURN 2 $$",
                     "DELIMITER ;", "", "", "DELIMITER $$", "DROP PROCEDURE IF EXISTS p $$",
                     "CREATE DEFINER=`root`@`localhost` PROCEDURE `p`()", "BEGIN SELECT 1; END $$",
                     "DELIMITER ;", "", ""},
                    kCharsetEpilogue}));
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
    f.dump.SetTableNames("`order details`, `it's`");
    auto lines = f.DumpLines();
    EXPECT_TRUE(Has(lines, "CREATE TRIGGER `before it` BEFORE INSERT ON `order details` FOR EACH ROW"));
    EXPECT_TRUE(Has(lines, "DROP TRIGGER IF EXISTS `before it` $$"));
    EXPECT_TRUE(Has(lines, "CREATE TRIGGER q BEFORE INSERT ON `it's` FOR EACH ROW"));
    EXPECT_TRUE(Has(lines, "SET NEW.n = NEW.n + 1 $$"));

    f.dump.SetTableNames("");
    f.dump.SetTriggerNames("q");
    lines = f.DumpLines();
    EXPECT_TRUE(Has(lines, "CREATE TRIGGER q BEFORE INSERT ON `it's` FOR EACH ROW"));
    EXPECT_FALSE(Has(lines, "CREATE TRIGGER `before it` BEFORE INSERT ON `order details` FOR EACH ROW"));
}

TEST(DumpSections, UsersSectionWritesEveryGrantAndSurvivesRolesAndAnonymous) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("sections_users");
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
    server.Client("DROP USER 'o''neil'@'%'; DROP USER ''@'localhost'; DROP ROLE kesto_role;");
}

} // namespace
} // namespace kesto::test
