/*
 * Compares local wall-clock seconds, counted from 1970-01-01 by day number, to decide when the
 * daily backup is due. Due recomputes the parsed time and the due moment only when the box text
 * changes, and Started moves the due moment past now.
 */
#include "sentrel/BackupSchedule.h"

#include <chrono>

namespace kesto {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

// Days since 1970-01-01 in the proleptic Gregorian calendar, negative before it; 1970-01-02 gives
// 1.
int64_t DayNumber(const TDateTime& time) {
    using namespace std::chrono;
    const year_month_day date{year(time.Year), month(static_cast<unsigned>(time.Month)),
                              day(static_cast<unsigned>(time.Day))};
    return sys_days(date).time_since_epoch().count();
}

int64_t WallSeconds(const TDateTime& time) {
    return DayNumber(time) * kSecondsPerDay + time.Hour * 3600 + time.Minute * 60 + time.Second;
}

// The set time on now's day when that is not before now (or, with `strictlyAfter`, after it),
// otherwise on the next day.
int64_t NextOccurrence(const TTimeOfDay& time, const TDateTime& now, bool strictlyAfter) {
    // Example: set time 10:00:00, now 10:00:00 the same day, today equals current, so Due's first
    // call is due at once, while Started, being strict, moves it to tomorrow.
    const int64_t today = DayNumber(now) * kSecondsPerDay + time.Hour * 3600 + time.Minute * 60 + time.Second;
    const int64_t current = WallSeconds(now);
    const bool stillAhead = strictlyAfter ? today > current : today >= current;
    return stillAhead ? today : today + kSecondsPerDay;
}

} // namespace

bool TBackupSchedule::Due(std::string_view timeText, const TDateTime& now) {
    // A first or changed text resets the due moment; a text that does not parse leaves it empty,
    // so nothing is due.
    if (!timeText_ || *timeText_ != timeText) {
        timeText_ = std::string(timeText);
        time_ = TryStrToTime(timeText);
        due_.reset();
        if (time_) due_ = NextOccurrence(*time_, now, false);
    }
    return due_ && WallSeconds(now) >= *due_;
}

void TBackupSchedule::Started(const TDateTime& now) {
    if (time_) due_ = NextOccurrence(*time_, now, true);
}

} // namespace kesto
