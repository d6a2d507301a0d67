/*
 * Formats one backup's outcome as a tab-separated line and appends it to backup.log in the
 * program's folder.
 */
#include "sentrel/BackupLog.h"

#include <cstdio>
#include <fstream>

namespace kesto {

std::string BackupLogFileName(const std::string& programFolder) {
    return programFolder + "backup.log";
}

std::string BackupLogLine(const TBackupOutcome& outcome) {
    std::string message = outcome.Message;
    // Tabs and line breaks in the message become blanks, so each outcome stays on one line with
    // exactly six fields.
    for (char& c : message)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", outcome.Seconds);
    return HeaderDateTimeText(outcome.Start) + '\t' + outcome.FileName + '\t' + std::to_string(outcome.Size) +
           '\t' + seconds + '\t' + (outcome.Succeeded ? "ok" : "failed") + '\t' + message + '\n';
}

void AppendToBackupLog(const std::string& programFolder, const TBackupOutcome& outcome) {
    // Append mode keeps earlier lines. A failed open leaves the stream failed, so the write does
    // nothing and no error reaches the caller.
    std::ofstream log(BackupLogFileName(programFolder), std::ios::binary | std::ios::app);
    log << BackupLogLine(outcome);
}

} // namespace kesto
