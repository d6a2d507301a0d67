// The pace shown beside the percent on a terminal: rate and time left.

#include "cli/TerminalProgress.h"

#include <gtest/gtest.h>

namespace kesto::cli {
namespace {

// Time left is the elapsed time scaled by the share still to do: 10 s at 25% leaves 10 × 75 / 25 =
// 30 s, and 7200 s at 1% gives 712800 s = 198:00:00, with no cap on the hours. 59.6 s at 50%
// rounds to 1:00. An hours field appears only from an hour on. At 0% or 100%, or with negative
// seconds, there is no text.
TEST(TerminalProgressTest, TimeLeftAtThePaceSoFar) {
    const struct {
        double seconds;
        int percent;
        const char* text;
    } cases[] = {
        {10, 25, "0:30 left"},
        {59.6, 50, "1:00 left"},
        {3600, 50, "1:00:00 left"},
        {1, 99, "0:00 left"},
        {7200, 1, "198:00:00 left"},
        {5, 0, ""},
        {5, 100, ""},
        {-1, 50, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeLeftText(c.seconds, c.percent), c.text) << c.seconds << " s, " << c.percent << "%";
}

// Megabytes are decimal here: 12,500,000 bytes in 1 s is 12.5 MB/s. Negative bytes or zero seconds
// give no text.
TEST(TerminalProgressTest, RateInMegabytesPerSecond) {
    const struct {
        int64_t bytes;
        double seconds;
        const char* text;
    } cases[] = {
        {12'500'000, 1, "12.5 MB/s"},
        {3'000'000'000LL, 60, "50.0 MB/s"},
        {0, 2, "0.0 MB/s"},
        {-1, 1, ""},
        {5, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateText(c.bytes, c.seconds), c.text) << c.bytes << " B in " << c.seconds << " s";
}

} // namespace
} // namespace kesto::cli
