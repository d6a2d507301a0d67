/*
 * Maps config.ini's keys onto TSentrelSettings and from there onto the connection and the dump.
 * Connection keys sit in one section; backup time, retention, transaction mode and compression sit
 * in another.
 */
#include "sentrel/SentrelSettings.h"

#include "dump/MyDump.h"
#include "platform/mysql/MyConnection.h"

namespace kesto {
namespace {

// The section name is spelt so in every existing config.ini.
constexpr const char* kConnectionSection = "mysqlconnet";
constexpr const char* kBackupTimeSection = "backuptime";
constexpr const char* kBackupTimeKey = "time";
constexpr const char* kCompressKey = "compress";

} // namespace

std::string SettingsFileName(const std::string& programFolder) {
    return programFolder + "config.ini";
}

TSentrelSettings ReadSentrelSettings(const TIniFile& ini) {
    // A default-built struct supplies each fallback, so the defaults live only in the struct's
    // member initialisers.
    TSentrelSettings defaults;
    TSentrelSettings settings;
    settings.Database = ini.ReadString(kConnectionSection, "DATABASE", defaults.Database);
    settings.Server = ini.ReadString(kConnectionSection, "SERVER", defaults.Server);
    settings.UserName = ini.ReadString(kConnectionSection, "UID", defaults.UserName);
    settings.Password = ini.ReadString(kConnectionSection, "PWD", defaults.Password);
    settings.Port = ini.ReadInteger(kConnectionSection, "PORT", defaults.Port);
    settings.BackupTime = ini.ReadString(kBackupTimeSection, kBackupTimeKey, defaults.BackupTime);
    settings.KeepDays = ini.ReadInteger(kBackupTimeSection, "keep", defaults.KeepDays);
    // Read as an integer, so any non-zero value turns single transaction on; the fallback 1
    // matches the struct's default true.
    settings.SingleTransaction = ini.ReadInteger(kBackupTimeSection, "singletransaction", 1) != 0;
    settings.Compress = ini.ReadString(kBackupTimeSection, kCompressKey, defaults.Compress);
    return settings;
}

void ApplyConnectionSettings(const TSentrelSettings& settings, TMyConnection& connection) {
    connection.Close();
    connection.SetDatabase(settings.Database);
    connection.SetServer(settings.Server);
    connection.SetUsername(settings.UserName);
    connection.SetPassword(settings.Password);
    connection.SetPort(settings.Port);
}

void ApplyDumpSettings(const TSentrelSettings& settings, TMyDump& dump) {
    // Only SingleTransaction is copied here; the compression setting reaches the backup through
    // BackupCompression instead.
    dump.Options().SingleTransaction = settings.SingleTransaction;
}

void WriteBackupTime(TIniFile& ini, const std::string& time) {
    ini.WriteString(kBackupTimeSection, kBackupTimeKey, time);
}

} // namespace kesto
