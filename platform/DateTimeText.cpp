/*
 * Renders a TDateTime through a pattern of the letters y, m, n, d, h, s and z in either case,
 * where quoted text is copied as it stands. Parses a time of day whose AM/PM marker may stand
 * before or after the numbers. NowLocal reads the system clock in the local zone.
 */
#include "platform/DateTimeText.h"

#include <cctype>
#include <chrono>
#include <ctime>

namespace kesto {
namespace {

constexpr char kTimeSeparator = ':';
constexpr char kDateSeparator = '-';

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void AppendNumber(std::string& out, int value, int digits) {
    std::string text = std::to_string(value);
    // Pads but never truncates: 7 with 2 digits gives "07", 123 gives "123".
    if (static_cast<int>(text.size()) < digits) out.append(static_cast<size_t>(digits) - text.size(), '0');
    out += text;
}

// How many times the letter at the start repeats (in either case).
size_t RunLength(std::string_view pattern, size_t start) {
    size_t end = start + 1;
    while (end < pattern.size() && Upper(pattern[end]) == Upper(pattern[start]))
        ++end;
    return end - start;
}

void AppendField(std::string& out, char letter, size_t count, const TDateTime& time) {
    // One letter writes the number unpadded, while two or more pad it to two digits.
    int digits = count >= 2 ? 2 : 1;
    switch (letter) {
    case 'Y':
        // One or two y letters write the year modulo 100, padded to two digits, so a year ending
        // in 5 gives "05". Three or more write four digits.
        if (count <= 2)
            AppendNumber(out, time.Year % 100, 2);
        else
            AppendNumber(out, time.Year, 4);
        break;
    case 'M':
        AppendNumber(out, time.Month, digits);
        break;
    case 'N':
        AppendNumber(out, time.Minute, digits);
        break;
    case 'D':
        AppendNumber(out, time.Day, digits);
        break;
    case 'H':
        AppendNumber(out, time.Hour, digits);
        break;
    case 'S':
        AppendNumber(out, time.Second, digits);
        break;
    case 'Z':
        // Three or more z letters pad milliseconds to three digits: 5 gives "005".
        AppendNumber(out, time.Millisecond, count >= 3 ? 3 : 1);
        break;
    }
}

bool IsPatternLetter(char letter) {
    return letter == 'Y' || letter == 'M' || letter == 'N' || letter == 'D' || letter == 'H' ||
           letter == 'S' || letter == 'Z';
}

// A scanner over the text the time parser reads.
class TimeScanner {
  public:
    explicit TimeScanner(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }
    bool Char(char c) {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // Up to four digits, as the platform's parser reads them.
    std::optional<int> Number() {
        SkipBlanks();
        size_t start = pos_;
        int value = 0;
        // Reading stops once the value reaches 1000, so at most four digits are taken. "12345"
        // reads 1234, and the leftover 5 makes the parse fail at AtEnd.
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && value < 1000)
            value = value * 10 + (text_[pos_++] - '0');
        if (pos_ == start) return std::nullopt;
        return value;
    }
    // 0 for AM, 12 for PM, nothing otherwise.
    std::optional<int> Meridiem() {
        SkipBlanks();
        // Both letters are tested case-insensitively, so "am", "Am" and "PM" all count.
        if (pos_ + 2 > text_.size() || Upper(text_[pos_ + 1]) != 'M') return std::nullopt;
        char first = Upper(text_[pos_]);
        if (first != 'A' && first != 'P') return std::nullopt;
        pos_ += 2;
        return first == 'A' ? 0 : 12;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Turns a 12-hour clock reading into the 24-hour one; false when the hour is not 1 to 12.
bool ApplyMeridiem(int& hour, int baseHour) {
    if (hour == 0 || hour > 12) return false;
    // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15. The hours 0 and 13 are refused when a
    // marker is present.
    hour = (hour == 12 ? 0 : hour) + baseHour;
    return true;
}

} // namespace

TDateTime NowLocal() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills tm with years counted from 1900 and months from 0, hence the offsets
    // below.
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

std::string FormatDateTime(std::string_view pattern, const TDateTime& time) {
    std::string out;
    char lastLetter = 0; // decides whether an m means month or minutes
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '"' || c == '\'') {
            size_t close = pattern.find(c, i + 1);
            // An unclosed quote copies the rest of the pattern. i then passes the end, which ends
            // the loop.
            size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        char letter = Upper(c);
        if (!IsPatternLetter(letter)) {
            // ':' and '/' in the pattern become the fixed time and date separators.
            out += c == ':' ? kTimeSeparator : c == '/' ? kDateSeparator : c;
            ++i;
            continue;
        }
        size_t count = RunLength(pattern, i);
        // lastLetter skips separators, so "hh:mm" writes minutes and "yyyy/mm" writes the month.
        if (letter == 'M' && lastLetter == 'H') letter = 'N';
        lastLetter = letter;
        AppendField(out, letter, count, time);
        i += count;
    }
    return out;
}

std::string HeaderDateTimeText(const TDateTime& time) {
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", time);
}

std::optional<TTimeOfDay> TryStrToTime(std::string_view text) {
    TimeScanner scan(text);
    // A leading marker means a trailing one is not read, so "AM 7 PM" leaves text behind and
    // fails.
    std::optional<int> baseHour = scan.Meridiem();
    TTimeOfDay time;
    auto hour = scan.Number();
    if (!hour) return std::nullopt;
    time.Hour = *hour;
    // Minutes, seconds and milliseconds are optional: "7" reads as hour 7, with the other fields
    // left at TTimeOfDay's defaults. Blanks between tokens are skipped, so "7 : 30" is accepted.
    // ".5" gives 5 milliseconds, not 500.
    if (scan.Char(kTimeSeparator)) {
        auto minute = scan.Number();
        if (!minute) return std::nullopt;
        time.Minute = *minute;
        if (scan.Char(kTimeSeparator)) {
            auto second = scan.Number();
            if (!second) return std::nullopt;
            time.Second = *second;
            if (scan.Char('.')) {
                auto millisecond = scan.Number();
                if (!millisecond) return std::nullopt;
                time.Millisecond = *millisecond;
            }
        }
    }
    if (!baseHour) baseHour = scan.Meridiem();
    if (baseHour && !ApplyMeridiem(time.Hour, *baseHour)) return std::nullopt;
    if (!scan.AtEnd()) return std::nullopt;
    // Ranges are checked after the marker is applied, so "25" and "7:60" are refused here.
    if (time.Hour > 23 || time.Minute > 59 || time.Second > 59 || time.Millisecond > 999) return std::nullopt;
    return time;
}

} // namespace kesto
