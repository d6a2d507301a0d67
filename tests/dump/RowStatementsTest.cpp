#include "dump/RowStatements.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Counts past 2^31 rows: the percentage must neither overflow nor turn negative.
TEST(RowStatements, PercentagesHoldForTablesBeyondThirtyTwoBits) {
    struct Case {
        int64_t row, count;
        int percent;
    } cases[] = {
        {1, 3, 33},
        {2, 3, 66},
        {3, 3, 100},
        {3'000'000'000, 4'000'000'000, 75},
        {(int64_t{1} << 31) + 1, (int64_t{1} << 31) + 1, 100},
        {1, 5'000'000'000, 0},
        {5, 4, 125}, // rows added between the count and the fetch
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowPercent(c.row, c.count), c.percent) << c.row << "/" << c.count;
}

} // namespace
} // namespace kesto
