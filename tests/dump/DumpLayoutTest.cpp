// The layout of a whole dump: header, prologue, tables before views, epilogue, progress, failures.

#include "dump/DADumpProcessor.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "tests/dump/DumpTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace kesto::test {
namespace {

// Each test gets a fresh test database holding table t with two rows and view v, which reads t.
// The tests therefore always see one table and one view.
class DumpLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = TestServer::Get().TestDatabase();
        TestServer::Get().Client(
            "CREATE TABLE t (id INT, name VARCHAR(10)); INSERT INTO t VALUES (1, 'a'), (2, 'b');"
            "CREATE VIEW v AS SELECT id FROM t;",
            db_);
    }
    std::string db_;
};

// Walks the whole script of the fixture database: first the header, then the setting lines, then
// t's sections before v's, then the epilogue and the completion line.
TEST_F(DumpLayout, WorkedExampleLineByLine) {
    DumpFixture f(db_);
    std::string bytes = f.DumpBytes();
    auto lines = SplitLines(bytes);
    // Every line ends with CR LF and nothing else separates them.
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    // The CR and LF counts must match and the text must end with CR LF, so a bare LF break would
    // make the counts differ.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));

    // A lower bound on the line count keeps the fixed indexes below, up to the line at index 21,
    // and the lookups from the end inside the script.
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], "-- Dump engine version: 7.6.11");
    EXPECT_TRUE(lines[1].starts_with("-- MySQL server version: 10."));
    EXPECT_TRUE(lines[2].starts_with("-- MySQL client version: "));
    EXPECT_TRUE(lines[3].starts_with("-- Script date "));
    // The separator line is "--", a space, 70 dashes and a trailing space.
    EXPECT_EQ(lines[4], "-- " + std::string(70, '-') + " ");
    EXPECT_EQ(lines[5], "-- Server: " + TestServer::Get().host);
    EXPECT_EQ(lines[6], "-- Database: " + db_);
    EXPECT_EQ(lines[7], "");
    // The four character-set lines and then the two time-zone lines fill indexes 8 to 13, which is
    // 4 + 2 = 6 lines.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.begin() + 14),
              Join({kCharsetPrologue, kTimeZonePrologue}));
    EXPECT_EQ(lines[14],
              "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
    EXPECT_EQ(lines[15], "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
    // The section banner for t spans indexes 16 to 21. Its title has two spaces between "table"
    // and the name.
    EXPECT_EQ(std::vector<std::string_view>(lines.begin() + 16, lines.begin() + 22),
              (std::vector<std::string_view>{"-- ", "-- Table structure for table  t", "-- ", "",
                                             "DROP TABLE IF EXISTS t;", "CREATE TABLE `t` ("}));
    // Returns the index of the first line equal to text, or the number of lines when no line
    // matches.
    auto at = [&](std::string_view text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    // This is the closing line of t's CREATE TABLE. One blank line follows it, and the data
    // heading for t comes two lines after it.
    auto createEnd = at(") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;");
    EXPECT_EQ(lines[static_cast<size_t>(createEnd) + 1], "");
    EXPECT_EQ(lines[static_cast<size_t>(createEnd) + 3], "-- Dumping data for table t");
    // Tables come before views: t's data section is unlocked before v's DROP VIEW appears.
    EXPECT_LT(at("UNLOCK TABLES;"), at("DROP VIEW IF EXISTS v;"));
    EXPECT_EQ(lines[static_cast<size_t>(at("UNLOCK TABLES;")) + 1], "");
    EXPECT_EQ(lines[static_cast<size_t>(at("UNLOCK TABLES;")) + 2], "-- ");
    EXPECT_EQ(lines[static_cast<size_t>(at("-- Table structure for table  v"))],
              "-- Table structure for table  v");
    size_t n = lines.size();
    // A whole script ends with the line that says so; the epilogue stands right before it.
    EXPECT_TRUE(std::regex_match(std::string(lines[n - 1]),
                                 std::regex(R"(-- Dump completed \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << lines[n - 1];
    // With the completion line set aside, the tail is counted back from it. The four lines before
    // it are the time-zone line and the three character-set lines. Before those come the
    // foreign-key and sql-mode resets, then two blank lines. The last CREATE statement stands
    // before the blank lines, nine lines back.
    --n;
    EXPECT_TRUE(lines[n - 9].starts_with("CREATE ") && lines[n - 9].ends_with(";")) << lines[n - 9];
    EXPECT_EQ(lines[n - 8], "");
    EXPECT_EQ(lines[n - 7], "");
    EXPECT_EQ(lines[n - 6], "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
    EXPECT_EQ(lines[n - 5], "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
    // The inner braces turn the single time-zone string into a one-line list, so Join can append
    // it before the three character-set lines.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(n) - 4,
                                       lines.begin() + static_cast<long>(n)),
              Join({{kTimeZoneEpilogue}, kCharsetEpilogue}));

    // Each report holds the object name, its index, the object count of 2 and a percent. Table t,
    // at index 0, reports three times at 0 percent and then at 50 and 100 for its two rows. View
    // v, at index 1, reports twice and always at 0.
    EXPECT_EQ(f.progress, (std::vector<ProgressReport>{{"t", 0, 2, 0},
                                                       {"t", 0, 2, 0},
                                                       {"t", 0, 2, 0},
                                                       {"t", 0, 2, 50},
                                                       {"t", 0, 2, 100},
                                                       {"v", 1, 2, 0},
                                                       {"v", 1, 2, 0}}));
    // Dumping to a stream leaves the component's own SQL lines empty.
    EXPECT_TRUE(f.dump.SQL().Empty());
}

TEST_F(DumpLayout, SectionsFollowObjectsAndHeaderSettings) {
    DumpFixture f(db_);
    // Without the header, the script opens directly with the six character-set and time-zone
    // lines, and the foreign-key line follows them. No "-- " line appears anywhere, so the section
    // banners go too.
    f.dump.Options().GenerateHeader = false;
    auto lines = f.DumpLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              Join({kCharsetPrologue, kTimeZonePrologue}));
    EXPECT_EQ(lines[6],
              "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "-- "), 0);

    // The eight setting lines still fill indexes 0 to 7, so v's DROP VIEW lands at index 8.
    f.dump.SetObjects({doViews}); // only the views' structure, the setting lines all the same
    lines = f.DumpLines();
    EXPECT_EQ(lines[8], "DROP VIEW IF EXISTS v;");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DROP TABLE IF EXISTS t;"), 0);

    f.dump.Options().GenerateHeader = true;
    // With no objects, the count is 8 header lines, plus 4 character-set prologue lines, plus 3
    // epilogue lines, plus the completion line: 16 in all. The time-zone and foreign-key lines are
    // left out.
    f.dump.SetObjects({});
    lines = f.DumpLines();
    EXPECT_EQ(lines.size(), 16u); // the header, the character-set lines and the completion line
}

TEST_F(DumpLayout, QualifiedAndQuotedNames) {
    const auto& server = TestServer::Get();
    server.FreshDatabase("other");
    server.Client("CREATE TABLE t (x INT); INSERT INTO t VALUES (7);", "other");
    DumpFixture f(db_);
    // A database-qualified table name is written backquoted as database.table in the DROP and
    // CREATE lines, and its single row appears as the value line "  (7);".
    f.dump.SetTableNames("other.t");
    auto lines = f.DumpLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DROP TABLE IF EXISTS `other`.`t`;"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CREATE TABLE `other`.`t` ("), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  (7);"), lines.end());

    // An empty name list goes back to the fixture database's own objects. QuoteNames then
    // backquotes names that the default layout writes bare, as in "DROP TABLE IF EXISTS t;" above.
    f.dump.SetTableNames("");
    f.dump.Options().QuoteNames = true;
    lines = f.DumpLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DROP TABLE IF EXISTS `t`;"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DROP VIEW IF EXISTS `v`;"), lines.end());
}

TEST_F(DumpLayout, FailuresLeaveWhatWasWritten) {
    std::string path = ScratchPath("no-connection.sql");
    TMyDump dump;
    try {
        // Even though the dump fails for lack of a connection, the file is expected to exist, be
        // empty, and carry permission bits 0600.
        dump.DumpToFile(path);
        FAIL() << "dump without a connection";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masking with 0777 keeps only the permission bits of st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a dump is readable by its owner only";

    DumpFixture f(db_);
    f.dump.SQL().Add("kept");
    // DumpToScript with a query accepts at most one table, so two names fail. The message is
    // checked and the error rethrown, so that EXPECT_THROW still sees an Error.
    f.dump.SetTableNames("t, v");
    EXPECT_THROW(
        {
            try {
                f.dump.DumpToScript("SELECT * FROM t");
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "To execute BackupQuery TableNames must have not more than one table");
                throw;
            }
        },
        Error);
    // A count of 1 means the failed call added nothing to the script and left the earlier "kept"
    // line in place.
    EXPECT_EQ(f.dump.SQL().Count(), 1);

    // Table "missing" does not exist on the server, so the dump fails with DatabaseError. The
    // lines written before the failure stay, ending with missing's DROP line.
    f.dump.SetTableNames("t, missing");
    EXPECT_THROW(f.dump.DumpToScript(), DatabaseError);
    auto lines = f.dump.SQL().Lines();
    EXPECT_EQ(lines.back(), "DROP TABLE IF EXISTS missing;");

    EXPECT_THROW(f.dump.DumpToFile("/nonexistent-dir/x.sql"), FileCreateError);
}

TEST_F(DumpLayout, ComponentReusesItsWriterAndPushesChangedSettings) {
    DumpFixture f(db_);
    f.dump.SetTableNames("t");
    auto first = f.DumpLines();
    // The writer pointer is taken before the option changes, so the second dump can be checked to
    // run through the same object.
    auto* writer = f.dump.Writer();
    // Turning the lock option off must reach the existing writer. The second script then has no
    // LOCK TABLES line, and the writer's AddLock setting reads 0.
    f.dump.Options().SetAddLock(false);
    auto second = f.DumpLines();
    EXPECT_EQ(f.dump.Writer(), writer);
    EXPECT_NE(std::find(first.begin(), first.end(), "LOCK TABLES t WRITE;"), first.end());
    EXPECT_EQ(std::find(second.begin(), second.end(), "LOCK TABLES t WRITE;"), second.end());
    TSettingValue value;
    writer->GetSetting(setting::AddLock, value);
    EXPECT_EQ(value.value, 0);
    EXPECT_THROW(writer->PutSetting(107, TSettingValue::Bool(true)), AssertionFailure);
}

} // namespace
} // namespace kesto::test
