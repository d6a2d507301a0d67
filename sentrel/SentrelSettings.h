#pragma once
// Sentrel's settings: the connection and the daily backup time, kept in config.ini beside the
// program. Read once at start; only the backup time is ever written back.

#include "platform/IniFile.h"

#include <string>

namespace kesto {

class TMyConnection;
class TMyDump;

struct TSentrelSettings {
    std::string Database = "corvan";
    std::string Server; // empty: the local host
    std::string UserName = "root";
    std::string Password = "8254";
    int Port = 3306;
    std::string BackupTime = "10:00:00";
    int KeepDays = 0;              // [backuptime] keep: delete dated backups older than this; 0 keeps all
    bool SingleTransaction = true; // [backuptime] singletransaction: 0 reads each table at its own moment
    std::string Compress;          // [backuptime] compress: "zstd" or "gzip"; anything else writes plain .sql
};

// The settings file's path: the program's folder (with its trailing separator) + "config.ini".
std::string SettingsFileName(const std::string& programFolder);

// Every missing or unreadable value gives its default; reading never fails.
TSentrelSettings ReadSentrelSettings(const TIniFile& ini);

// Closes the connection, then sets database, server, user name, password and port, in that
// order, replacing whatever it held.
void ApplyConnectionSettings(const TSentrelSettings& settings, TMyConnection& connection);

// The dump's settings that config.ini decides; every other option keeps its default.
void ApplyDumpSettings(const TSentrelSettings& settings, TMyDump& dump);

void WriteBackupTime(TIniFile& ini, const std::string& time);

} // namespace kesto
