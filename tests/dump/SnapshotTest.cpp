// One snapshot for the whole dump: another session commits between the reads of two tables, at
// a moment the dump's progress report makes exact. With SingleTransaction the script shows one
// moment; without it the two tables show two moments. A table truncated after the snapshot
// began but before it was read fails the dump instead of showing as empty.

#include "platform/Errors.h"
#include "tests/dump/DumpTestSupport.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// The sum of the second value of every row line "  (id,amount)," of one table's data section.
long AmountInScript(const std::vector<std::string>& lines, const std::string& table) {
    long total = 0;
    for (const std::string& line :
         LinesBetween(lines, "-- Dumping data for table " + table, "UNLOCK TABLES;")) {
        if (!line.starts_with("  (")) continue;
        total += std::stol(line.substr(line.find(',') + 1));
    }
    return total;
}

class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = TestServer::Get().TestDatabase();
        TestServer::Get().Client(
            "CREATE TABLE a (id INT PRIMARY KEY, amount INT) ENGINE=InnoDB;"
            "CREATE TABLE b (id INT PRIMARY KEY, amount INT) ENGINE=InnoDB;"
            "INSERT INTO a VALUES (1, 500), (2, 500); INSERT INTO b VALUES (1, 500), (2, 500);",
            db_);
        writer_ = TestServer::Get().NewConnection(db_);
        writer_->Open();
    }
    // When the dump reaches table b, after every row of a was read, run the statement.
    void OnReachingB(DumpFixture& f, const std::string& sql) {
        f.dump.OnBackupProgress = [this, sql, done = false](TDADump&, const std::string& name, int, int,
                                                            int) mutable {
            if (name != "b" || done) return;
            done = true;
            writer_->ExecuteDirect(sql);
        };
    }
    std::string db_;
    std::unique_ptr<TMyConnection> writer_;
};

TEST_F(Snapshot, TotalsAddUpOnlyInsideOneSnapshot) {
    const std::string transfer = "START TRANSACTION; UPDATE a SET amount = amount - 200 WHERE id = 1;"
                                 " UPDATE b SET amount = amount + 200 WHERE id = 2; COMMIT";
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single transaction" : "table by table");
        DumpFixture f(db_);
        f.dump.Options().SingleTransaction = single;
        f.connection->Open();
        // Multi-statement text goes through the stock client's way: one statement at a time.
        f.dump.OnBackupProgress = [this, &transfer, done = false](TDADump&, const std::string& name, int, int,
                                                                  int) mutable {
            if (name != "b" || done) return;
            done = true;
            size_t start = 0;
            for (size_t end; (end = transfer.find(';', start)) != std::string::npos; start = end + 1)
                writer_->ExecuteDirect(transfer.substr(start, end - start));
            writer_->ExecuteDirect(transfer.substr(start));
        };
        auto lines = f.DumpLines();
        const long total = AmountInScript(lines, "a") + AmountInScript(lines, "b");
        if (single)
            EXPECT_EQ(total, 2000);
        else
            EXPECT_EQ(total, 2200) << "read after the transfer, b shows money a still has";
        // The dump's connection is usable afterwards and sees the committed transfer.
        EXPECT_EQ(f.connection->FirstColumn("SELECT SUM(amount) FROM a"),
                  std::vector<std::string>{single ? "600" : "800"});
    }
}

TEST_F(Snapshot, TableTruncatedBeforeItsReadFailsTheDumpRatherThanShowingEmpty) {
    {
        DumpFixture f(db_);
        OnReachingB(f, "TRUNCATE TABLE b");
        auto lines = f.DumpLines();
        EXPECT_EQ(AmountInScript(lines, "b"), 0) << "without a snapshot the emptied table is dumped empty";
    }
    TestServer::Get().Client("INSERT INTO b VALUES (1, 500), (2, 500);", db_);
    DumpFixture f(db_);
    f.dump.Options().SingleTransaction = true;
    OnReachingB(f, "TRUNCATE TABLE b");
    try {
        f.DumpLines();
        FAIL() << "the dump went on over a table changed after its snapshot";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Table definition has changed"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace kesto::test
