/*
 * Checks date and time text in both directions: FormatDateTime turns a pattern and a TDateTime
 * into text, HeaderDateTimeText gives the fixed header form, NowLocal reads the clock, and
 * TryStrToTime parses a time of day or rejects it. Each parameterised suite pairs a case struct
 * with a PrintTo overload, so a failing case is reported by its pattern or text rather than as raw
 * bytes.
 */
#include "platform/DateTimeText.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// The last field of kMorning is the milliseconds: 42 comes out as "042" under "zzz". kEvening has
// zero seconds, so "ss" must still print "00".
constexpr TDateTime kMorning{2024, 3, 5, 9, 5, 7, 42};
constexpr TDateTime kEvening{1999, 12, 31, 23, 59, 0, 0};

struct FormatCase {
    const char* pattern;
    TDateTime time;
    const char* expected;
};

// Lets GoogleTest name a failing case by its pattern and its expected text.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << '"' << c.pattern << "\" -> \"" << c.expected << '"';
}

class FormatDateTimeCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeCases, Formats) {
    EXPECT_EQ(FormatDateTime(GetParam().pattern, GetParam().time), GetParam().expected) << GetParam().pattern;
}

// The letter rules the cases pin down: in "hh dd mm" the letter before m is d, so m is the month
// (03). "nn" is always minutes. "yy" keeps the last two year digits. Single letters drop the
// leading zero (9:5:7). The slash in "d/m" comes out as a hyphen ("5-3"). Text in single or double
// quotes is copied without its quotes, and letters with no meaning ("_x.") pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, FormatDateTimeCases,
                         ::testing::Values(
                             // The clock and the backup file name.
                             FormatCase{"hh:mm:ss", kMorning, "09:05:07"},
                             FormatCase{"hh:mm:ss", kEvening, "23:59:00"},
                             FormatCase{"yyy-mm-dd_HHMM", kMorning, "2024-03-05_0905"},
                             FormatCase{"yyy-mm-dd_HHMM", kEvening, "1999-12-31_2359"},
                             // m is the month unless the last letter before it was an h.
                             FormatCase{"mm", kMorning, "03"}, FormatCase{"hh mm", kMorning, "09 05"},
                             FormatCase{"hh dd mm", kMorning, "09 05 03"}, FormatCase{"nn", kMorning, "05"},
                             // Counts, case and the other letters.
                             FormatCase{"yy", kMorning, "24"}, FormatCase{"yyyy", kMorning, "2024"},
                             FormatCase{"h:n:s", kMorning, "9:5:7"}, FormatCase{"d/m", kMorning, "5-3"},
                             FormatCase{"ss.zzz", kMorning, "07.042"},
                             FormatCase{"'hh' hh \"mm\"", kMorning, "hh 09 mm"},
                             FormatCase{"_x.", kMorning, "_x."}));

TEST(HeaderDateTimeText, IsShortDateAndLongTime) {
    EXPECT_EQ(HeaderDateTimeText(kMorning), "2024-03-05 09:05:07");
    EXPECT_EQ(HeaderDateTimeText({2024, 3, 5, 0, 0, 0, 0}), "2024-03-05 00:00:00");
}

// The clock's value is unknown, so only the ranges of its fields are checked.
TEST(NowLocal, IsAPlausibleDate) {
    TDateTime now = NowLocal();
    EXPECT_GE(now.Year, 2024);
    EXPECT_TRUE(now.Month >= 1 && now.Month <= 12);
    EXPECT_TRUE(now.Hour >= 0 && now.Hour <= 23);
}

// The hour, minute and second are only compared when the case is accepted. Rejected cases leave
// them at zero.
struct ParseCase {
    const char* text;
    bool accepted;
    int hour = 0, minute = 0, second = 0;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class TryStrToTimeCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TryStrToTimeCases, Parses) {
    const ParseCase& c = GetParam();
    auto time = TryStrToTime(c.text);
    ASSERT_EQ(time.has_value(), c.accepted) << '"' << c.text << '"';
    // Rejected text stops here. There is no value to check.
    if (!time) return;
    EXPECT_EQ(time->Hour, c.hour) << c.text;
    EXPECT_EQ(time->Minute, c.minute) << c.text;
    EXPECT_EQ(time->Second, c.second) << c.text;
}

// Accepted: one-digit hours, a missing seconds part, surrounding blanks, and a fraction that is
// dropped. The 12-hour marker may come before or after the time: "2:15 PM" gives 14 and "AM 12:00"
// gives 0. Rejected: fields out of range, 13 with PM, a trailing colon or trailing letters,
// hyphens as separators, and empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryStrToTimeCases,
    ::testing::Values(ParseCase{"10:00:00", true, 10, 0, 0}, ParseCase{"9:00:00", true, 9, 0, 0},
                      ParseCase{"09:00", true, 9, 0, 0}, ParseCase{"9", true, 9, 0, 0},
                      ParseCase{" 23:59:59 ", true, 23, 59, 59}, ParseCase{"12:30:15.250", true, 12, 30, 15},
                      ParseCase{"2:15 PM", true, 14, 15, 0}, ParseCase{"AM 12:00", true, 0, 0, 0},
                      ParseCase{"25:00:00", false}, ParseCase{"12:60", false}, ParseCase{"12:00:60", false},
                      ParseCase{"13:00 PM", false}, ParseCase{"abc", false}, ParseCase{"", false},
                      ParseCase{"10:", false}, ParseCase{"10:00:00x", false}, ParseCase{"10-00-00", false}));

} // namespace
} // namespace kesto
