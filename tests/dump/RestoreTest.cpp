// Restore of dump scripts: statements whole whatever the chunks, progress,
// failing statements, and round trips that must leave the database as the stock client does.

#include "dump/DumpRestore.h"
#include "dump/MyDump.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "tests/dump/RestoreTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Filler of n 'x' characters, which hold no quote, terminator or line end, so it lengthens a line
// or string without changing where statements split.
std::string Pad(size_t n) {
    return std::string(n, 'x');
}

// ---- restores against the server ----

TEST(Restore, EmptyStreamExecutesNothingAndReportsNoProgress) {
    // With no statement in the input, OnProgress is never called, so the record stays empty rather
    // than ending on 100.
    RestoreFixture f("restore_empty");
    f.Restore("");
    EXPECT_TRUE(f.progress.empty());
    EXPECT_EQ(f.restore->FailedStatements(), 0);
}

TEST(Restore, ProgressAfterEveryStatementIsTheShareOfTheInputConsumed) {
    RestoreFixture f("restore_small");
    const std::string script = "CREATE TABLE t (n INT);\r\nSET @a = 1;\r\nSELECT 1;\r\n";
    // The expected percents are the shares rounded down: 2300/49 gives 46, 3600/49 gives 73 and
    // 4700/49 gives 95. The closing line end is never counted, so 100 is not reached.
    f.Restore(script);
    // 23, 36 and 47 of 49 bytes consumed: a statement counts up to its terminator
    EXPECT_EQ(f.progress, (std::vector<int>{46, 73, 95}));
}

TEST(Restore, FileWithBareLineFeedsIsRestored) {
    RestoreFixture f("restore_lf");
    std::string script = "CREATE TABLE t (n INT, s VARCHAR(100));\n";
    for (int i = 0; i < 2000; ++i)
        script += "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + Pad(40) + "');\n";
    f.Restore(script);
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM t"), "2000");
    // The last statement ends one byte before the input does, and one byte out of well over a
    // hundred thousand still leaves the rounded-down share at 99.
    EXPECT_EQ(f.progress.back(), 99) << "all but the last line feed";
}

TEST(Restore, StatementLongerThanAChunkIsExecutedWhole) {
    RestoreFixture f("restore_long");
    // Row 0 plus 2999 more rows, each on its own CRLF line, make one INSERT of 3000 rows; the
    // script runs it twice, hence 6000.
    std::string insert = "INSERT INTO t VALUES (0, '" + Pad(10) + "')";
    for (int i = 1; i < 3000; ++i)
        insert += ",\r\n  (" + std::to_string(i) + ", '" + Pad(30) + "')";
    insert += ";\r\n";
    const std::string script =
        "CREATE TABLE t (n INT, s VARCHAR(100));\r\n" + insert + insert + "SELECT 1;\r\n";
    f.Restore(script);
    EXPECT_EQ(f.restore->FailedStatements(), 0);
    // Asserted after the restore, this checks that the statement really spans more than one chunk,
    // without which the test would show nothing about joining chunks.
    ASSERT_GT(insert.size(), static_cast<size_t>(kRestoreChunkBytes));
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM t"), "6000");
}

TEST(Restore, MultiLineStringWithALineBeginningWithInsertIsRestoredIntact) {
    // Each line inside the string starts with INSERT, as a new statement would, and the string
    // must reach the server whole under both CRLF and bare LF line ends.
    for (const char* lineEnd : {"\r\n", "\n"}) {
        RestoreFixture f("restore_string");
        std::string text = "first line";
        for (int i = 0; i < 400; ++i)
            text += std::string(lineEnd) + "INSERT line " + std::to_string(i);
        const std::string script = std::string("CREATE TABLE t (s MEDIUMTEXT);") + lineEnd +
                                   "INSERT INTO t VALUES ('" + text + "');" + lineEnd +
                                   "INSERT INTO t VALUES ('after');" + lineEnd;
        f.Restore(script);
        EXPECT_EQ(f.restore->FailedStatements(), 0);
        EXPECT_EQ(f.Query("SELECT COUNT(*) FROM t"), "2");
        // QuoteString makes a literal of the expected text, so 1 means the server finds the stored
        // value equal to it.
        EXPECT_EQ(f.Query("SELECT s = " + f.connection->QuoteString(text) + " FROM t LIMIT 1"), "1");
    }
}

TEST(Restore, CommentAndRoutineBodyHoldingInsertLinesStayWhole) {
    struct Case {
        const char* name;
        std::string script;
    };
    const std::vector<Case> cases{
        {"comment", "CREATE TABLE t (n INT);\r\n/* a comment " + Pad(150) +
                        "\r\nINSERT in a comment\r\n*/ INSERT INTO t VALUES (1);\r\n"},
        {"routine body", "CREATE TABLE t (n INT);\r\nDELIMITER $$\r\nCREATE PROCEDURE p() BEGIN\r\n"
                         "  DECLARE x INT DEFAULT 1;\r\n  SET x = 1; -- " +
                             Pad(100) +
                             "\r\nINSERT INTO t VALUES (x);\r\nEND $$\r\nDELIMITER ;\r\nCALL p();\r\n"},
    };
    for (const auto& c : cases) {
        RestoreFixture f("restore_carry");
        f.Restore(c.script);
        EXPECT_EQ(f.restore->FailedStatements(), 0) << c.name << ": " << testing::PrintToString(f.errors);
        EXPECT_EQ(f.Query("SELECT COUNT(*) FROM t"), "1") << c.name;
    }
}

TEST(Restore, DelimiterHoldsAcrossChunksAndTwoStatementsBehindOneTerminatorBothRun) {
    RestoreFixture f("restore_delimiter");
    // The 100000-byte SELECT keeps the $$ delimiter in force over a long stretch of input. The
    // next line holds two INSERTs behind a single $$, and rows 1 and 2 must both appear.
    std::string script = "CREATE TABLE t (n INT);\r\nDELIMITER $$\r\nSELECT '" + Pad(100000) + "' $$\r\n";
    script += "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2) $$\r\nDELIMITER ;\r\nINSERT INTO t VALUES "
              "(3);\r\n";
    f.Restore(script);
    EXPECT_EQ(f.restore->FailedStatements(), 0) << testing::PrintToString(f.errors);
    EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(n ORDER BY n) FROM t"), "1,2,3");
}

TEST(Restore, ByteOrderMarkIsSkipped) {
    RestoreFixture f("restore_bom");
    f.Restore("\xEF\xBB\xBF"
              "CREATE TABLE t (n INT);\r\nINSERT INTO t VALUES (1);\r\n");
    EXPECT_EQ(f.restore->FailedStatements(), 0);
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM t"), "1");
}

TEST(Restore, FailingStatementsAreReportedAndTheRestGoesOn) {
    RestoreFixture f("restore_failures");
    // The fixture's OnError answers eaContinue, so the restore goes on past both bad statements;
    // errors arrive in script order, and the two good inserts leave 2 rows.
    f.Restore("CREATE TABLE t (n INT);\r\nINSERT INTO missing VALUES (1);\r\nINSERT INTO t VALUES (1);\r\n"
              "SELEC 2;\r\nINSERT INTO t VALUES (2);\r\n");
    EXPECT_EQ(f.restore->FailedStatements(), 2);
    ASSERT_EQ(f.errors.size(), 2u);
    EXPECT_NE(f.errors[0].find("missing"), std::string::npos) << f.errors[0];
    EXPECT_NE(f.errors[1].find("SELEC"), std::string::npos) << f.errors[1];
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM t"), "2");
}

// Under NO_BACKSLASH_ESCAPES a backslash before the closing quote is a plain character, as the
// server reads it; read as an escape it would run the string on into the next statements.
TEST(Restore, StringsFollowTheSessionsBackslashMode) {
    RestoreFixture f("restore_backslash_mode");
    f.Restore("CREATE TABLE t (s VARCHAR(10));\r\n"
              "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\r\n"
              "INSERT INTO t VALUES ('a\\');\r\n"
              "DELIMITER $$\r\n"
              "INSERT INTO t VALUES ('b\\'), ('c''\\') $$\r\n"
              "DELIMITER ;\r\n"
              "SET sql_mode = '';\r\n"
              "INSERT INTO t VALUES ('d\\'');\r\n");
    EXPECT_EQ(f.errors, std::vector<std::string>{});
    // In SQL terms, 'a\' and 'b\' keep their backslash and 'c''\' turns the doubled quote into
    // one. With the mode cleared, 'd\'' reads \' as an escaped quote and gives d'. Sorted, the
    // values join as a\|b\|c'\|d'.
    EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(s ORDER BY s SEPARATOR '|') FROM t"), "a\\|b\\|c'\\|d'");
}

TEST(Restore, BadInputFailsClearly) {
    RestoreFixture f("restore_bad");
    EXPECT_THROW(f.restore->RunFile(ScratchPath("no-such-file.sql")), FileOpenError);

    // A binary file is no script: the lexer stops the restore with its message.
    std::string binary;
    for (int i = 0; i < 30000; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    EXPECT_THROW(f.Restore(binary), Error);

    // A dump cut off inside a string: that statement is not executed and counts as failed, the
    // ones before it stay done.
    f.Restore("CREATE TABLE t (n INT);\r\nINSERT INTO t VALUES (1);\r\nUPDATE t SET n = 5 WHERE n = ('2');"
              "\r\nUPDATE t SET n = 3, note = 'cut here;\r\nWHERE n = 2");
    EXPECT_EQ(f.restore->FailedStatements(), 1);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("inside a quoted string"), std::string::npos) << f.errors[0];
    // The first UPDATE matches no row, since no n equals 2, and the cut-off UPDATE never reaches
    // the server, so only the inserted 1 remains.
    EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(n) FROM t"), "1");
}

// ---- round trips ----

TEST(RestoreRoundTrip, NewerGenerationDumpRestoresIdentically) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("restore_rt_source");
    // The stock client builds the source from the sample script, and TMyDump then dumps its
    // routines, tables, data, views and triggers.
    server.Client(kSampleDatabase, source);
    auto connection = server.NewConnection(source);
    TMyDump dump;
    dump.SetConnection(connection.get());
    dump.SetObjects({doStoredProcs, doTables, doData, doViews, doTriggers});
    const std::string path = ScratchPath("restore_rt_newer.sql");
    dump.DumpToFile(path);

    RestoreFixture f("restore_rt_target");
    f.restore->RunFile(path);
    EXPECT_EQ(f.restore->FailedStatements(), 0);
    // The newer generation writes routine and trigger bodies with its own line ends and
    // session settings; what must come back unchanged is every table and row.
    EXPECT_EQ(FirstDifference(Snapshot("restore_rt_target", SnapshotScope::TablesAndRows),
                              Snapshot(source, SnapshotScope::TablesAndRows)),
              "");
    // v_many keeps the ids below 10 of the 3000 sequence rows, so 9. The sample defines one
    // procedure and one function, hence 2 routines, and a single trigger.
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM v_many"), "9");
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM information_schema.routines WHERE routine_schema = DATABASE()"),
              "2");
    EXPECT_EQ(f.Query("SELECT COUNT(*) FROM information_schema.triggers WHERE trigger_schema = DATABASE()"),
              "1");
}

TEST(RestoreRoundTrip, StockDumpRestoresAsTheStockClientDoes) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("restore_stock_source");
    server.Client(kSampleDatabase, source);
    const std::string path = ScratchPath("restore_stock.sql");
    int code = 0;
    RunCommand("mariadb-dump " + server.ClientArgs() + " --routines --triggers " + source + " > " + path,
               code);
    ASSERT_EQ(code, 0);

    const std::string byClient = server.FreshDatabase("restore_stock_client");
    // The same stock dump is restored by the stock client's source command and by TDumpRestore
    // into separate databases, whose full snapshots must then match.
    server.Client("source " + path + "\n", byClient);
    RestoreFixture f("restore_stock_kesto");
    f.restore->RunFile(path);
    EXPECT_EQ(f.restore->FailedStatements(), 0);
    EXPECT_EQ(FirstDifference(Snapshot("restore_stock_kesto"), Snapshot(byClient)), "");
}

} // namespace
} // namespace kesto::test
