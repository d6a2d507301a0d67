#pragma once
// backup.log beside the program: one line per backup, successful or not, so that an operator
// who never looks at the window can see afterwards what happened each night.
//
// A line holds six fields separated by tabs: the start ("2026-12-12 02:30:00"), the file,
// its size in bytes, the duration in seconds, "ok" or "failed", and the message (empty
// after a success; line breaks in it become blanks).

#include "platform/DateTimeText.h"

#include <cstdint>
#include <string>

namespace kesto {

struct TBackupOutcome {
    TDateTime Start;
    std::string FileName;
    int64_t Size = 0;
    double Seconds = 0;
    bool Succeeded = false;
    std::string Message; // the error's text when the backup failed
};

std::string BackupLogFileName(const std::string& programFolder);
std::string BackupLogLine(const TBackupOutcome& outcome);
// Appends the outcome's line; a log that cannot be written is not worth failing a backup for.
void AppendToBackupLog(const std::string& programFolder, const TBackupOutcome& outcome);

} // namespace kesto
