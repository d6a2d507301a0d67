#pragma once
// Old backups go away by themselves: after a successful backup, the database's dated backup
// files older than the kept number of days are deleted from the program's folder. Only names
// of exactly the form the program writes for this database count; every other file stays.

#include "platform/DateTimeText.h"

#include <optional>
#include <string>
#include <vector>

namespace kesto {

// The date and time in a backup file's name when the name is "<database>yyyy-mm-dd_HHMM.sql",
// compressed or not (".sql.zst", ".sql.gz").
std::optional<TDateTime> BackupFileTime(const std::string& fileName, const std::string& database);

// Deletes the database's backup files in the folder whose names' date and time lie more than
// keepDays days before now; keepDays 0 or less keeps them all. Answers the names deleted.
// A file that cannot be deleted is left as it is.
std::vector<std::string> DeleteOldBackups(const std::string& folder, const std::string& database,
                                          int keepDays, const TDateTime& now);

} // namespace kesto
