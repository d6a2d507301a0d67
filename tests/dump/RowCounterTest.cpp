// The progress of rows whose count comes in late, or never: the reports are those a count taken
// first would have given, in order.

#include "dump/RowCounter.h"

#include "tests/support/TestServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kesto::test {
namespace {

struct LateCount {
    const char* name;
    const char* sql; // its first value is the count
    int rowsBeforeReady;
    std::vector<int> expected; // for five rows
};

TEST(RowProgress, ReportsWhatACountTakenFirstWouldHaveGiven) {
    const LateCount cases[] = {
        {"count_after_every_row", "SELECT SLEEP(0.3) + 5", 5, {20, 40, 60, 80, 100}},
        {"count_after_two_rows", "SELECT SLEEP(0.3) + 4", 2, {25, 50, 75, 100, 125}},
        {"count_fails", "SELECT n FROM no_such_table", 5, {20, 40, 60, 80, 100}},
        {"count_of_none", "SELECT 0", 5, {20, 40, 60, 80, 100}},
    };
    auto like = TestServer::Get().NewConnection(TestServer::Get().TestDatabase());
    like->Open();
    TRowCounter counter(*like);
    for (const LateCount& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> reports;
        ASSERT_TRUE(counter.Start(like->Database(), c.sql));
        TRowProgress progress([&reports](int percent) { reports.push_back(percent); }, counter);
        for (int n = 1; n <= 5; ++n) {
            if (n == c.rowsBeforeReady + 1)
                while (!counter.Ready())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            progress.Row(n);
            if (n <= c.rowsBeforeReady) {
                EXPECT_TRUE(reports.empty()) << "reported before the count came in";
            }
        }
        progress.Finish();
        EXPECT_EQ(reports, c.expected);
    }
}

// Inside a consistent snapshot the dump's session holds each table's metadata lock to the end;
// an ALTER TABLE from elsewhere waits for it, and a count queued behind the ALTER would wait for
// the dump, which waits for the count. The count gives up instead.
TEST(RowCounter, GivesUpOnALockInsteadOfWaitingBehindIt) {
    const auto& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    server.Client("CREATE TABLE locked (n INT); INSERT INTO locked VALUES (1);", db);
    auto dumpSession = server.NewConnection(db);
    dumpSession->Open();
    dumpSession->ExecuteDirect("START TRANSACTION WITH CONSISTENT SNAPSHOT");
    dumpSession->FirstColumn("SELECT n FROM locked");
    std::thread alter([&server, &db] {
        auto other = server.NewConnection(db);
        other->Open();
        other->ExecuteDirect("SET lock_wait_timeout = 30"); // bounds the test if the count waits
        try {
            other->ExecuteDirect("ALTER TABLE locked ADD COLUMN m INT");
        } catch (const std::exception&) {
        }
    });
    const std::string waiting =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'ALTER TABLE locked%' "
        "AND STATE = 'Waiting for table metadata lock'";
    for (int i = 0; i < 200 && server.Client(waiting, "", "-N") != "1\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    TRowCounter counter(*dumpSession);
    ASSERT_TRUE(counter.Start(db, "SELECT COUNT(*) FROM locked"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(counter.Wait(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(TRowCounter::kLockWaitSeconds + 5));
    dumpSession->ExecuteDirect("COMMIT");
    alter.join();
}

// A dump that fails while its count still runs does not wait for the count.
TEST(RowCounter, ACountStillRunningIsStoppedWhenTheCounterGoes) {
    auto like = TestServer::Get().NewConnection(TestServer::Get().TestDatabase());
    like->Open();
    std::chrono::steady_clock::time_point leaving;
    {
        TRowCounter counter(*like);
        ASSERT_TRUE(counter.Start(like->Database(), "SELECT SLEEP(60) + 1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        leaving = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - leaving, std::chrono::seconds(10));
}

} // namespace
} // namespace kesto::test
