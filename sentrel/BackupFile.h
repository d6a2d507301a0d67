#pragma once
// Where one backup goes: the program's folder, the database's name and the minute of the
// backup, so that every day's file stands beside the others and sorts by date.

#include "platform/DateTimeText.h"

#include <string>

namespace kesto {

// "<folder><database><yyyy-mm-dd_HHMM>.sql", with no separator between database and date.
// Two backups in the same minute get the same name, and the later one replaces the earlier.
std::string BackupFileName(const std::string& programFolder, const std::string& database,
                           const TDateTime& time);

} // namespace kesto
