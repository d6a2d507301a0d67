/*
 * Tests the query class that runs SQL on a connection and exposes the current row through TMyField
 * objects. Each test creates tables through the server's client and opens a fresh connection. It
 * sets SQL and options such as UseBinaryProtocol or FieldsAsString, then walks the rows with Open,
 * Eof, Field and Next, and calls Close before the query is reused. The tests check the kind, value
 * form, binary flag and text of each column type, and fractional seconds. They also cover buffer
 * growth for long values, recovery after a result is closed unread, and the column metadata from
 * Describe.
 */
#include "platform/mysql/MyQuery.h"

#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "tests/support/TestServer.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kesto {
namespace {

using test::TestServer;

// One column type: its definition, the literal inserted, and the kind, value form, binary flag and
// AsString text that the fetched field must report.
struct TypeCase {
    const char* column;  // column definition
    const char* literal; // value inserted
    TFieldKind kind;
    TValueForm form;
    bool binaryFlag;
    std::string expected; // AsString() of the fetched value
};

// The fixture points db_ at the server's test database before each test.
class MyQueryTypes : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto& server = TestServer::Get();
        db_ = server.TestDatabase();
    }
    std::string db_;
};

TEST_F(MyQueryTypes, EveryColumnTypeKeepsItsExactValue) {
    const auto& server = TestServer::Get();
    // Worked values: BIT(12) b'101000000001' is 0x0A01, so it arrives as the two bytes 0x0A and
    // 0x01; 0.1 + 0.2 as DOUBLE keeps all digits of its nearest value; utf8mb4 VARCHAR(64) is
    // reported as Text but VARCHAR(65) as LongText, and VARBINARY(16) as BinaryText but
    // VARBINARY(1000) as LongText.
    const TypeCase cases[] = {
        {"TINYINT(1)", "5", TFieldKind::Integer, TValueForm::Signed, false, "5"},
        {"TINYINT UNSIGNED", "255", TFieldKind::Integer, TValueForm::Unsigned, false, "255"},
        {"BIGINT", "-9223372036854775808", TFieldKind::Integer, TValueForm::Signed, false,
         "-9223372036854775808"},
        {"BIGINT UNSIGNED", "18446744073709551615", TFieldKind::Integer, TValueForm::Unsigned, false,
         "18446744073709551615"},
        {"YEAR", "2024", TFieldKind::Integer, TValueForm::Unsigned, false, "2024"},
        {"BIT(12)", "b'101000000001'", TFieldKind::Integer, TValueForm::Bytes, false, "\x0a\x01"},
        {"DECIMAL(38,10)", "'1234567890123456789012345678.0123456789'", TFieldKind::Decimal,
         TValueForm::Bytes, false, "1234567890123456789012345678.0123456789"},
        {"DOUBLE", "0.1e0 + 0.2e0", TFieldKind::Floating, TValueForm::Double, false, "0.30000000000000004"},
        {"DOUBLE", "1.7976931348623157e308", TFieldKind::Floating, TValueForm::Double, false,
         "1.7976931348623157e+308"},
        {"FLOAT", "16777216", TFieldKind::Floating, TValueForm::Float, false, "16777216"},
        {"FLOAT", "0.1", TFieldKind::Floating, TValueForm::Float, false, "0.1"},
        {"DATE", "'0001-01-01'", TFieldKind::Date, TValueForm::Temporal, true, "0001-01-01"},
        {"DATE", "'0000-00-00'", TFieldKind::Date, TValueForm::Temporal, true, "0000-00-00"},
        {"DATETIME", "'0000-00-00 00:00:00'", TFieldKind::DateTime, TValueForm::Temporal, true,
         "0000-00-00 00:00:00"},
        {"TIME", "'-838:59:59'", TFieldKind::Time, TValueForm::Temporal, true, "-838:59:59"},
        {"TIME", "'100:00:00'", TFieldKind::Time, TValueForm::Temporal, true, "100:00:00"},
        {"CHAR(10)", "'abc'", TFieldKind::Text, TValueForm::Bytes, false, "abc"},
        {"VARCHAR(64) CHARACTER SET utf8mb4", "'长'", TFieldKind::Text, TValueForm::Bytes, false, "长"},
        {"VARCHAR(65) CHARACTER SET utf8mb4", "'x'", TFieldKind::LongText, TValueForm::Bytes, false, "x"},
        {"VARBINARY(16)", "X'00FF27'", TFieldKind::BinaryText, TValueForm::Bytes, true,
         std::string("\0\xff'", 3)},
        {"VARBINARY(1000)", "'b'", TFieldKind::LongText, TValueForm::Bytes, true, "b"},
        {"ENUM('a','b')", "'b'", TFieldKind::Text, TValueForm::Bytes, false, "b"},
        {"SET('a','b')", "'a,b'", TFieldKind::Text, TValueForm::Bytes, false, "a,b"},
        {"TEXT", "'t'", TFieldKind::LongText, TValueForm::Bytes, false, "t"},
        {"BLOB", "X'410A'", TFieldKind::BinaryObject, TValueForm::Bytes, true, "A\n"},
        // _bin collations and JSON carry the BINARY flag but are text: binary is charset 63 only.
        {"JSON", "'{\"a\": 1}'", TFieldKind::LongText, TValueForm::Bytes, true, "{\"a\": 1}"},
        {"VARCHAR(10) CHARACTER SET latin1 COLLATE latin1_bin", "'Köln'", TFieldKind::Text, TValueForm::Bytes,
         true, "Köln"},
        {"TEXT COLLATE utf8mb4_bin", "'t'", TFieldKind::LongText, TValueForm::Bytes, true, "t"},
        {"GEOMETRY", "ST_GeomFromText('POINT(1 2)')", TFieldKind::BinaryObject, TValueForm::Bytes, true,
         std::string("\0\0\0\0\x01\x01\0\0\0\0\0\0\0\0\0\xf0?\0\0\0\0\0\0\0@", 25)},
    };
    auto connection = server.NewConnection(db_);
    TMyQuery query(connection.get());
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own table, t0, t1 and so on, so column definitions never clash.
        std::string table = "t" + std::to_string(n++);
        // Every table holds the value and then a NULL, so one pass checks both the value and the
        // null marker of the same column.
        server.Client(std::string("CREATE TABLE ") + table + " (v " + c.column + " NULL); INSERT INTO " +
                          table + " VALUES (" + c.literal + "), (NULL);",
                      db_);
        query.SQL = "SELECT v FROM " + table;
        query.Open();
        ASSERT_FALSE(query.Eof()) << c.column;
        const TMyField& field = query.Field(0);
        EXPECT_EQ(field.Kind(), c.kind) << c.column;
        EXPECT_EQ(field.Form(), c.form) << c.column;
        EXPECT_EQ(field.IsBinary(), c.binaryFlag) << c.column;
        EXPECT_FALSE(field.IsNull()) << c.column;
        EXPECT_EQ(field.AsString(), c.expected) << c.column;
        // After the value row comes the NULL row, and after that Eof must be true; a third row
        // would mean the insert or the fetch went wrong.
        query.Next();
        ASSERT_FALSE(query.Eof());
        EXPECT_TRUE(query.Field(0).IsNull()) << c.column;
        query.Next();
        EXPECT_TRUE(query.Eof());
        // Close comes before the next Open on the same query object.
        query.Close();
    }
}

// Fractional seconds arrive as microseconds whatever the declared scale: .123456 gives 123456,
// TIME(3) .250 gives 250000, and TIMESTAMP(2) .5 gives 500000; Decimals reports the declared
// scale.
TEST_F(MyQueryTypes, FractionalSecondsArriveWhereDeclared) {
    const auto& server = TestServer::Get();
    server.Client(
        "CREATE TABLE frac (d DATETIME(6), t TIME(3), s TIMESTAMP(2) NULL);"
        "INSERT INTO frac VALUES ('2024-01-02 03:04:05.123456', '-10:00:00.250', '2024-01-02 03:04:05.5');",
        db_);
    auto connection = server.NewConnection(db_);
    TMyQuery query(connection.get());
    query.SQL = "SELECT * FROM frac";
    query.Open();
    EXPECT_EQ(query.Field(0).Decimals(), 6u);
    EXPECT_EQ(query.Field(0).AsTime().second_part, 123456u);
    EXPECT_EQ(query.Field(1).Decimals(), 3u);
    // A negative TIME carries its sign in neg, apart from the hours, minutes and seconds.
    EXPECT_TRUE(query.Field(1).AsTime().neg);
    EXPECT_EQ(query.Field(1).AsTime().second_part, 250000u);
    EXPECT_EQ(query.Field(2).AsTime().second_part, 500000u);
}

TEST_F(MyQueryTypes, LongValuesGrowTheBufferAndFieldsAsStringGivesServerText) {
    const auto& server = TestServer::Get();
    // The 300000-byte value in the middle row is far longer than the first, so the buffer must
    // grow between rows; the shorter last row must not keep the old length.
    server.Client("CREATE TABLE big (id INT, b LONGBLOB, f FLOAT);"
                  "INSERT INTO big VALUES (1, REPEAT('x', 5), 1.5), (2, REPEAT('y', 300000), 16777216),"
                  "(3, REPEAT('z', 10), NULL);",
                  db_);
    auto connection = server.NewConnection(db_);
    TMyQuery query(connection.get());
    query.SQL = "SELECT * FROM big";
    query.Open();
    std::vector<size_t> sizes;
    for (; !query.Eof(); query.Next())
        sizes.push_back(query.FieldByName("B").AsBytes().size());
    EXPECT_EQ(sizes, (std::vector<size_t>{5, 300000, 10}));

    // Open is called again with the same SQL and FieldsAsString set, so every value now arrives as
    // the server's text.
    query.FieldsAsString = true;
    query.Open();
    // The INT column becomes Text under FieldsAsString, while the LONGBLOB column stays
    // BinaryObject.
    EXPECT_EQ(query.Field(0).Kind(), TFieldKind::Text);
    EXPECT_EQ(query.Field(0).AsBytes(), "1");
    EXPECT_EQ(query.Field(1).Kind(), TFieldKind::BinaryObject);
    query.Next();
    EXPECT_EQ(query.Field(2).AsBytes(), "16777200"); // the server's six-digit text
}

// Only one of 5000 rows is read before Close; the COUNT that follows must still succeed on the
// same connection, under both protocols.
TEST_F(MyQueryTypes, AbandonedResultLeavesConnectionUsable) {
    const auto& server = TestServer::Get();
    server.Client("CREATE TABLE many (id INT); INSERT INTO many SELECT seq FROM seq_1_to_5000;", db_);
    auto connection = server.NewConnection(db_);
    TMyQuery query(connection.get());
    for (bool binary : {true, false}) {
        query.UseBinaryProtocol = binary;
        query.SQL = "SELECT * FROM many";
        query.Open();
        query.Next();
        query.Close();
        query.SQL = "SELECT COUNT(*) FROM many";
        query.Open();
        EXPECT_EQ(query.Field(0).AsString(), "5000");
        query.Close();
    }
}

TEST_F(MyQueryTypes, DescribeNamesTheTablesOfAQuery) {
    const auto& server = TestServer::Get();
    server.Client("CREATE TABLE da (a INT, b INT); CREATE TABLE db2 (c INT);", db_);
    auto connection = server.NewConnection(db_);
    TMyQuery query(connection.get());
    // Describe gives column metadata: OrgTable holds the real table and Table the alias, and a
    // computed column has an empty OrgTable.
    auto columns = query.Describe("SELECT x.b, 1 + 1 AS e, y.c FROM da x JOIN db2 y LIMIT 5");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].OrgTable, "da");
    EXPECT_EQ(columns[0].Table, "x");
    EXPECT_EQ(columns[1].OrgTable, "");
    EXPECT_EQ(columns[2].OrgTable, "db2");
    // An unknown table makes Describe throw rather than return an empty list.
    EXPECT_THROW(query.Describe("SELECT * FROM nowhere"), DatabaseError);
}

} // namespace
} // namespace kesto
