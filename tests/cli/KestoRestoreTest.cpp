// kesto restore and kesto dump --manager end to end: both generations of the script come back
// through kesto restore, and a failing statement is reported without being taken for success.

#include "tests/cli/KestoProcess.h"
#include "tests/cli/SmallShop.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// EXTENDED makes the server read every row to compute the checksum. Each result line names the
// table as database.table, and the callers strip that prefix before they compare.
std::string Checksums(const std::string& database, const std::string& tables) {
    return TestServer::Get().Client("CHECKSUM TABLE " + tables + " EXTENDED;", database);
}

// Dumps the same source once per script generation, with empty options meaning the newer one. Each
// dump goes into its own target named after the case and is restored with kesto restore, which
// must write nothing to standard error.
TEST(KestoRestoreTest, BothGenerationsComeBackThroughRestore) {
    const std::string source = CreateSmallShop("kesto_cli_restore_source");
    // Only the two tables are checksummed; the view is left out of the list.
    const std::string tableList = "items, `order lines`";
    struct Case {
        const char* what;
        std::string options;
    } cases[] = {{"newer", ""}, {"manager", "--manager"}};
    for (const auto& c : cases) {
        const std::string target =
            TestServer::Get().FreshDatabase(std::string("kesto_cli_restore_") + c.what);
        const std::string script = ScratchPath(std::string(c.what) + ".sql");
        TKestoRun dump = RunKestoOnServer("dump", c.options + " --database " + source + " --output " +
                                                      ShellQuoted(script));
        ASSERT_EQ(dump.exitCode, 0) << c.what << ": " << dump.err;
        TKestoRun restore = RunKestoOnServer("restore", "--database " + target + " " + ShellQuoted(script));
        EXPECT_EQ(restore.exitCode, 0) << c.what << ": " << restore.err;
        EXPECT_EQ(restore.err, "") << c.what;
        // Removes every "db." prefix, so the checksum lists of two databases compare by table name
        // and checksum only. For example, "kesto_cli_restore_newer.items 123" becomes "items 123".
        auto withoutNames = [&](std::string text, const std::string& db) {
            for (size_t at; (at = text.find(db + ".")) != std::string::npos;)
                text.erase(at, db.size() + 1);
            return text;
        };
        EXPECT_EQ(withoutNames(Checksums(target, tableList), target),
                  withoutNames(Checksums(source, tableList), source))
            << c.what;
    }
}

TEST(KestoRestoreTest, GbkTextSurvivesBothGenerationsOnAGbkConnection) {
    const TestServer& server = TestServer::Get();
    const std::string source = server.FreshDatabase("kesto_cli_gbk_source");
    // 0x95 0x5C is one GBK character whose trail byte is a backslash.
    server.Client("CREATE TABLE g (s VARCHAR(10) CHARACTER SET gbk);"
                  "INSERT INTO g VALUES (CONVERT(X'955C6E27955C' USING gbk));",
                  source);
    // Both generations read the same source. The target name and the script path are reused, and
    // the target is made fresh in each round.
    for (const std::string generation : {"", "--manager"}) {
        const std::string target = server.FreshDatabase("kesto_cli_gbk_target");
        const std::string script = ScratchPath("gbk.sql");
        TKestoRun dump = RunKestoOnServer("dump", generation + " --charset gbk --database " + source +
                                                      " --output " + ShellQuoted(script));
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        TKestoRun restore =
            RunKestoOnServer("restore", "--charset gbk --database " + target + " " + ShellQuoted(script));
        EXPECT_EQ(restore.exitCode, 0) << restore.err;
        // The value is compared as hex, so the stored bytes are checked, including the trail byte
        // that equals a backslash, and not how the client happens to display them.
        EXPECT_EQ(server.Client("SELECT HEX(s) FROM g;", target), "955C6E27955C\n") << generation;
    }
}

TEST(KestoRestoreTest, FailingStatementIsReportedAndTheRestGoesOn) {
    const std::string script = ScratchPath("failing.sql");
    WriteFileBytes(
        script,
        "CREATE TABLE a (n INT);\r\nINSERT INTO missing VALUES (1);\r\nINSERT INTO a VALUES (2);\r\n");
    std::string target;
    // Runs once on one connection and once with --parallel 2. Both runs must report the failure in
    // the same form and still run the third statement.
    for (const std::string connections : {"", "--parallel 2 "}) {
        target = TestServer::Get().FreshDatabase("kesto_cli_restore_failure");
        TKestoRun restore =
            RunKestoOnServer("restore", connections + "--database " + target + " " + ShellQuoted(script));
        // Exit 1 marks the failure of the work even though the statements after the failing one
        // succeeded.
        EXPECT_EQ(restore.exitCode, 1) << connections;
        // the line where the statement begins, as the stock client counts it
        EXPECT_EQ(restore.err.rfind("kesto: line 2: ", 0), 0u) << restore.err;
        EXPECT_NE(restore.err.find("doesn't exist\n  in: INSERT INTO missing VALUES (1)\n"),
                  std::string::npos)
            << restore.err;
        EXPECT_NE(restore.err.find("kesto: 1 statement(s) of"), std::string::npos) << restore.err;
        // Shows that the INSERT after the failed one still ran.
        EXPECT_EQ(TestServer::Get().Client("SELECT n FROM a;", target), "2\n") << connections;
    }

    // target is the database of the last round. A missing script file must also end with exit 1,
    // and the message must name the path.
    TKestoRun missing = RunKestoOnServer("restore", "--database " + target + " /nonexistent/dump.sql");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("/nonexistent/dump.sql"), std::string::npos) << missing.err;
}

// Asked for several connections, a restore that has to go on on one says from where, on a
// terminal; from cron it stays quiet.
TEST(KestoRestoreTest, ParallelRestoreOnOneConnectionSaysFromWhichLine) {
    const std::string script = ScratchPath("session_state.sql");
    WriteFileBytes(script,
                   "CREATE TABLE u (id INT AUTO_INCREMENT PRIMARY KEY);\nINSERT INTO u VALUES (NULL);\n"
                   "SET @id = LAST_INSERT_ID();\nINSERT INTO u VALUES (@id + 1);\n");
    const std::string note = "kesto: from line 3 on, the script ran on one connection";
    std::string target = TestServer::Get().FreshDatabase("kesto_cli_restore_one_connection");
    const std::string shown =
        RunKestoOnServerTerminal("restore", "--parallel 2 --database " + target + " " + ShellQuoted(script));
    EXPECT_NE(shown.find(note), std::string::npos) << shown;
    // "1,2" shows that the fourth statement saw the @id set by the third one: the NULL
    // auto-increment insert gives 1, and @id + 1 gives 2.
    EXPECT_EQ(TestServer::Get().Client("SELECT GROUP_CONCAT(id ORDER BY id) FROM u;", target), "1,2\n");

    target = TestServer::Get().FreshDatabase("kesto_cli_restore_one_connection");
    // The same restore without a terminal must succeed and leave standard error empty.
    TKestoRun quiet =
        RunKestoOnServer("restore", "--parallel 2 --database " + target + " " + ShellQuoted(script));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(KestoRestoreTest, StandardInputPlainOrCompressed) {
    const std::string script = ScratchPath("piped.sql");
    WriteFileBytes(script, "CREATE TABLE p (n INT);\nINSERT INTO p VALUES (1), (2);\n");
    struct Case {
        const char* what;
        std::string compress; // a command that writes the script to its standard output
    } cases[] = {{"plain", "cat"}, {"gzip", "gzip -c"}, {"zstd", "zstd -q -c"}};
    for (const auto& c : cases) {
        const std::string input = ScratchPath("piped.input");
        int code = 0;
        // With cat the input stays plain. The restore reads "-" as standard input with no
        // compression option, so kesto itself has to tell plain, gzip and zstd apart.
        RunCommand(std::string(c.compress) + " < " + ShellQuoted(script) + " > " + ShellQuoted(input), code);
        ASSERT_EQ(code, 0) << c.what;
        const std::string target = TestServer::Get().FreshDatabase("kesto_cli_restore_stdin");
        TKestoRun restore = RunKestoOnServerReading(input, "restore", "--database " + target + " -");
        EXPECT_EQ(restore.exitCode, 0) << c.what << ": " << restore.err;
        // The two inserted rows give 1 + 2 = 3.
        EXPECT_EQ(TestServer::Get().Client("SELECT SUM(n) FROM p;", target), "3\n") << c.what;
    }
}

} // namespace
} // namespace kesto::test
