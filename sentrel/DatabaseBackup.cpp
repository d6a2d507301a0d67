/*
 * Makes one backup. It builds the dated file name from the start time, dumps into a pending file
 * that takes its name only on commit, and times the attempt. Old backups are pruned only after
 * success, and every outcome is logged.
 */
#include "sentrel/DatabaseBackup.h"

#include "dump/MyDump.h"
#include "platform/PendingFile.h"
#include "platform/mysql/MyConnection.h"
#include "sentrel/BackupFile.h"
#include "sentrel/BackupRetention.h"
#include "sentrel/SentrelSettings.h"

#include <chrono>
#include <exception>

namespace kesto {

TBackupOutcome BackUpDatabase(TMyConnection& connection, TMyDump& dump, const TSentrelSettings& settings,
                              const std::string& programFolder, const std::function<TDateTime()>& now) {
    TBackupOutcome outcome;
    outcome.Start = now();
    const TCompression compression = BackupCompression(settings.Compress);
    outcome.FileName = BackupFileName(programFolder, connection.Database(), outcome.Start, compression);
    // The steady clock keeps a wall-clock change during the dump from distorting Seconds.
    const auto started = std::chrono::steady_clock::now();
    try {
        connection.EnsureAlive();
        TPendingFile file(outcome.FileName);
        WriteBackup(dump, file.Stream(), compression);
        file.Commit();
        outcome.Size = file.Stream().Size();
        outcome.Succeeded = true;
    } catch (const std::exception& error) {
        outcome.Message = error.what();
    }
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Retention counts from the backup's start time, the same moment that named the new file.
    if (outcome.Succeeded)
        DeleteOldBackups(programFolder, connection.Database(), settings.KeepDays, outcome.Start);
    AppendToBackupLog(programFolder, outcome);
    return outcome;
}

} // namespace kesto
