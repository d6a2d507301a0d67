#pragma once
// One backup without a window, for cron or a systemd timer: the same settings, the same
// connection values and the same file name as the window's backup.

#include "platform/DateTimeText.h"

#include <functional>
#include <ostream>
#include <string>

namespace kesto {

// Reads config.ini in the program's folder, connects, dumps the database into the backup file
// and prints the file's name to out. Answers 0 on success, or 1 after printing the error to err.
int RunBackupNow(const std::string& programFolder, const std::function<TDateTime()>& now, std::ostream& out,
                 std::ostream& err);

} // namespace kesto
