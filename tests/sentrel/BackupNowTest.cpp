// `sentrel --backup-now` as cron would run it: the real executable, in a folder of its own with
// its config.ini, against the test server; the stock client restores what it writes.

#include "tests/sentrel/SampleDatabase.h"
#include "tests/support/TestServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace kesto {
namespace {

namespace fs = std::filesystem;
using test::TestServer;

// The process id is part of the database name, so two test runs that share one server work on
// different databases.
const std::string kDatabase = "sentrel_cli_" + std::to_string(::getpid());

// A program folder holding a copy of the executable and the given settings.
std::string InstallSentrel(const std::string& password, const std::string& moreSettings = "") {
    // Writes the [mysqlconnet] section the executable reads. Text in moreSettings is appended
    // after it, so a caller can add a whole section such as [backuptime].
    const TestServer& server = TestServer::Get();
    std::string folder = test::ScratchPath("program") + "/";
    fs::create_directories(folder);
    fs::copy_file(SENTREL_EXECUTABLE, folder + "sentrel");
    test::WriteFileBytes(folder + "config.ini",
                         "[mysqlconnet]\nDATABASE=" + kDatabase + "\nSERVER=" + server.host +
                             "\nUID=" + server.user + "\nPWD=" + password +
                             "\nPORT=" + std::to_string(server.port) + "\n" + moreSettings);
    return folder;
}

// streams is a shell redirection suffix, and its order matters. "2>/dev/null" captures stdout
// only. "2>&1 >/dev/null" first points stderr at the captured pipe and then discards stdout, so
// only the error text is returned.
std::string RunBackupNow(const std::string& folder, int& exitCode, const std::string& streams) {
    // No display at all: the backup must not need one.
    return test::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + folder +
                                "sentrel --backup-now " + streams,
                            exitCode);
}

TEST(SentrelBackupNow, WritesTheBackupFileThatTheStockClientRestores) {
    test::CreateSampleDatabase(kDatabase);
    std::string folder = InstallSentrel(TestServer::Get().password);
    int exitCode = -1;
    std::string out = RunBackupNow(folder, exitCode, "2>/dev/null");
    ASSERT_EQ(exitCode, 0) << out;
    std::smatch match;
    // stdout must be exactly the backup path and one newline: program folder, database name, then
    // the date and the minute.
    ASSERT_TRUE(
        std::regex_match(out, match, std::regex(folder + kDatabase + R"(\d{4}-\d\d-\d\d_\d{4}\.sql\n)")))
        << out;
    // Drops the trailing newline to get the path.
    std::string file = out.substr(0, out.size() - 1);
    test::ExpectRestoresToSameContent(file, kDatabase);
    // Removes both the source database and the copy that ExpectRestoresToSameContent created.
    TestServer::Get().Client("DROP DATABASE `" + kDatabase + "`; DROP DATABASE `" + kDatabase +
                             "_restored`;");
}

TEST(SentrelBackupNow, CompressedBackupIsTheScriptThatTheStockClientRestores) {
    test::CreateSampleDatabase(kDatabase);
    std::string folder = InstallSentrel(TestServer::Get().password, "[backuptime]\ncompress=zstd\n");
    int exitCode = -1;
    std::string out = RunBackupNow(folder, exitCode, "2>/dev/null");
    ASSERT_EQ(exitCode, 0) << out;
    ASSERT_TRUE(
        std::regex_match(out, std::regex(folder + kDatabase + R"(\d{4}-\d\d-\d\d_\d{4}\.sql\.zst\n)")))
        << out;
    const std::string compressed = out.substr(0, out.size() - 1);
    // Masks with perms::all and compares against owner read and write only, so the compressed file
    // must be mode 0600.
    EXPECT_EQ(fs::status(compressed).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string plain = test::ScratchPath("backup.sql");
    // zstd -dcq decompresses quietly to stdout, and the shell redirects that into the plain file.
    // exitCode is reused here for zstd's status.
    test::RunCommand("zstd -dcq " + test::ShellQuoted(compressed) + " > " + test::ShellQuoted(plain),
                     exitCode);
    ASSERT_EQ(exitCode, 0);
    test::ExpectRestoresToSameContent(plain, kDatabase);
    TestServer::Get().Client("DROP DATABASE `" + kDatabase + "`; DROP DATABASE `" + kDatabase +
                             "_restored`;");
}

TEST(SentrelBackupNow, FailedLoginPrintsTheErrorAndExitsWithOne) {
    std::string folder = InstallSentrel("wrong password");
    int exitCode = -1;
    std::string output = RunBackupNow(folder, exitCode, "2>&1 >/dev/null");
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(output.find("Access denied"), std::string::npos) << output;
    // A failed login must leave no .sql backup in the program folder.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".sql");
}

} // namespace
} // namespace kesto
