// What kesto dump takes and how it writes it: compressed files that the stock gzip and zstd
// read back as the plain script, several databases in one script, tables left out by pattern
// and rows chosen by a condition.

#include "tests/cli/KestoProcess.h"
#include "tests/cli/SmallShop.h"
#include "tests/support/TestServer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// The small shop plus a table of about 2 MB, so that compressed output spans many blocks.
std::string CreateShopWithBulk(const std::string& name) {
    CreateSmallShop(name);
    // Each note is the row number, a space and the 32-character MD5 hex repeated three times,
    // about 100 bytes. Over 20000 rows that comes to roughly 2 MB, which the size check below
    // relies on. The repeated text also compresses well.
    TestServer::Get().Client(
        "CREATE TABLE bulk (id INT PRIMARY KEY, note VARCHAR(200));"
        "INSERT INTO bulk SELECT seq, CONCAT(seq, ' ', REPEAT(MD5(seq), 3)) FROM seq_1_to_20000;",
        name);
    return name;
}

TEST(KestoDumpSelectionTest, CompressedDumpsDecompressToThePlainScript) {
    const std::string database = CreateShopWithBulk("kesto_cli_compress");
    const std::string plainPath = ScratchPath("plain.sql");
    TKestoRun plain =
        RunKestoOnServer("dump", "--no-header --database " + database + " --output " + plainPath);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string expected = ReadFileBytes(plainPath);
    ASSERT_GT(expected.size(), 2'000'000u);

    // Compression is picked either by the file's suffix or by --compress, which overrides the
    // suffix. With "--compress none", a file named .gz holds the plain script and is read back
    // with cat.
    struct {
        const char* what;
        std::string fileName; // empty: standard output
        std::string options;
        std::string decompress;
    } cases[] = {
        {"zstd by name", "dump.sql.zst", "", "zstd -dc"},
        {"gzip by name", "dump.sql.gz", "", "gzip -dc"},
        {"zstd by option", "dump.sql", "--compress zstd", "zstd -dc"},
        {"none despite the name", "dump.sql.gz", "--compress none", "cat"},
        {"gzip to standard output", "", "--compress gzip", "gzip -dc"},
        {"zstd to standard output", "", "--compress zstd", "zstd -dc"},
    };
    for (const auto& c : cases) {
        // Standard-output cases are redirected by the shell into a file named stdout, so every
        // case has a path to decompress.
        const std::string path = ScratchPath(c.fileName.empty() ? "stdout" : c.fileName);
        const std::string target = c.fileName.empty() ? " > " + path : " --output " + path;
        TKestoRun run =
            RunKestoOnServer("dump", "--no-header --database " + database + " " + c.options + target);
        ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        // Files written through --output must have exactly owner read and write (mode 0600). Files
        // made by shell redirection are not checked, because the shell creates them.
        if (!c.fileName.empty()) {
            const auto permissions = std::filesystem::status(path).permissions();
            EXPECT_EQ(permissions & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << c.what;
        }
        int code = 0;
        const std::string text = RunCommand(c.decompress + " " + path, code);
        EXPECT_EQ(code, 0) << c.what;
        // Using EXPECT_TRUE on == keeps a 2 MB diff out of the failure message, which reports only
        // the two sizes.
        EXPECT_TRUE(text == expected)
            << c.what << ": " << text.size() << " bytes against " << expected.size();
        // Compressed output must be under a third of the plain size. For a 2.1 MB script the file
        // must be below 700 KB. The check is skipped when the file is plain.
        if (c.decompress != "cat") {
            EXPECT_LT(std::filesystem::file_size(path) * 3, expected.size()) << c.what;
        }
    }
}

// Compressed dumps come back through kesto restore, from a file and from standard input.
TEST(KestoDumpSelectionTest, CompressedDumpsComeBackThroughKestoRestore) {
    const TestServer& server = TestServer::Get();
    const std::string source = CreateSmallShop("kesto_cli_compressed_source");
    const std::string checksums = "CHECKSUM TABLE items, `order lines` EXTENDED;";
    // CHECKSUM TABLE prints tables as db.table. Every "db." is removed, searching again from the
    // start after each erase, so results from the source and target databases compare equal.
    auto withoutName = [](std::string text, const std::string& db) {
        for (size_t at; (at = text.find(db + ".")) != std::string::npos;)
            text.erase(at, db.size() + 1);
        return text;
    };
    const std::string expected = withoutName(server.Client(checksums, source), source);
    struct {
        const char* what;
        std::string fileName;
        bool fromStandardInput;
    } cases[] = {
        {"zstd file", "shop.sql.zst", false},
        {"gzip file", "shop.sql.gz", false},
        {"zstd on standard input", "shop.sql.zst", true},
        {"gzip on standard input", "shop.sql.gz", true},
    };
    for (const auto& c : cases) {
        const std::string script = ScratchPath(c.fileName);
        // The suffix of the output name alone chooses the compression here.
        TKestoRun dump = RunKestoOnServer("dump", "--database " + source + " --output " + script);
        ASSERT_EQ(dump.exitCode, 0) << c.what << ": " << dump.err;
        // FreshDatabase is called in every case, so each restore gets its own target.
        const std::string target = server.FreshDatabase("kesto_cli_compressed_target");
        TKestoRun restore = c.fromStandardInput
                                ? RunKestoOnServerReading(script, "restore", "--database " + target + " -")
                                : RunKestoOnServer("restore", "--database " + target + " " + script);
        EXPECT_EQ(restore.exitCode, 0) << c.what << ": " << restore.err;
        EXPECT_EQ(withoutName(server.Client(checksums, target), target), expected) << c.what;
    }
}

TEST(KestoDumpSelectionTest, FailedCompressedWriteIsReported) {
    const std::string database = CreateSmallShop("kesto_cli_compress_full");
    // Every write to /dev/full fails with ENOSPC, whose text is "No space left on device". Each
    // compressor must report it and exit 1.
    for (const char* compression : {"zstd", "gzip"}) {
        TKestoRun run = RunKestoOnServer("dump", "--database " + database + " --compress " + compression +
                                                     " --output /dev/full");
        EXPECT_EQ(run.exitCode, 1) << compression;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos)
            << compression << ": " << run.err;
    }
    // A dump that fails half way leaves nothing under the name, nor a temporary file beside it.
    const std::string folder = ScratchPath("failed");
    std::filesystem::create_directories(folder);
    // The unknown column makes the dump fail. The folder must then be empty: no file under the
    // name and no temporary file.
    TKestoRun run =
        RunKestoOnServer("dump", "--database " + database + " --where 'no_such_column = 1' --output " +
                                     folder + "/shop.sql.zst");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A user who sees only two databases (and mysql, which --all-databases must leave out) dumps
// everything it sees; both databases come back from the one script.
TEST(KestoDumpSelectionTest, AllDatabasesRestoresEveryUserDatabase) {
    const TestServer& server = TestServer::Get();
    const std::string account = "kesto_alldb";
    const std::string password = "alldb-pw";
    server.Client("DROP DATABASE IF EXISTS kesto_alldb_a; DROP DATABASE IF EXISTS kesto_alldb_b;"
                  "CREATE DATABASE kesto_alldb_a; CREATE DATABASE kesto_alldb_b;"
                  "CREATE TABLE kesto_alldb_a.t (id INT PRIMARY KEY, s TEXT);"
                  "INSERT INTO kesto_alldb_a.t VALUES (1, 'a''1'), (2, NULL);"
                  "CREATE TABLE kesto_alldb_b.u (d DECIMAL(10,2), b BLOB);"
                  "INSERT INTO kesto_alldb_b.u VALUES (12.50, X'00FF0A'), (-1, '');"
                  "CREATE VIEW kesto_alldb_b.v AS SELECT d FROM kesto_alldb_b.u;");
    // The same account is created for both hosts, so it matches whichever of the two the
    // connection comes from.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const std::string user = "'" + account + "'@'" + host + "'";
        // In grant database patterns, _ is a one-character wildcard, so the underscores are
        // escaped. The pattern covers kesto_alldb_a and kesto_alldb_b. The account can also read
        // mysql.db, yet mysql must still be left out of the script.
        server.Client("DROP USER IF EXISTS " + user + "; CREATE USER " + user + " IDENTIFIED BY '" +
                      password + "'; GRANT ALL ON `kesto\\_alldb\\_%`.* TO " + user +
                      "; GRANT SELECT ON mysql.db TO " + user + ";");
    }
    const std::string checksums = "CHECKSUM TABLE kesto_alldb_a.t, kesto_alldb_b.u EXTENDED;";
    const std::string before = server.Client(checksums);

    const std::string script = ScratchPath("all.sql.zst");
    // The user comes from the command line and the password from the environment. --no-defaults
    // keeps option files from supplying other settings.
    TKestoRun dump = RunKestoWithEnvironment(
        "MYSQL_PWD=" + password, "dump --no-defaults --all-databases -h " + server.host + " -P " +
                                     std::to_string(server.port) + " -u " + account + " --output " + script);
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    int code = 0;
    const std::string text = RunCommand("zstd -dc " + script, code);
    // Neither system database may be created by the script.
    for (const char* system : {"mysql", "information_schema"})
        EXPECT_EQ(text.find("CREATE DATABASE " + std::string(system) + ";"), std::string::npos) << system;
    // One script, so one completion line, and only at its very end.
    const size_t completed = text.find("-- Dump completed ");
    ASSERT_NE(completed, std::string::npos);
    EXPECT_EQ(text.find("-- Dump completed ", completed + 1), std::string::npos);
    // Adding 2 past the first CRLF after the completion line must land exactly on the end of the
    // text. This means the line ends in CRLF and nothing follows it.
    EXPECT_EQ(text.find("\r\n", completed) + 2, text.size());

    // The databases are dropped and the restore runs without --database, so the script itself must
    // create and select both.
    server.Client("DROP DATABASE kesto_alldb_a; DROP DATABASE kesto_alldb_b;");
    TKestoRun restore = RunKestoOnServer("restore", script);
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(server.Client(checksums), before);
    // The view must come back too: 12.50 + (-1) = 11.50.
    EXPECT_EQ(server.Client("SELECT SUM(d) FROM kesto_alldb_b.v;"), "11.50\n");
    for (const char* host : {"localhost", "127.0.0.1"})
        server.Client("DROP USER '" + account + "'@'" + host + "';");
}

struct TSelectionCase {
    const char* what;
    std::string options;
    std::vector<std::string> dumped;
    std::vector<std::string> left;
    // This is compared with GROUP_CONCAT output, so a restore of an empty orders table expects
    // "NULL".
    std::string orderIds; // the ids of orders after a restore; empty: orders not dumped
};

// PrintTo makes test output show the case name instead of the struct's bytes.
void PrintTo(const TSelectionCase& c, std::ostream* out) {
    *out << c.what;
}

class DumpSelectionTest : public ::testing::TestWithParam<TSelectionCase> {};

TEST_P(DumpSelectionTest, DumpsWhatTheOptionsSay) {
    const TSelectionCase& c = GetParam();
    const TestServer& server = TestServer::Get();
    // Each case's name goes into its database name, so cases never share tables.
    const std::string database = server.FreshDatabase(std::string("kesto_cli_select_") + c.what);
    // The names are chosen so each pattern reaches a different table. log_2024 matches log_* and
    // log_202[0-4], order_log matches *_log, and items matches ?tems.
    server.Client(
        "CREATE TABLE orders (id INT PRIMARY KEY, total DECIMAL(8,2));"
        "INSERT INTO orders VALUES (1, 10), (2, 20), (3, 30), (4, 40), (5, 50);"
        "CREATE TABLE order_log (id INT); INSERT INTO order_log VALUES (1), (9);"
        "CREATE TABLE log_2024 (id INT); INSERT INTO log_2024 VALUES (3);"
        "CREATE TABLE items (id INT, name VARCHAR(20)); INSERT INTO items VALUES (2, 'pen'), (7, 'ink');",
        database);
    const std::string script = ScratchPath("selection.sql");
    TKestoRun dump =
        RunKestoOnServer("dump", "--database " + database + " " + c.options + " --output " + script);
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::string text = ReadFileBytes(script);
    for (const auto& table : c.dumped)
        EXPECT_NE(text.find("CREATE TABLE `" + table + "`"), std::string::npos) << table;
    for (const auto& table : c.left)
        EXPECT_EQ(text.find("CREATE TABLE `" + table + "`"), std::string::npos) << table;
    // When orders are not dumped, there is nothing to restore or count.
    if (c.orderIds.empty()) return;
    const std::string target = server.FreshDatabase(std::string("kesto_cli_selected_") + c.what);
    // The script is run as-is by the stock client into a second database, and the remaining order
    // ids are read back from there.
    server.Client(text, target);
    EXPECT_EQ(server.Client("SELECT GROUP_CONCAT(id ORDER BY id) FROM orders;", target), c.orderIds + "\n");
}

// The name generator returns what, so every what must be a valid gtest name: letters, digits and
// underscores. In WhereWithOr, id 1 matches the first condition and id 5 (total 50) the second. In
// WhereNoRowMatches, the table is created but stays empty.
INSTANTIATE_TEST_SUITE_P(
    Filters, DumpSelectionTest,
    ::testing::Values(
        TSelectionCase{"ExcludePatterns",
                       "--exclude-tables 'log_*,*_log'",
                       {"orders", "items"},
                       {"order_log", "log_2024"},
                       "1,2,3,4,5"},
        TSelectionCase{"ExcludeCharacterClass",
                       "--exclude-tables 'log_202[0-4],?tems'",
                       {"orders", "order_log"},
                       {"log_2024", "items"},
                       "1,2,3,4,5"},
        TSelectionCase{"ExcludeEverything",
                       "--exclude-tables '*'",
                       {},
                       {"orders", "items", "order_log", "log_2024"},
                       ""},
        TSelectionCase{"ExcludeFromNamedTables",
                       "--tables orders,order_log --exclude-tables '*_log'",
                       {"orders"},
                       {"order_log", "items", "log_2024"},
                       "1,2,3,4,5"},
        TSelectionCase{"Where", "--tables orders --where 'id > 2'", {"orders"}, {"items"}, "3,4,5"},
        TSelectionCase{
            "WhereWithOr", "--tables orders --where 'id = 1 OR total >= 50'", {"orders"}, {}, "1,5"},
        TSelectionCase{"WhereNoRowMatches", "--tables orders --where 'id > 100'", {"orders"}, {}, "NULL"}),
    [](const ::testing::TestParamInfo<TSelectionCase>& c) { return c.param.what; });

} // namespace
} // namespace kesto::test
