// A database holding every column type, views, routines and triggers goes through a dump and the
// stock client and comes back identical; its rows read ahead render as they do read one by one.

#include "dump/RowStatements.h"
#include "dump/SqlLiteral.h"
#include "platform/mysql/MyPrefetchedRows.h"
#include "platform/mysql/MyQuery.h"
#include "tests/dump/DumpTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// The fixture database: every column type with awkward values.
const char* const kAllTypes = R"SQL(
CREATE TABLE all_types (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ti TINYINT, ti1 TINYINT(1), si SMALLINT UNSIGNED, mi MEDIUMINT, bi BIGINT, bu BIGINT UNSIGNED,
  bt BIT(64), yr YEAR,
  fl FLOAT, db DOUBLE, dc DECIMAL(38,10), nm NUMERIC(5,0),
  d DATE, t TIME, t3 TIME(3), dt DATETIME, dt6 DATETIME(6), ts TIMESTAMP(2) NULL DEFAULT NULL,
  c CHAR(5), vc VARCHAR(300), vb VARBINARY(16), vbl VARBINARY(2000), bn BINARY(8),
  tx TEXT, mt MEDIUMTEXT, bl BLOB, lb LONGBLOB,
  gbk VARCHAR(20) CHARACTER SET gbk, lat VARCHAR(20) CHARACTER SET latin1,
  en ENUM('a','b','c d'), st SET('x','y','z'), js JSON, g GEOMETRY NULL, bincol VARCHAR(10) COLLATE utf8mb4_bin
);
INSERT INTO all_types VALUES
 (NULL, -128, 1, 65535, -8388608, -9223372036854775808, 18446744073709551615, b'1111111111111111111111111111111111111111111111111111111111111111', 1901,
  16777216, 0.1e0 + 0.2e0, 1234567890123456789012345678.0123456789, -99999,
  '0001-01-01', '-838:59:59', '10:00:00.250', '0000-00-00 00:00:00', '2024-01-02 03:04:05.123456', '2038-01-19 03:14:07.99',
  'abc', '中文 UTF-8 文本 \'quoted\' \\ back', X'00', '', X'00FF0A0D1A27225C',
  'line1\nline2\r\nline3', REPEAT('长', 10000), X'', REPEAT(X'00FF', 20000),
  '汉字', 'Köln', 'c d', 'x,z', '{"k": [1, "两"]}', ST_GeomFromText('POINT(1 2)'), 'CaSe'),
 (NULL, NULL, 0, NULL, NULL, NULL, NULL, b'0', NULL,
  -3.40282e38, 1.7976931348623157e308, -0.0000000001, 0,
  '0000-00-00', '838:59:59', '-00:00:00.001', '9999-12-31 23:59:59', '1000-01-01 00:00:00.000001', NULL,
  '', '', NULL, NULL, NULL,
  '', '', NULL, NULL,
  NULL, NULL, NULL, '', NULL, NULL, NULL),
 (NULL, 5, 5, 1, 1, 1, 1, b'101', 2155,
  1.17549435e-38, 4.9e-324, 0, 1,
  '2024-02-29', '00:00:00', '00:00:00', '2024-02-29 12:00:00', '2024-02-29 12:00:00', '2024-02-29 12:00:00',
  'x', 'y', X'7F', X'80', X'FFFFFFFF',
  'z', 'z', X'41', X'42', 'z', 'z', 'a', 'y', '[]', ST_GeomFromText('LINESTRING(0 0,1 1)'), 'z');
UPDATE all_types SET bl = (SELECT GROUP_CONCAT(CHAR(seq) SEPARATOR '') FROM seq_0_to_255) WHERE id = 3;
UPDATE all_types SET vbl = (SELECT GROUP_CONCAT(CHAR(seq) SEPARATOR '') FROM seq_0_to_255) WHERE id = 3;
CREATE TABLE wide (id INT PRIMARY KEY, payload LONGTEXT);
INSERT INTO wide SELECT seq, REPEAT(CHAR(65 + seq % 26), 20000 + seq) FROM seq_1_to_50;
CREATE TABLE `order details` (n INT);
INSERT INTO `order details` VALUES (1), (2);
CREATE VIEW v_types AS SELECT id, vc FROM all_types;
CREATE TABLE audit (n INT);
DELIMITER ;;
CREATE PROCEDURE add_audit(IN x INT) BEGIN INSERT INTO audit VALUES (x); SELECT 'a;b' AS s; END;;
CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;;
CREATE TRIGGER details_ai AFTER INSERT ON `order details` FOR EACH ROW BEGIN INSERT INTO audit VALUES (NEW.n); END;;
DELIMITER ;
)SQL";

std::string Snapshot(const std::string& db) {
    int code = 0;
    std::string out =
        RunCommand("mariadb-dump " + TestServer::Get().ClientArgs() +
                       " --skip-dump-date --skip-comments --routines --triggers --hex-blob " + db + " 2>&1",
                   code);
    EXPECT_EQ(code, 0) << out;
    return out;
}

// Routines and triggers are recreated under the dump's own SQL mode, and a trigger's body starts on
// the line after "FOR EACH ROW": both are how this script is laid out, not changes of content.
std::string WithoutLayoutDifferences(std::string snapshot) {
    std::string result;
    size_t start = 0;
    while (start < snapshot.size()) {
        size_t end = snapshot.find('\n', start);
        if (end == std::string::npos) end = snapshot.size();
        std::string line = snapshot.substr(start, end - start);
        if (line.find("SET sql_mode") == std::string::npos) {
            result += line;
            result += line.ends_with("FOR EACH ROW") ? " " : "\n";
        }
        start = end + 1;
    }
    return result;
}

TEST(DumpRoundTrip, EveryColumnTypeComesBackIdentical) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("round_trip");
    // Under utf8mb4, the character set the script names: the definitions record it.
    server.Client(kAllTypes, db, "--default-character-set=utf8mb4");
    const std::string before = Snapshot(db);
    ASSERT_NE(before.find("CREATE TABLE `all_types`"), std::string::npos);

    DumpFixture f(db);
    f.dump.SetObjects({doDatabase, doStoredProcs, doTables, doData, doViews, doTriggers});
    std::string path = ScratchPath("round_trip.sql");
    f.dump.DumpToFile(path);

    server.Client("DROP DATABASE round_trip;");
    server.Client("source " + path + "\n");
    const std::string after = Snapshot(db);
    EXPECT_EQ(WithoutLayoutDifferences(after), WithoutLayoutDifferences(before));
    // The rows themselves are byte for byte the same.
    auto rows = [](const std::string& s) {
        auto begin = s.find("INSERT INTO `all_types`");
        return s.substr(begin, s.find("ENABLE KEYS", begin) - begin);
    };
    EXPECT_EQ(rows(after), rows(before));
}

// The script text of a table's rows, rendered from the rows as they come.
template <typename Rows> std::string RenderedRows(Rows& rows, const TLiteralRules& rules) {
    std::string text;
    WriteRowStatements(
        rows, {"INSERT INTO t VALUES", true, 0},
        [&](TRowBuffer& row) {
            for (int i = 0; i < rows.FieldCount(); ++i) {
                if (i > 0) row.Append(", ");
                AppendValueLiteral(row, rows.Field(i), rules);
            }
        },
        [&](std::string_view line) { (text += line) += "\r\n"; }, [](int64_t) {});
    return text;
}

// Rows read ahead on the fetch thread give the same bytes as rows read one at a time from the
// query, for every column type, in batches of one row and of many.
TEST(DumpRoundTrip, RowsReadAheadRenderTheSameBytes) {
    const auto& server = TestServer::Get();
    std::string db = server.FreshDatabase("read_ahead");
    server.Client(kAllTypes, db, "--default-character-set=utf8mb4");
    DumpFixture f(db);
    TMyQuery query(f.connection.get());
    for (const char* sql : {"SELECT * FROM all_types", "SELECT * FROM wide"}) {
        for (bool hexBlob : {false, true}) {
            const TLiteralRules rules = TLiteralRules::For(true, "", hexBlob);
            query.SQL = sql;
            query.Open();
            const std::string expected = RenderedRows(query, rules);
            query.Close();
            ASSERT_NE(expected.find("INSERT INTO t VALUES"), std::string::npos);
            for (size_t batchBytes : {size_t{1}, size_t{65536}}) {
                query.Open();
                std::string ahead;
                {
                    TMyPrefetchedRows rows(query, batchBytes);
                    ahead = RenderedRows(rows, rules);
                }
                query.Close();
                EXPECT_EQ(ahead, expected) << sql << " hexBlob " << hexBlob << " batch " << batchBytes;
            }
        }
    }
}

} // namespace
} // namespace kesto::test
