#include "platform/mysql/MyPrefetchedRows.h"

#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

using test::TestServer;

// Every row as one text (null marked apart from the empty text) and the error that ended the
// rows, if one did.
struct TReadOut {
    std::vector<std::string> rows;
    std::string error;
};

template <typename Rows> void ReadRows(Rows& rows, TReadOut& out) {
    try {
        while (!rows.Eof()) {
            std::string text;
            for (int i = 0; i < rows.FieldCount(); ++i)
                text += rows.Field(i).IsNull() ? "<null>|" : rows.Field(i).AsString() + "|";
            out.rows.push_back(std::move(text));
            rows.Next();
        }
    } catch (const DatabaseError& error) {
        out.error = error.what();
    }
}

TReadOut ReadDirectly(TMyQuery& query) {
    TReadOut out;
    query.Open();
    ReadRows(query, out);
    query.Close();
    return out;
}

TReadOut ReadAhead(TMyQuery& query, size_t batchBytes) {
    TReadOut out;
    query.Open();
    {
        TMyPrefetchedRows rows(query, batchBytes);
        ReadRows(rows, out);
    }
    query.Close();
    return out;
}

class MyPrefetchedRows : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto& server = TestServer::Get();
        db_ = server.TestDatabase();
        server.Client("CREATE TABLE forms (id BIGINT, u BIGINT UNSIGNED, f FLOAT, d DOUBLE, t DATETIME(6),"
                      " dur TIME, s VARCHAR(20), b LONGBLOB, n INT NULL);"
                      "INSERT INTO forms SELECT -seq, 18446744073709551615 - seq, seq / 3, seq / 7e0,"
                      " '2020-01-01 00:00:00.000001' + INTERVAL seq SECOND, SEC_TO_TIME(-seq * 997),"
                      " IF(seq % 5 = 0, '', CONCAT('row ', seq)),"
                      " IF(seq = 700, REPEAT(X'00FF', 150000), RANDOM_BYTES(seq % 40)),"
                      " IF(seq % 3 = 0, NULL, seq) FROM seq_1_to_2000;",
                      db_);
        connection_ = server.NewConnection(db_);
    }
    std::string db_;
    std::unique_ptr<TMyConnection> connection_;
};

// Rows read ahead are the rows the query gives, in its order, whatever the batch size (a batch
// of one row, batches that a 300 KB value overflows, the usual size) and protocol; so is the
// error that ends them midway, after the same rows.
TEST_F(MyPrefetchedRows, GiveTheQuerysRowsAndErrorInOrder) {
    struct Case {
        const char* sql;
        bool expectError;
    } cases[] = {
        {"SELECT * FROM forms ORDER BY id DESC", false},
        {"SELECT * FROM forms WHERE id > 0", false}, // no rows
        {"SELECT id, IF(id = -1500, (SELECT 1 UNION SELECT 2), s) FROM forms ORDER BY id DESC", true},
    };
    TMyQuery query(connection_.get());
    for (const auto& c : cases) {
        for (bool binary : {true, false}) {
            query.SQL = c.sql;
            query.UseBinaryProtocol = binary;
            const TReadOut expected = ReadDirectly(query);
            ASSERT_EQ(!expected.error.empty(), c.expectError) << c.sql << " " << expected.error;
            for (size_t batchBytes : {size_t{1}, size_t{4096}, TMyPrefetchedRows::kDefaultBatchBytes}) {
                const TReadOut ahead = ReadAhead(query, batchBytes);
                SCOPED_TRACE(std::string(c.sql) + (binary ? " binary " : " text ") +
                             std::to_string(batchBytes));
                EXPECT_EQ(ahead.error, expected.error);
                ASSERT_EQ(ahead.rows.size(), expected.rows.size());
                for (size_t i = 0; i < ahead.rows.size(); ++i)
                    ASSERT_EQ(ahead.rows[i], expected.rows[i]) << "row " << i;
            }
        }
    }
}

// A reader given up after a few rows (a failed write) stops fetching; the query drains the rest
// and the connection goes on.
TEST_F(MyPrefetchedRows, AbandonedReadLeavesTheConnectionUsable) {
    TMyQuery query(connection_.get());
    query.SQL = "SELECT * FROM forms";
    query.Open();
    {
        TMyPrefetchedRows rows(query, 1024);
        for (int i = 0; i < 3; ++i)
            rows.Next();
        EXPECT_FALSE(rows.Eof());
    }
    query.Close();
    EXPECT_EQ(query.CatalogueValue("SELECT COUNT(*) FROM forms", 0), "2000");
}

} // namespace
} // namespace kesto
