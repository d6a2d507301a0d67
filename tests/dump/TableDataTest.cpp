// The rows of a table: the worked example and its variants, grouping, batches and value forms.

#include "tests/dump/DumpTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kesto::test {
namespace {

// Each test gets its own database holding table t. Its two rows cover an apostrophe, a backslash,
// a zero date and a blob that is NULL in one row and the bytes "A" and line feed in the other.
class TableData : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = TestServer::Get().TestDatabase();
        // The C++ text 'a\\\\b' sends 'a\\b' to the server, which stores the three bytes a,
        // backslash, b. X'410A' stores "A" followed by a line feed.
        TestServer::Get().Client("CREATE TABLE t (id INT, name VARCHAR(20), born DATE, pic BLOB);"
                                 "INSERT INTO t VALUES (1, 'O''Brien', '2001-02-03', NULL),"
                                 "(2, 'a\\\\b', '0000-00-00', X'410A');",
                                 db_);
    }
    // The data section of t: from its banner to the line before the blank line that ends it.
    std::vector<std::string> Section(DumpFixture& f) {
        // Each call runs a fresh dump of t alone, data only, with whatever options are set at that
        // moment. The tests rely on this when they change one option and call again.
        f.dump.SetObjects({doData});
        f.dump.SetTableNames("t");
        return LinesBetween(f.DumpLines(), "-- ",
                            "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
    }
    std::string db_;
};

TEST_F(TableData, WorkedExampleAndItsVariants) {
    DumpFixture f(db_);
    f.dump.Options().AddDrop = false;
    const std::vector<std::string> expected = {
        "-- ",
        "-- Dumping data for table t",
        "-- ",
        "",
        "LOCK TABLES t WRITE;",
        "INSERT INTO t VALUES",
        "  (1, 'O\\'Brien', '2001-02-03', NULL),",
        "  (2, 'a\\\\b', '0000-00-00 00:00:00', 'A\\n');",
        "UNLOCK TABLES;",
        "",
    };
    EXPECT_EQ(Section(f), expected);
    // The last field is the percent. Two reports at 0 come before any row, then 1 of 2 rows gives
    // 50 and 2 of 2 gives 100.
    EXPECT_EQ(f.progress, (std::vector<ProgressReport>{
                              {"t", 0, 1, 0}, {"t", 0, 1, 0}, {"t", 0, 1, 50}, {"t", 0, 1, 100}}));

    f.dump.Options().SetHexBlob(true);
    EXPECT_EQ(Section(f)[7], "  (2, 'a\\\\b', '0000-00-00 00:00:00', 0x410A);");
    f.dump.Options().SetHexBlob(false);

    f.dump.Options().CompleteInsert = true;
    EXPECT_EQ(Section(f)[5], "INSERT INTO t(id, name, born, pic) VALUES");
    f.dump.Options().CompleteInsert = false;

    // Without extended syntax each row is its own INSERT. Two rows fit one batch of 2, so a single
    // BEGIN and COMMIT surround them.
    f.dump.Options().SetUseExtSyntax(false);
    f.dump.Options().SetCommitBatchSize(2);
    auto lines = Section(f);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 9),
              (std::vector<std::string>{
                  "BEGIN;", "INSERT INTO t VALUES (1, 'O\\'Brien', '2001-02-03', NULL);",
                  "INSERT INTO t VALUES (2, 'a\\\\b', '0000-00-00 00:00:00', 'A\\n');", "COMMIT;"}));

    f.dump.Options().AddDrop = true; // structure not dumped: the rows replace the table's content
    EXPECT_EQ(Section(f)[4], "TRUNCATE TABLE t;");
}

TEST_F(TableData, StatementFormsFollowTheSettings) {
    struct Case {
        TMyInsertType type;
        bool delayed, lock, keys;
        std::vector<std::string> expectedStart;
    } cases[] = {
        {itInsertIgnore,
         false,
         true,
         true,
         {"LOCK TABLES t WRITE;", "/*!40000 ALTER TABLE t DISABLE KEYS */;", "INSERT IGNORE INTO t VALUES"}},
        {itInsert, true, true, false, {"INSERT DELAYED INTO t VALUES"}},
        {itReplaceInto, true, false, false, {"REPLACE DELAYED INTO t VALUES"}},
        {itReplaceInto, false, false, false, {"REPLACE INTO t VALUES"}},
    };
    for (const auto& c : cases) {
        DumpFixture f(db_);
        f.dump.Options().SetInsertType(c.type);
        f.dump.Options().SetUseDelayedIns(c.delayed);
        f.dump.Options().SetAddLock(c.lock);
        f.dump.Options().SetDisableKeys(c.keys);
        f.dump.Options().AddDrop = false;
        auto lines = Section(f);
        std::vector<std::string> start(lines.begin() + 4, lines.begin() + 4 + c.expectedStart.size());
        EXPECT_EQ(start, c.expectedStart);
        bool hasUnlock = std::find(lines.begin(), lines.end(), "UNLOCK TABLES;") != lines.end();
        // UNLOCK TABLES appears only when locking is asked for and delayed inserts are off. The
        // second case asks for a lock with delayed inserts, so it expects neither LOCK nor UNLOCK.
        EXPECT_EQ(hasUnlock, c.lock && !c.delayed);
    }
}

// Each row text is 3 + 1 + 94 + 1 + 1 = 100 bytes, not counting the trailing comma or semicolon.
// The 400 rows split into statements of 159, 159 and 82. In g2 a 10-byte row and a row of about
// 9000 bytes share one statement.
TEST_F(TableData, RowsAreGroupedByTheSixteenKilobyteRule) {
    const auto& server = TestServer::Get();
    // Row texts "  (" + 'x...' + ")" of exactly 100 bytes.
    server.Client("CREATE TABLE g (v VARCHAR(100)); INSERT INTO g SELECT REPEAT('x', 94) FROM seq_1_to_400;"
                  "CREATE TABLE g2 (v TEXT); INSERT INTO g2 VALUES (REPEAT('a', 4)), (REPEAT('b', 8994));",
                  db_);
    DumpFixture f(db_);
    f.dump.SetObjects({doData});
    // Counts rows per statement: an INSERT line opens a new count and each following "  (" line
    // adds one. A row line before any INSERT line would have no count to add to.
    auto statementSizes = [&](const std::string& table) {
        f.dump.SetTableNames(table);
        std::vector<int> sizes;
        for (const auto& line : f.DumpLines()) {
            if (line.rfind("INSERT INTO", 0) == 0) sizes.push_back(0);
            if (line.rfind("  (", 0) == 0) ++sizes.back();
        }
        return sizes;
    };
    EXPECT_EQ(statementSizes("g"), (std::vector<int>{159, 159, 82}));
    EXPECT_EQ(statementSizes("g2"), (std::vector<int>{2}));

    // With a batch size set, the test expects three BEGIN lines and three lines where a row's
    // closing ");" is followed by CRLF and COMMIT inside one line as DumpLines returns it.
    f.dump.Options().SetCommitBatchSize(5);
    f.dump.SetTableNames("g");
    auto lines = f.DumpLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN;"), 3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.ends_with(");\r\nCOMMIT;"); }),
              3);
}

// Seven one-row statements in batches of 3 make 3 + 3 + 1. The short last batch is still opened
// and committed.
TEST_F(TableData, OneRowFormBatches) {
    const auto& server = TestServer::Get();
    server.Client("CREATE TABLE seven (n INT); INSERT INTO seven SELECT seq FROM seq_1_to_7;", db_);
    DumpFixture f(db_);
    f.dump.SetObjects({doData});
    f.dump.SetTableNames("seven");
    f.dump.Options().SetUseExtSyntax(false);
    f.dump.Options().SetCommitBatchSize(3);
    std::string shape;
    for (const auto& line : f.DumpLines()) {
        if (line == "BEGIN;") shape += "B";
        if (line == "COMMIT;") shape += "C";
        if (line.rfind("INSERT INTO seven VALUES (", 0) == 0) shape += "r";
    }
    EXPECT_EQ(shape, "BrrrCBrrrCBrC");
}

// An empty table keeps its banner and its TRUNCATE but gets no LOCK, INSERT or UNLOCK lines.
// Progress has only the two reports at 0.
TEST_F(TableData, EmptyTableGivesBannerOnly) {
    TestServer::Get().Client("CREATE TABLE empty_t (n INT);", db_);
    DumpFixture f(db_);
    f.dump.SetObjects({doData});
    f.dump.SetTableNames("empty_t");
    auto lines = f.DumpLines();
    auto section = LinesBetween(lines, "-- ", "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
    EXPECT_EQ(section, (std::vector<std::string>{"-- ", "-- Dumping data for table empty_t", "-- ", "",
                                                 "TRUNCATE TABLE empty_t;", ""}));
    EXPECT_EQ(f.progress, (std::vector<ProgressReport>{{"empty_t", 0, 1, 0}, {"empty_t", 0, 1, 0}}));
}

// Expected forms: the double in shortest round-trip digits, the float as 16777216, and the decimal
// digit for digit. TIME(3) gets three fraction digits, and TIME '-00:00:01' becomes '-0:00:01'.
// BIT(10) b'1000000001' is 512 + 1 = 513. With hex blobs vb becomes 0x00FF while vl stays the
// quoted 'xy'.
TEST_F(TableData, ValuesAreWrittenExactly) {
    const auto& server = TestServer::Get();
    server.Client(
        "CREATE TABLE v (d DOUBLE, f FLOAT, m DECIMAL(38,10), dt DATETIME(6), t TIME(3), t0 TIME,"
        " d1 DATE, ts TIMESTAMP(2) NULL, b BIT(10), y YEAR, e ENUM('x','y'), vb VARBINARY(16),"
        " vl VARBINARY(1000));"
        "INSERT INTO v VALUES (0.1e0 + 0.2e0, 16777216, 1234567890123456789012345678.0123456789,"
        " '2024-01-02 03:04:05.123456', '-100:00:00.5', '-00:00:01', '0001-01-01', '2024-01-02 03:04:05.50',"
        " b'1000000001', 2024, 'y', X'00FF', 'xy');",
        db_);
    DumpFixture f(db_);
    f.dump.SetObjects({doData});
    f.dump.SetTableNames("v");
    f.dump.Options().SetHexBlob(true);
    auto lines = f.DumpLines();
    auto row =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  (", 0) == 0; });
    ASSERT_NE(row, lines.end());
    EXPECT_EQ(*row, "  (0.30000000000000004, 16777216, 1234567890123456789012345678.0123456789, "
                    "'2024-01-02 03:04:05.123456', '-100:00:00.500', '-0:00:01', '0001-01-01', "
                    "'2024-01-02 03:04:05.50', 513, 2024, 'y', 0x00FF, 'xy');");

    // With fields as strings every value is quoted, and the float appears as '16777200' rather
    // than the exact 16777216 of the numeric form.
    f.dump.Options().SetFieldsAsString(true);
    f.dump.Options().SetHexBlob(false);
    lines = f.DumpLines();
    row =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  (", 0) == 0; });
    ASSERT_NE(row, lines.end());
    EXPECT_EQ(row->substr(0, 40), "  ('0.30000000000000004', '16777200', '1");
}

// With a query, the column list comes from the query, and only row 2 is written. The percent
// divides by the whole table's two rows, so the only row gives 50.
TEST_F(TableData, DumpQueryListsColumnsAndCountsTheWholeTable) {
    DumpFixture f(db_);
    f.dump.SetObjects({doData});
    auto lines = f.DumpLines("SELECT id, name FROM t WHERE id = 2");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INSERT INTO t(id, name) VALUES"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  (2, 'a\\\\b');"), lines.end());
    // The count is the table's (2 rows), so the only row reports 50 percent.
    EXPECT_EQ(f.progress.back(), (ProgressReport{"t", 0, 1, 50}));
}

// The stored bytes are 95 5C, n, a quote, 95 5C. A misread trail byte would turn the backslash
// into an escape of the n, or of the closing quote after the last pair. The dump is restored with
// the client's source command into a fresh database. Cutting the name at 60 characters keeps name
// plus "_out" within MySQL's 64-character limit.
TEST_F(TableData, GbkTextComesBackOnAGbkConnection) {
    const auto& server = TestServer::Get();
    // 0x95 0x5C is one GBK character whose trail byte is a backslash; the "n" after it must not
    // turn into a line break on restore.
    server.Client("CREATE TABLE g (s VARCHAR(10) CHARACTER SET gbk);"
                  "INSERT INTO g VALUES (CONVERT(X'955C6E27955C' USING gbk));",
                  db_);
    DumpFixture f(db_);
    f.connection->Options.Charset = "gbk";
    f.dump.SetTableNames("g");
    const std::string path = ScratchPath("gbk.sql");
    f.dump.DumpToFile(path);
    const std::string target = server.FreshDatabase(db_.substr(0, 60) + "_out");
    server.Client("source " + path + "\n", target);
    EXPECT_EQ(server.Client("SELECT HEX(s) FROM g;", target), "955C6E27955C\n");
}

// The count that measures the progress runs beside the rows on a second session, on the dump's
// own session when no second one can be had, and not at all when nobody watches: the script and
// the progress are the same either way, an empty table included.
TEST_F(TableData, ScriptAndProgressAreTheSameWhoeverCountsTheRows) {
    const auto& server = TestServer::Get();
    server.Client("CREATE TABLE big (id INT PRIMARY KEY, s VARCHAR(100));"
                  "INSERT INTO big SELECT seq, REPEAT('x', seq % 100) FROM seq_1_to_3000;"
                  "CREATE TABLE empty_t (n INT);",
                  db_);
    // An account allowed one connection: its dumps count on their own session.
    const std::string user = "kesto_one_" + std::to_string(::getpid());
    // The process id keeps the account name apart from other runs. MAX_USER_CONNECTIONS 1 leaves
    // that account no second session for counting.
    server.Client("DROP USER IF EXISTS '" + user + "'@'%';" + "CREATE USER '" + user +
                  "'@'%' IDENTIFIED BY 'one' WITH MAX_USER_CONNECTIONS 1;" + "GRANT ALL ON `" + db_ +
                  "`.* TO '" + user + "'@'%';");
    // Lines starting "-- Script date" carry the time of each run, so they are dropped before the
    // scripts are compared.
    const auto dumpOf = [this](DumpFixture& f) {
        f.dump.SetObjects({doTables, doData});
        f.dump.SetTableNames("big;empty_t;t");
        std::vector<std::string> lines = f.DumpLines();
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("-- Script date"); });
        return lines;
    };

    DumpFixture beside(db_);
    const std::vector<std::string> expected = dumpOf(beside);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), "LOCK TABLES empty_t WRITE;"), 0);
    std::vector<int> bigPercents;
    for (const ProgressReport& report : beside.progress)
        if (report.name == "big") bigPercents.push_back(report.percent);
    // The sections' starts, then each row.
    ASSERT_GT(bigPercents.size(), 3000u);
    // The reports before the last 3000 belong to the sections' starts. Row n must report
    // n*100/3000 with integer division: row 29 gives 0, row 30 gives 1 and row 3000 gives 100.
    const size_t first = bigPercents.size() - 3000;
    for (size_t n = 1; n <= 3000; ++n)
        ASSERT_EQ(bigPercents[first + n - 1], static_cast<int>(n * 100 / 3000)) << n;

    DumpFixture own(db_);
    own.connection->SetUsername(user);
    own.connection->SetPassword("one");
    // The one-connection account must yield the same script and the same progress as the baseline.
    EXPECT_EQ(dumpOf(own), expected);
    EXPECT_EQ(own.progress, beside.progress);

    DumpFixture unwatched(db_);
    // With no progress callback set, the script must still match the baseline.
    unwatched.dump.OnBackupProgress = nullptr;
    EXPECT_EQ(dumpOf(unwatched), expected);
    server.Client("DROP USER '" + user + "'@'%';");
}

} // namespace
} // namespace kesto::test
