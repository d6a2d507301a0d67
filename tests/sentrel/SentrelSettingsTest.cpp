/*
 * Checks how settings are read from config.ini through TIniFile, how they are copied onto a
 * TMyConnection, and how the backup time is written back. Also checks the paths of the settings
 * file and of a dated backup file. Each parameterized case gives the file text, or none, with the
 * six expected fields. A missing key or an unparseable value must give the default.
 */
#include "sentrel/SentrelSettings.h"

#include "platform/mysql/MyConnection.h"
#include "sentrel/BackupFile.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>
#include <optional>

namespace kesto {
namespace {

using test::ReadFileBytes;
using test::ScratchPath;
using test::WriteFileBytes;

// When file is nullopt, the case writes nothing at the scratch path before reading.
struct SettingsCase {
    const char* name;
    std::optional<std::string> file;
    TSentrelSettings expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

// The arguments follow the first six members of TSentrelSettings in order, which the aggregate
// braces require.
TSentrelSettings With(std::string database, std::string server, std::string user, std::string password,
                      int port, std::string time) {
    return {std::move(database), std::move(server), std::move(user), std::move(password), port,
            std::move(time)};
}

class ReadSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ReadSettings, GivesValuesOrDefaults) {
    const SettingsCase& c = GetParam();
    std::string path = ScratchPath("config.ini");
    if (c.file) WriteFileBytes(path, *c.file);
    TSentrelSettings read = ReadSentrelSettings(TIniFile(path));
    EXPECT_EQ(read.Database, c.expected.Database);
    EXPECT_EQ(read.Server, c.expected.Server);
    EXPECT_EQ(read.UserName, c.expected.UserName);
    EXPECT_EQ(read.Password, c.expected.Password);
    EXPECT_EQ(read.Port, c.expected.Port);
    EXPECT_EQ(read.BackupTime, c.expected.BackupTime);
}

// Each case name becomes part of the test name, so it must stay letters, digits and underscores.
// The port cases trace as follows: 0x0CEA is 3306, $CEB is 3307, and "mysql" falls back to 3306.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSettings,
    ::testing::Values(SettingsCase{"no_file_gives_every_default", std::nullopt,
                                   With("corvan", "", "root", "8254", 3306, "10:00:00")},
                      SettingsCase{
                          "every_key_given",
                          "[mysqlconnet]\nDATABASE=shop\nSERVER=db1\nUID=backup\nPWD=secret\nPORT=3307\n"
                          "[backuptime]\ntime=23:30:00\n",
                          With("shop", "db1", "backup", "secret", 3307, "23:30:00")},
                      SettingsCase{"keys_and_sections_ignore_case",
                                   "[MySQLConnet]\ndatabase=shop\nPort=3310\n[BACKUPTIME]\nTIME=01:02:03\n",
                                   With("shop", "", "root", "8254", 3310, "01:02:03")},
                      SettingsCase{"hexadecimal_port", "[mysqlconnet]\nPORT=0x0CEA\n",
                                   With("corvan", "", "root", "8254", 3306, "10:00:00")},
                      SettingsCase{"dollar_hexadecimal_port", "[mysqlconnet]\nPORT=$CEB\n",
                                   With("corvan", "", "root", "8254", 3307, "10:00:00")},
                      SettingsCase{"port_that_is_no_number", "[mysqlconnet]\nPORT=mysql\n",
                                   With("corvan", "", "root", "8254", 3306, "10:00:00")},
                      SettingsCase{"time_kept_as_written", "[backuptime]\ntime=9:00:00\n",
                                   With("corvan", "", "root", "8254", 3306, "9:00:00")},
                      SettingsCase{"keys_of_the_wrong_section_ignored",
                                   "[backuptime]\nDATABASE=shop\n[mysqlconnet]\ntime=01:00:00\n",
                                   With("corvan", "", "root", "8254", 3306, "10:00:00")}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// KEEP=0x1E reads as 30. "a week" is not a number, so it reads as 0. singletransaction is true
// unless it is set to 0.
TEST(ReadSettings, RetentionAndSnapshotKeys) {
    const struct {
        const char* file;
        int keepDays;
        bool singleTransaction;
    } cases[] = {
        {"[backuptime]\ntime=02:30:00\n", 0, true}, // missing: keep all, one snapshot
        {"[backuptime]\nkeep=7\nsingletransaction=0\n", 7, false},
        {"[BackupTime]\nKEEP=0x1E\nSingleTransaction=1\n", 30, true},
        {"[backuptime]\nkeep=a week\n", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = ScratchPath("config.ini");
        WriteFileBytes(path, c.file);
        TSentrelSettings read = ReadSentrelSettings(TIniFile(path));
        EXPECT_EQ(read.KeepDays, c.keepDays);
        EXPECT_EQ(read.SingleTransaction, c.singleTransaction);
    }
}

TEST(ApplyConnectionSettings, ReplacesWhatTheConnectionHeld) {
    TMyConnection connection;
    connection.SetDatabase("old");
    connection.SetServer("old-host");
    connection.SetPort(1);
    // A default-constructed TSentrelSettings holds the same defaults as a missing file, and
    // applying it overwrites every field that was set earlier.
    ApplyConnectionSettings(TSentrelSettings{}, connection);
    EXPECT_EQ(connection.Database(), "corvan");
    EXPECT_EQ(connection.Server(), "");
    EXPECT_EQ(connection.Username(), "root");
    EXPECT_EQ(connection.Password(), "8254");
    EXPECT_EQ(connection.Port(), 3306);
}

TEST(WriteBackupTime, ChangesOnlyTheTime) {
    std::string path = ScratchPath("config.ini");
    // The comment line, the CRLF endings and the section header's spelling must survive. Only the
    // Time line is rewritten, with its key in lowercase.
    WriteFileBytes(path, "; comment\r\n[mysqlconnet]\r\nDATABASE=shop\r\n[BackupTime]\r\nTime=10:00:00\r\n");
    TIniFile ini(path);
    WriteBackupTime(ini, "11:30:00");
    EXPECT_EQ(ReadFileBytes(path),
              "; comment\r\n[mysqlconnet]\r\nDATABASE=shop\r\n[BackupTime]\r\ntime=11:30:00\r\n");
}

TEST(WriteBackupTime, CreatesAFileWithOnlyTheTime) {
    std::string path = ScratchPath("config.ini");
    TIniFile ini(path);
    WriteBackupTime(ini, "10:00:00");
    // With no file present, a new file is written with LF endings and a lowercase section name.
    EXPECT_EQ(ReadFileBytes(path), "[backuptime]\ntime=10:00:00\n");
}

TEST(SettingsFileName, LiesInTheProgramFolder) {
    EXPECT_EQ(SettingsFileName("/opt/sentrel/"), "/opt/sentrel/config.ini");
}

TEST(BackupFileName, IsFolderDatabaseAndMinute) {
    // Seconds and milliseconds are dropped, not rounded: 09:05:59.999 gives "0905".
    EXPECT_EQ(BackupFileName("/opt/sentrel/", "corvan", {2024, 3, 5, 9, 5, 59, 999}),
              "/opt/sentrel/corvan2024-03-05_0905.sql");
    EXPECT_EQ(BackupFileName("/b/", "shop", {2024, 12, 31, 23, 59, 0, 0}), "/b/shop2024-12-31_2359.sql");
}

} // namespace
} // namespace kesto
