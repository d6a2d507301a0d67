/*
 * Recognizes a database's dated backup files by name and deletes those older than a given number
 * of days. BackupFileTime strips the database prefix and any .zst or .gz ending, then checks the
 * yyyy-mm-dd_HHMM.sql shape and the calendar date. DeleteOldBackups compares that time with now in
 * whole minutes.
 */
#include "sentrel/BackupRetention.h"

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace kesto {
namespace {

namespace fs = std::filesystem;

// "yyyy-mm-dd_HHMM.sql": where the digits stand.
constexpr std::string_view kDatePattern = "0000-00-00_0000.sql";

// Each '0' in the pattern asks for a digit, and every other character must match itself. A month
// of 13 passes here and is rejected later by the calendar check.
bool MatchesDatePattern(std::string_view text) {
    if (text.size() != kDatePattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kDatePattern[i] == '0' ? !digit : text[i] != kDatePattern[i]) return false;
    }
    return true;
}

int Number(std::string_view text, size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Counts calendar minutes since the epoch, ignoring time zones and daylight saving, so two
// wall-clock times compare without any clock conversion.
int64_t WallMinutes(const TDateTime& time) {
    using namespace std::chrono;
    const year_month_day date{year(time.Year), month(static_cast<unsigned>(time.Month)),
                              day(static_cast<unsigned>(time.Day))};
    return sys_days(date).time_since_epoch().count() * 24 * 60 + time.Hour * 60 + time.Minute;
}

} // namespace

std::optional<TDateTime> BackupFileTime(const std::string& fileName, const std::string& database) {
    // Without this check, an empty database name would match any file named only by a date.
    if (database.empty() || !fileName.starts_with(database)) return std::nullopt;
    std::string_view rest = std::string_view(fileName).substr(database.size());
    // Compressed backups are dated backups too.
    for (std::string_view ending : {".zst", ".gz"})
        if (rest.ends_with(ending)) rest.remove_suffix(ending.size());
    if (!MatchesDatePattern(rest)) return std::nullopt;
    TDateTime time{Number(rest, 0, 4),
                   Number(rest, 5, 2),
                   Number(rest, 8, 2),
                   Number(rest, 11, 2),
                   Number(rest, 13, 2),
                   0,
                   0};
    using namespace std::chrono;
    const year_month_day date{year(time.Year), month(static_cast<unsigned>(time.Month)),
                              day(static_cast<unsigned>(time.Day))};
    if (!date.ok() || time.Hour > 23 || time.Minute > 59) return std::nullopt;
    return time;
}

std::vector<std::string> DeleteOldBackups(const std::string& folder, const std::string& database,
                                          int keepDays, const TDateTime& now) {
    std::vector<std::string> deleted;
    // A zero or negative keepDays keeps every file.
    if (keepDays <= 0) return deleted;
    // For example, keepDays 7 puts the cutoff 10080 minutes before now. A file dated exactly at
    // the cutoff is kept.
    const int64_t oldest = WallMinutes(now) - int64_t{keepDays} * 24 * 60;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        // Symlinks are skipped. With the error code, a failed check counts as false instead of
        // throwing.
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        const std::string name = entry.path().filename().string();
        const std::optional<TDateTime> time = BackupFileTime(name, database);
        if (!time || WallMinutes(*time) >= oldest) continue;
        if (::unlink(entry.path().c_str()) == 0) deleted.push_back(name);
    }
    return deleted;
}

} // namespace kesto
