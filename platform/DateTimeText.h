#pragma once
// Date-time text: a local date and time of day, the platform's pattern formatter for the
// patterns the programs use, the text of the dump header, and the time-of-day parser.
// Locale-neutral: the time separator is ":", the date separator "-".

#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// A local calendar date and time of day, as the clock on the wall shows it.
struct TDateTime {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// The current local time.
TDateTime NowLocal();

// Pattern letters, matched without regard to case: yy (two-digit year), yyy or more (four
// digits), m/mm (month; minutes when the last letter before it was an h), n/nn (minutes),
// d/dd, h/hh (24-hour clock), s/ss, z/zzz (milliseconds). ":" gives the time separator and
// "/" the date separator; text in single or double quotes is copied as it stands, as is
// every other character. "hh:mm:ss" gives 09:05:00; "yyy-mm-dd_HHMM" gives 2024-03-05_0905.
std::string FormatDateTime(std::string_view pattern, const TDateTime& time);

// The short date followed by the long time, as the dump header shows the moment of the dump:
// "2024-03-05 09:05:00".
std::string HeaderDateTimeText(const TDateTime& time);

struct TTimeOfDay {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// The time parser: an hour, optionally ":" minutes, optionally ":" seconds and "."
// milliseconds, optionally AM or PM; blanks around the numbers are allowed. Accepts "9:00:00",
// "09:00" and "9"; rejects "25:00:00", "12:60", "abc" and the empty text.
std::optional<TTimeOfDay> TryStrToTime(std::string_view text);

} // namespace kesto
