// kesto dump against the live server, end to end: the script it writes restores with the stock
// client, every option reaches the script, failures are one line with exit status 1, and
// progress shows on a terminal only.

#include "tests/cli/KestoProcess.h"
#include "tests/cli/SmallShop.h"
#include "tests/support/TestServer.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace kesto::test {
namespace {

// The stock dump of a database, without the parts that differ between two equal databases.
std::string StockDump(const std::string& database) {
    // Leaving out the dump date and comments lets equal databases print the same text. Because
    // stderr is merged in, an error also shows in the compared text and in the failure message.
    int exitCode = 0;
    std::string text = RunCommand("mariadb-dump " + TestServer::Get().ClientArgs() +
                                      " --skip-dump-date --skip-comments " + ShellQuoted(database) + " 2>&1",
                                  exitCode);
    EXPECT_EQ(exitCode, 0) << text;
    return text;
}

// ASSERT_EQ in a void helper ends only this function; the calling test carries on.
void LoadWithStockClient(const std::string& database, const std::string& scriptPath) {
    int exitCode = 0;
    std::string out = RunCommand("mariadb " + TestServer::Get().ClientArgs() + " " + ShellQuoted(database) +
                                     " < " + ShellQuoted(scriptPath) + " 2>&1",
                                 exitCode);
    ASSERT_EQ(exitCode, 0) << out;
}

// Counts newline characters. A one-line message ending in a newline counts 1, and a message
// without a newline counts 0.
size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(KestoDumpTest, ScriptRestoredByStockClientGivesSameDatabase) {
    const std::string source = CreateSmallShop("kesto_cli_round_trip_source");
    const std::string target = TestServer::Get().FreshDatabase("kesto_cli_round_trip_target");
    const std::string script = ScratchPath("shop.sql");

    TKestoRun run = RunKestoOnServer("dump", "--database " + source + " --output " + ShellQuoted(script));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // When writing to a file, a successful dump prints nothing on either stream.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    LoadWithStockClient(target, script);

    // Both databases are dumped by the stock tool, so any difference in table definitions or rows
    // shows up as a text difference.
    EXPECT_EQ(StockDump(target), StockDump(source));
    std::filesystem::remove(script);
}

TEST(KestoDumpTest, StandardOutputCarriesTheSameScriptAsAFile) {
    const std::string shop = CreateSmallShop("kesto_cli_standard_output");
    const std::string script = ScratchPath("shop.sql");

    TKestoRun toFile =
        RunKestoOnServer("dump", "--no-header --database " + shop + " --output " + ShellQuoted(script));
    TKestoRun toPipe = RunKestoOnServer("dump", "--no-header --database " + shop);

    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    ASSERT_EQ(toPipe.exitCode, 0) << toPipe.err;
    EXPECT_EQ(toPipe.err, "");
    // The piped script must match the file byte for byte. Its end is also checked on its own,
    // because a dropped final buffer would cut off that last statement.
    EXPECT_EQ(toPipe.out, ReadFileBytes(script));
    EXPECT_TRUE(toPipe.out.ends_with("/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\r\n"))
        << "the last buffer was lost";
    std::filesystem::remove(script);
}

struct TOptionCase {
    std::string arguments;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// Each option must reach the dump component: a case names the text it brings into the script
// and the text it takes out of it.
TEST(KestoDumpTest, EveryOptionShapesTheScript) {
    const std::string shop = CreateSmallShop("kesto_cli_options");
    // The first case, with no options, pins the defaults that the other cases change, for example
    // no DISABLE KEYS and no BEGIN.
    const TOptionCase cases[] = {
        {"",
         {"-- Dump engine version: ", "-- Database: " + shop, "DROP TABLE IF EXISTS items;",
          "LOCK TABLES items WRITE;", "INSERT INTO items VALUES\r\n", "CREATE TABLE `order lines`",
          "DROP VIEW IF EXISTS item_names;", "/*!40101 SET NAMES utf8mb4 */;",
          "/*!40103 SET TIME_ZONE='+00:00' */;"},
         {"DISABLE KEYS", "BEGIN;", "SYSTEM_VERSIONING_INSERT_HISTORY"}},
        {"--no-header", {"DROP TABLE IF EXISTS items;"}, {"-- Dump engine version", "-- Table structure"}},
        {"--no-drop", {"CREATE TABLE"}, {"DROP TABLE", "DROP VIEW"}},
        {"--quote-names --tables items", {"DROP TABLE IF EXISTS `items`;", "LOCK TABLES `items` WRITE;"}, {}},
        {"--complete-insert", {"INSERT INTO items(id, name, price, ratio, born, note, pic, qty) VALUES"}, {}},
        {"--no-lock", {"INSERT INTO items VALUES"}, {"LOCK TABLES"}},
        {"--disable-keys",
         {"/*!40000 ALTER TABLE items DISABLE KEYS */;", "/*!40000 ALTER TABLE items ENABLE KEYS */;"},
         {}},
        {"--hex-blob", {"0x00FF0A27"}, {}},
        {"--no-extended-insert", {"INSERT INTO items VALUES (1, "}, {"INSERT INTO items VALUES\r\n"}},
        {"--delayed", {"INSERT DELAYED INTO items VALUES"}, {"LOCK TABLES"}},
        {"--commit-batch 2 --no-extended-insert", {"BEGIN;\r\nINSERT INTO items VALUES (1, ", "COMMIT;"}, {}},
        {"--insert-type ignore", {"INSERT IGNORE INTO items VALUES"}, {}},
        {"--insert-type replace", {"REPLACE INTO items VALUES"}, {"INSERT INTO"}},
        {"--fields-as-string", {"  ('1', "}, {"  (1, "}},
        {"--objects tables", {"CREATE TABLE"}, {"INSERT INTO", "CREATE ALGORITHM"}},
        {"--objects data",
         {"TRUNCATE TABLE items;", "INSERT INTO items VALUES"},
         {"CREATE TABLE", "DROP TABLE"}},
        {"--objects database", {"CREATE DATABASE"}, {"CREATE TABLE", "FOREIGN_KEY_CHECKS"}},
        {"--tables items", {"INSERT INTO items VALUES"}, {"order lines", "item_names"}},
        {"--query 'SELECT id, name FROM items WHERE id = 2'",
         {"INSERT INTO items(id, name) VALUES\r\n  (2, 'a\\\\b');"},
         {"  (1, "}},
        {"--charset utf8mb4", {"/*!40101 SET NAMES utf8mb4 */;"}, {}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE attaches the arguments to every failure in this loop pass.
        SCOPED_TRACE("kesto dump " + c.arguments);
        // No --output is given, so the script is read from standard output.
        TKestoRun run = RunKestoOnServer("dump", "--database " + shop + " " + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const auto& text : c.present)
            EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text;
        for (const auto& text : c.absent)
            EXPECT_EQ(run.out.find(text), std::string::npos) << "unwanted: " << text;
    }
}

struct TFailureCase {
    std::string command;
    std::string arguments;
    std::string message;
};

TEST(KestoDumpTest, FailuresAreOneLineAndExitOne) {
    const std::string shop = CreateSmallShop("kesto_cli_failures");
    const std::string missingDirectory = ScratchPath("missing") + "/shop.sql";
    // The "missing" folder is never created, so opening the output fails. The message must quote
    // the full path.
    const TFailureCase cases[] = {
        {"dump", "--database " + shop + " --port 1", "Can't connect"},
        {"dump", "--database " + shop + " --password wrong", "Access denied"},
        {"dump", "--database kesto_cli_no_such_database", "Unknown database"},
        {"dump", "--database " + shop + " --tables no_such_table", "doesn't exist"},
        {"dump", "--database " + shop + " --output " + ShellQuoted(missingDirectory),
         "\"" + missingDirectory + "\". No such file or directory"},
        {"dump", "--database " + shop + " --output /", "Is a directory"},
        {"dump", "--database " + shop + " --query 'SELECT * FROM items, no_such_table'", "doesn't exist"},
        {"tables", "--database kesto_cli_no_such_database", "Unknown database"},
        {"databases", "--port 1", "Can't connect"},
        {"create-database", shop, "database exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kesto " + c.command + " " + c.arguments);
        TKestoRun run = RunKestoOnServer(c.command, c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        // An rfind starting at 0 that returns 0 is a starts-with test.
        EXPECT_EQ(run.err.rfind("kesto: ", 0), 0u) << run.err;
        // Exactly one newline in stderr means a single line.
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A dump that fails half way keeps on standard output what it wrote before the failure, as it
// does in a file: an operator sees how far it came.
TEST(KestoDumpTest, FailedDumpKeepsWhatItWrote) {
    const std::string shop = CreateSmallShop("kesto_cli_half_way");
    // The items table is written in full, up to its UNLOCK TABLES. The DROP for the missing table
    // also reaches standard output before the error stops the dump.
    TKestoRun run = RunKestoOnServer("dump", "--database " + shop + " --tables items,no_such_table");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("UNLOCK TABLES;\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DROP TABLE IF EXISTS no_such_table;"), std::string::npos) << run.out;
}

TEST(KestoDumpTest, ProgressOnlyOnATerminal) {
    const std::string shop = CreateSmallShop("kesto_cli_progress");
    const std::string script = ScratchPath("shop.sql");

    TKestoRun redirected =
        RunKestoOnServer("dump", "--database " + shop + " --output " + ShellQuoted(script));
    ASSERT_EQ(redirected.exitCode, 0) << redirected.err;
    // With stderr redirected away from a terminal, no progress is printed.
    EXPECT_EQ(redirected.err, "");

    std::string screen =
        RunKestoOnServerTerminal("dump", "--database " + shop + " --output " + ShellQuoted(script));
    EXPECT_NE(screen.find("] items 100%"), std::string::npos) << screen;
    // The progress line shows a running count out of a total of 3.
    EXPECT_NE(screen.find("/3] "), std::string::npos) << screen;
    // The line is erased at the end, so that the shell prompt starts at the left margin.
    EXPECT_TRUE(screen.ends_with("\r\x1b[K")) << screen;
    EXPECT_NE(ReadFileBytes(script).find("UNLOCK TABLES;"), std::string::npos);
    std::filesystem::remove(script);
}

} // namespace
} // namespace kesto::test
