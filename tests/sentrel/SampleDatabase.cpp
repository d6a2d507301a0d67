/*
 * Builds a fixed sample database through the test server's client and checks that a dump file
 * restores it. CreateSampleDatabase fills the source database first. ExpectRestoresToSameContent
 * then loads the dump into a database named after the source with "_restored" appended. It passes
 * when ObjectContent gives the same text for both databases.
 */
#include "tests/sentrel/SampleDatabase.h"

#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Rows enough that the row progress passes through many percentages.
constexpr int kItemRows = 400;

// Builds a text fingerprint of the database: table definitions, then every row of each table and
// view. Binary and text columns go through HEX so raw bytes compare as text, and ORDER BY id keeps
// row order the same in both databases.
std::string ObjectContent(const std::string& database) {
    const TestServer& server = TestServer::Get();
    std::string out;
    out += server.Client("SHOW CREATE TABLE items; SHOW CREATE TABLE notes;", database);
    out += server.Client("SELECT id, name, price, added, HEX(raw) FROM items ORDER BY id;", database);
    out += server.Client("SELECT id, HEX(body), memo FROM notes ORDER BY id;", database);
    out += server.Client("SELECT * FROM cheap_items ORDER BY id;", database);
    return out;
}

} // namespace

void CreateSampleDatabase(const std::string& database) {
    const TestServer& server = TestServer::Get();
    server.FreshDatabase(database);
    // seq_1_to_N is the sequence table of MariaDB's sequence engine and yields the rows 1 to 400.
    // raw holds seq as four bytes, so seq 10 becomes '0000000A' and then the bytes 00 00 00 0A.
    // The notes rows cover a quote, a backslash, a newline, NULL against '', a tab and a NUL
    // character. The view keeps items with price < 5, which are seq 1 to 3 (3 × 1.25 = 3.75).
    server.Client("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(12,2), "
                  "added DATETIME(3), raw VARBINARY(16));"
                  "INSERT INTO items SELECT seq, CONCAT('货品 ', seq), seq * 1.25, "
                  "'2024-03-05 09:05:00.125' + INTERVAL seq MINUTE, UNHEX(LPAD(HEX(seq), 8, '0')) "
                  "FROM seq_1_to_" +
                      std::to_string(kItemRows) +
                      ";"
                      "CREATE TABLE notes (id INT PRIMARY KEY, body TEXT, memo VARCHAR(20));"
                      "INSERT INTO notes VALUES (1, 'it''s a \\\\ back\\nslash', NULL), (2, '中文备注', ''), "
                      "(3, CONCAT('tab', CHAR(9), 'zero', CHAR(0)), 'x');"
                      "CREATE VIEW cheap_items AS SELECT id, name FROM items WHERE price < 5;",
                  database);
}

void ExpectRestoresToSameContent(const std::string& dumpFile, const std::string& sourceDatabase) {
    const TestServer& server = TestServer::Get();
    // FreshDatabase returns the name it created, and the restore goes into that name.
    std::string restored = server.FreshDatabase(sourceDatabase + "_restored");
    server.Client(ReadFileBytes(dumpFile), restored);
    EXPECT_EQ(ObjectContent(restored), ObjectContent(sourceDatabase));
}

} // namespace kesto::test
