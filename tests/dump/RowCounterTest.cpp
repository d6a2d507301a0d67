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

} // namespace
} // namespace kesto::test
