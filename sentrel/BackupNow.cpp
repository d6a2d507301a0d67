#include "sentrel/BackupNow.h"

#include "dump/MyDump.h"
#include "platform/mysql/MyConnection.h"
#include "sentrel/BackupFile.h"
#include "sentrel/SentrelSettings.h"

#include <exception>

namespace kesto {

int RunBackupNow(const std::string& programFolder, const std::function<TDateTime()>& now, std::ostream& out,
                 std::ostream& err) {
    try {
        TIniFile ini(SettingsFileName(programFolder));
        TMyConnection connection;
        const TSentrelSettings settings = ReadSentrelSettings(ini);
        ApplyConnectionSettings(settings, connection);
        connection.Open();
        TMyDump dump;
        dump.SetConnection(&connection);
        const TCompression compression = BackupCompression(settings.Compress);
        std::string fileName = BackupFileName(programFolder, connection.Database(), now(), compression);
        WriteBackupFile(dump, fileName, compression);
        out << fileName << '\n';
        return 0;
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
}

} // namespace kesto
