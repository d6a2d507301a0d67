// Rows that SELECT * and a bare INSERT would lose or change: invisible, generated and history
// columns, TIMESTAMP instants, 4-byte text, _bin text under --hex-blob; and names that resolve to
// the wrong table (another database's table, a table named a.b, triggers of look-alike tables).

#include "tests/dump/DumpTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// The script every fixture database here is loaded from, found under the directory the build
// passes in as KESTO_FIDELITY_DIR.
const std::string kRowsFixture = std::string(KESTO_FIDELITY_DIR) + "/rows.sql";

// Empties or creates the database under the given name, then runs the whole fixture script in it
// through the stock client; returns the name it was given, so a test can hold the loaded
// database's name in one const.
std::string LoadRowsFixture(const std::string& database) {
    const auto& server = TestServer::Get();
    server.FreshDatabase(database);
    server.Client(ReadFileBytes(kRowsFixture), database);
    return database;
}

// Some line holds the text.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    // Matches a piece of a line, not a whole line, so an absent text fails the check wherever it
    // appears in any line.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The stock dump tool's text of the rows, history included; triggers are compared elsewhere.
std::string RowsSnapshot(const std::string& database) {
    // --skip-dump-date and --skip-comments leave out text that differs between runs, so two
    // snapshots of equal data compare equal; --hex-blob writes binary values as hex, and
    // --dump-history adds the history rows of system-versioned tables.
    int code = 0;
    std::string out = RunCommand("mariadb-dump " + TestServer::Get().ClientArgs() +
                                     " --skip-dump-date --skip-comments --skip-triggers --hex-blob"
                                     " --dump-history " +
                                     database + " 2>&1",
                                 code);
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
    // void; with stderr merged in, a failure shows the tool's message.
    EXPECT_EQ(code, 0) << out;
    return out;
}

// Feeds the script through shell redirection, so the path is shell-quoted; extra client options go
// before the database name.
void LoadWithStockClient(const std::string& database, const std::string& path, const std::string& args = "") {
    int code = 0;
    std::string out = RunCommand("mariadb " + TestServer::Get().ClientArgs() + " " + args + " " + database +
                                     " < " + ShellQuoted(path) + " 2>&1",
                                 code);
    // A fatal failure here only returns from this helper; the calling test goes on to its own
    // checks.
    ASSERT_EQ(code, 0) << out;
}

// present: texts that must each appear on some line of the dump; absent: texts that must appear on
// none.
struct TFormCase {
    const char* what;
    bool history, hexBlob;
    std::vector<std::string> present, absent;
};

TEST(RowFidelity, EachTrapHasItsStatementForm) {
    const std::string db = LoadRowsFixture("row_fidelity_forms");
    // By default the invisible column is named in the column list, the generated one is left out,
    // and a versioned table gets only its current row in a bare INSERT. With history, the history
    // rows are inserted between a save and a restore of SYSTEM_VERSIONING_INSERT_HISTORY, with the
    // period columns named. Under hex-blob the _bin text and the JSON stay quoted text while the
    // binary value becomes 0x00FF27.
    const TFormCase cases[] = {
        {"defaults",
         false,
         false,
         {"INSERT INTO invisible_cols(id, hidden, note) VALUES", "  (1, 'hidden1', 'a'),",
          "INSERT INTO generated_cols(id, price, qty) VALUES", "  (1, 2.50, 4),",
          "INSERT INTO versioned VALUES", "  (1, 'paid');", "INSERT INTO versioned_period(id, state) VALUES",
          "  (1, 'final');", "  (1, '😀 smile'),"},
         {"  (1, 'new', ", "SYSTEM_VERSIONING_INSERT_HISTORY"}},
        {"history",
         true,
         false,
         {"/*M!101100 SET @OLD_SYSTEM_VERSIONING_INSERT_HISTORY=@@SYSTEM_VERSIONING_INSERT_HISTORY, "
          "SYSTEM_VERSIONING_INSERT_HISTORY=1 */;",
          "INSERT INTO versioned(id, state, row_start, row_end) VALUES",
          "INSERT INTO versioned_period(id, state, valid_from, valid_to) VALUES",
          "/*M!101100 SET SYSTEM_VERSIONING_INSERT_HISTORY=@OLD_SYSTEM_VERSIONING_INSERT_HISTORY */;"},
         {"INSERT INTO versioned VALUES"}},
        {"hex-blob: _bin text and JSON stay text",
         false,
         true,
         {"  (1, 'Köln', 'Ünï', '{\\\"city\\\": \\\"Köln\\\"}', 0x00FF27);"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so one case's options never reach the next.
        DumpFixture f(db);
        // Only these six tables, so the checks see no rows of other fixture tables.
        f.dump.SetTableNames(
            "invisible_cols, generated_cols, versioned, versioned_period, emoji, latin1_bin");
        f.dump.Options().DumpHistory = c.history;
        f.dump.Options().SetHexBlob(c.hexBlob);
        const auto lines = f.DumpLines();
        for (const auto& text : c.present)
            EXPECT_TRUE(Contains(lines, text)) << "missing: " << text;
        for (const auto& text : c.absent)
            EXPECT_FALSE(Contains(lines, text)) << "unwanted: " << text;
    }
}

// The stock client reads a script in its default utf8mb3 unless the script names its character
// set, and knows nothing of history rows unless the script asks for them.
TEST(RowFidelity, StockClientWithItsDefaultsRestoresEveryRow) {
    const auto& server = TestServer::Get();
    const std::string source = LoadRowsFixture("row_fidelity_source");
    // Both value forms must restore the same rows.
    for (bool hexBlob : {false, true}) {
        SCOPED_TRACE(hexBlob ? "hex-blob" : "escaped text");
        DumpFixture f(source);
        f.dump.Options().DumpHistory = true;
        f.dump.Options().SetHexBlob(hexBlob);
        const std::string path = ScratchPath("row_fidelity.sql");
        f.dump.DumpToFile(path);
        // Emptied again on each pass, so the second load does not land on the first one's rows.
        const std::string target = server.FreshDatabase("row_fidelity_target");
        LoadWithStockClient(target, path);
        EXPECT_EQ(RowsSnapshot(target), RowsSnapshot(source));
        // The invisible column is not returned by SELECT *, so it is read by name; one NULL among
        // the three values shows NULLs survive too.
        EXPECT_EQ(server.Client("SELECT hidden FROM invisible_cols ORDER BY id", target),
                  "hidden1\nNULL\nhidden3\n");
        // Three rows over all system time, so the history rows were restored along with the
        // current ones.
        EXPECT_EQ(server.Client("SELECT COUNT(*) FROM versioned FOR SYSTEM_TIME ALL", target), "3\n");
        EXPECT_EQ(server.Client("SELECT v FROM `a.b`", target), "dot\n"); // and every table after it
    }
}

// Two instants an hour apart that Berlin shows as the same wall-clock time (the night daylight
// saving ends), dumped by a session in Berlin and restored by one in New York.
TEST(RowFidelity, TimestampsKeepTheirInstantsAcrossZones) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("row_fidelity_zone_source");
    // Stored under UTC, so the instants are fixed: 00:30 UTC is 02:30 summer time in Berlin and
    // 01:30 UTC is 02:30 winter time; the third is the second before Berlin moves its clocks
    // forward.
    server.Client("SET time_zone = '+00:00'; CREATE TABLE moments (id INT PRIMARY KEY, at TIMESTAMP NULL);"
                  "INSERT INTO moments VALUES (1, '2021-10-31 00:30:00'), (2, '2021-10-31 01:30:00'),"
                  "(3, '2024-03-31 00:59:59');",
                  source);
    // UNIX_TIMESTAMP gives a number that does not depend on the session's zone, so equal output
    // means equal instants.
    const std::string instants = "SELECT id, UNIX_TIMESTAMP(at) FROM moments ORDER BY id";
    DumpFixture f(source);
    // Opened and set to Berlin before the dump, so the dump runs in that session and writes Berlin
    // wall-clock times unless it changes the zone itself.
    f.connection->Open();
    f.connection->ExecuteDirect("SET time_zone = 'Europe/Berlin'");
    const std::string path = ScratchPath("row_fidelity_zone.sql");
    f.dump.DumpToFile(path);
    EXPECT_EQ(f.connection->FirstColumn("SELECT @@SESSION.time_zone"),
              std::vector<std::string>{"Europe/Berlin"})
        << "the session's own zone is put back";

    const std::string target = server.FreshDatabase("row_fidelity_zone_target");
    // The restoring session runs in New York; the inner quotes are for the shell.
    LoadWithStockClient(target, path, "--init-command=\"SET time_zone = 'America/New_York'\"");
    EXPECT_EQ(server.Client(instants, target), server.Client(instants, source));
}

// tables: the table list; query: a SELECT handed to the dump instead of a table list; objects: the
// sections written.
struct TNameCase {
    const char* what;
    std::string tables, query;
    TMyDumpObjects objects;
    std::vector<std::string> present, absent;
};

TEST(NameResolution, EachNameReachesItsOwnTable) {
    const auto& server = TestServer::Get();
    const std::string db = LoadRowsFixture("name_resolution");
    server.FreshDatabase("name_resolution_other");
    server.Client("CREATE TABLE t (x INT, g INT AS (x * 2)); INSERT INTO t (x) VALUES (7);",
                  "name_resolution_other");
    // Two tables named t with a generated column g, one in each database, holding different rows
    // so a restore into the wrong one shows.
    server.Client("CREATE TABLE t (x INT, g INT AS (x * 2)); INSERT INTO t (x) VALUES (1), (2);", db);
    // A query on another database's table writes names qualified by that database and leaves the
    // generated column out of the column list. In t_1 the underscore, read as a LIKE wildcard,
    // would also match tx1. a.b is one quoted table name, not table b of database a.
    const TNameCase cases[] = {
        {"a query on another database's table",
         "",
         "SELECT * FROM name_resolution_other.t",
         {doTables, doData},
         {"DROP TABLE IF EXISTS `name_resolution_other`.`t`;", "CREATE TABLE `name_resolution_other`.`t` (",
          "INSERT INTO `name_resolution_other`.`t`(x) VALUES", "  (7);"},
         {"DROP TABLE IF EXISTS t;"}},
        {"the triggers of t_1, not of tx1", "t_1", "", {doTables, doTriggers}, {"t_1_ai"}, {"tx1_ai"}},
        {"a table named a.b in the table list",
         "a.b",
         "",
         {doTables, doData},
         {"DROP TABLE IF EXISTS `a.b`;", "CREATE TABLE `a.b` (", "INSERT INTO `a.b` VALUES"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DumpFixture f(db);
        f.dump.SetTableNames(c.tables);
        f.dump.SetObjects(c.objects);
        const auto lines = f.DumpLines(c.query);
        for (const auto& text : c.present)
            EXPECT_TRUE(Contains(lines, text)) << "missing: " << text;
        for (const auto& text : c.absent)
            EXPECT_FALSE(Contains(lines, text)) << "unwanted: " << text;
    }

    // Restored into the current database, the query's script leaves the current t alone.
    DumpFixture f(db);
    // The script comes from a query, not a table list.
    const std::string path = ScratchPath("name_resolution.sql");
    f.dump.DumpToFile(path, "SELECT * FROM name_resolution_other.t");
    // Changed after the dump, so the restore has something to put back: 70 becomes 7 again, and g
    // follows as 14.
    server.Client("UPDATE t SET x = 70", "name_resolution_other");
    LoadWithStockClient(db, path);
    // The current database's t keeps its rows 1 and 2, so the script's qualified names never
    // reached it.
    EXPECT_EQ(server.Client("SELECT x, g FROM t ORDER BY x", db), "1\t2\n2\t4\n");
    EXPECT_EQ(server.Client("SELECT x, g FROM t", "name_resolution_other"), "7\t14\n");
}

} // namespace
} // namespace kesto::test
