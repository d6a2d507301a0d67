/*
 * Supplies the restore tests with a live-server fixture and comparison helpers. RestoreFixture
 * makes a fresh database and wraps its connection in a TDumpRestore whose callbacks record each
 * progress percent and error message and always let the restore go on. Restore clears those
 * records and feeds a script through a memory stream, and Query reads back one value. Snapshot
 * renders a database as stock dump text, and FirstDifference reports where two such texts part.
 */
#include "tests/dump/RestoreTestSupport.h"

#include "platform/Stream.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kesto::test {

RestoreFixture::RestoreFixture(const std::string& database) {
    const auto& server = TestServer::Get();
    server.FreshDatabase(database);
    connection = server.NewConnection(database);
    connection->Open();
    // The restore holds only the raw connection pointer; since restore is declared after
    // connection, it is destroyed first and never outlives it.
    restore = std::make_unique<TDumpRestore>(connection.get(), false);
    // Row statements take the binary character set wherever it suits, however short their run,
    // so that every restore test checks that it gives the same rows.
    restore->BinaryLiteralsAfter = 0;
    restore->OnProgress = [this](int percent) { progress.push_back(percent); };
    // Only the message is kept; eaContinue turns each failing statement into a recorded error
    // instead of ending the restore.
    restore->OnError = [this](TMyScript&, const std::exception& e, std::string, TErrorAction& action) {
        errors.emplace_back(e.what());
        action = eaContinue;
    };
}

void RestoreFixture::Restore(const std::string& script) {
    progress.clear();
    errors.clear();
    TMemoryStream stream(script);
    restore->Run(stream);
}

std::string RestoreFixture::Query(const std::string& sql) {
    auto rows = connection->FirstColumn(sql);
    // An empty result gives a visible placeholder, so a test expecting a value fails with a
    // readable mismatch rather than an empty string.
    return rows.empty() ? std::string("<no row>") : rows.front();
}

// Values sit at the edges of their types, and a TEXT value holds a line starting with INSERT.
// DELIMITER ;; lets the routine and trigger bodies, and the string 'a;b', contain semicolons.
const char* const kSampleDatabase = R"SQL(
CREATE TABLE kinds (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ti TINYINT, flag TINYINT(1), t2 TINYINT(2), bi BIGINT, bu BIGINT UNSIGNED, bt BIT(8), yr YEAR,
  fl FLOAT, db DOUBLE, dc DECIMAL(30,10),
  d DATE, t TIME, t3 TIME(3), dt DATETIME, dt6 DATETIME(6), ts TIMESTAMP NULL DEFAULT NULL,
  c CHAR(5), vc VARCHAR(300), vb VARBINARY(16), tx TEXT, bl BLOB,
  en ENUM('a','b'), st SET('x','y')
);
INSERT INTO kinds VALUES
 (NULL, -128, 1, 5, -9223372036854775808, 18446744073709551615, b'101', 1901,
  16777216, 0.1e0 + 0.2e0, 12345678901234567890.0123456789,
  '0001-01-01', '-838:59:59', '10:00:00.250', '2001-02-03 04:05:06', '2024-01-02 03:04:05.123456',
  '2038-01-19 03:14:07',
  'abc', '中文 \'q\' \\ b', X'000A', 'line1\nline2\r\nINSERT line3', X'00FF0A0D1A27225C', 'b', 'x,y'),
 (NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, 1.17549435e-38, 4.9e-324, -0.0000000001,
  '0000-00-00', '25:00:00', '-00:00:00.001', '0000-00-00 00:00:00', '9999-12-31 23:59:59.999999', NULL,
  '', '', '', '', '', NULL, ''),
 (NULL, 5, 5, 5, 1, 1, b'0', 2155, -3.40282e38, 1.7976931348623157e308, 0,
  '2024-02-29', '00:00:00', '23:59:59.999', '2024-02-29 12:00:00', '2024-02-29 12:00:00', NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE many (id INT PRIMARY KEY, s VARCHAR(100));
INSERT INTO many SELECT seq, CONCAT('row ', seq, ' ', REPEAT('z', seq % 50)) FROM seq_1_to_3000;
CREATE TABLE `odd name` (n INT);
INSERT INTO `odd name` VALUES (1), (2);
CREATE TABLE audit (n INT);
CREATE VIEW v_many AS SELECT id, s FROM many WHERE id < 10;
DELIMITER ;;
CREATE PROCEDURE add_audit(IN x INT) BEGIN INSERT INTO audit VALUES (x); SELECT 'a;b' AS s; END;;
CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;;
CREATE TRIGGER odd_ai AFTER INSERT ON `odd name` FOR EACH ROW BEGIN INSERT INTO audit VALUES (NEW.n); END;;
DELIMITER ;
)SQL";

std::string Snapshot(const std::string& database, SnapshotScope scope) {
    std::string objects = " --routines --triggers --events";
    // TablesAndRows skips triggers, gets no routines because it does not ask for them, and ignores
    // each view listed below, leaving only tables and rows.
    if (scope == SnapshotScope::TablesAndRows) {
        objects = " --skip-triggers";
        const std::string views = TestServer::Get().Client(
            "SELECT table_name FROM information_schema.views WHERE table_schema = '" + database + "'", "",
            "-N");
        size_t start = 0;
        for (size_t end; (end = views.find('\n', start)) != std::string::npos; start = end + 1)
            objects += " --ignore-table=" + database + "." + views.substr(start, end - start);
    }
    int code = 0;
    // Leaving out dates and comments and writing binary columns as hex gives equal text for equal
    // content; stderr is merged so a failure's message shows in the EXPECT.
    std::string out =
        RunCommand("mariadb-dump " + TestServer::Get().ClientArgs() +
                       " --skip-dump-date --skip-comments --hex-blob" + objects + " " + database + " 2>&1",
                   code);
    EXPECT_EQ(code, 0) << out;
    return out;
}

} // namespace kesto::test

namespace kesto::test {

std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t line = 1, start = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            return "line " + std::to_string(line) + ":\n  " + a.substr(start, a.find('\n', start) - start) +
                   "\n  " + b.substr(start, b.find('\n', start) - start);
        }
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    // With no differing byte, the shorter text is a prefix of the longer and is reported by the
    // line where it stops; equal texts give the empty string.
    return a.size() == b.size() ? std::string() : "one text ends at line " + std::to_string(line);
}

} // namespace kesto::test
