/*
 * Runs one backup from the command line. It reads the settings file, builds a connection and a
 * dump from those settings, and backs up through BackUpDatabase. It then reports either the file
 * name or the error.
 */
#include "sentrel/BackupNow.h"

#include "dump/MyDump.h"
#include "platform/mysql/MyConnection.h"
#include "sentrel/DatabaseBackup.h"
#include "sentrel/SentrelSettings.h"

namespace kesto {

int RunBackupNow(const std::string& programFolder, const std::function<TDateTime()>& now, std::ostream& out,
                 std::ostream& err) {
    TIniFile ini(SettingsFileName(programFolder));
    const TSentrelSettings settings = ReadSentrelSettings(ini);
    TMyConnection connection;
    ApplyConnectionSettings(settings, connection);
    TMyDump dump;
    dump.SetConnection(&connection);
    ApplyDumpSettings(settings, dump);
    // The clock comes from the caller rather than being read here.
    const TBackupOutcome outcome = BackUpDatabase(connection, dump, settings, programFolder, now);
    if (!outcome.Succeeded) {
        err << outcome.Message << '\n';
        return 1;
    }
    out << outcome.FileName << '\n';
    return 0;
}

} // namespace kesto
