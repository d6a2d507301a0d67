// A file that takes its name only when complete: committed, abandoned, refused.

#include "platform/PendingFile.h"

#include "platform/Errors.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a folder named after the process id, holding an existing target with old content
// and mode 0604. Teardown removes the folder.
class PendingFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kesto-pending-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = (folder_ / "shop.sql").string();
        std::ofstream(target_) << "yesterday's backup";
        fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Counts the folder's entries, so any temporary file left behind raises the count above the
    // expected value.
    size_t FilesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
    std::string target_;
};

// The temporary file lies in the target's folder with mode 0600. After Commit only the target
// remains, holding the new content.
TEST_F(PendingFile, TargetChangesOnlyAtCommit) {
    {
        TPendingFile file(target_);
        file.Stream().Write("today's backup");
        EXPECT_EQ(Read(target_), "yesterday's backup") << "the target is untouched while writing";
        EXPECT_EQ(fs::path(file.TemporaryName()).parent_path(), folder_);
        struct stat info {};
        ASSERT_EQ(::stat(file.TemporaryName().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "a dump is readable by its owner only";
        file.Commit();
    }
    EXPECT_EQ(Read(target_), "today's backup");
    EXPECT_EQ(FilesInFolder(), 1u);
}

// Leaving scope without Commit removes the temporary file, even after a flush, and the old backup
// stays.
TEST_F(PendingFile, AbandonedFileLeavesNothingAndTheTargetAsItWas) {
    std::string temporary;
    {
        TPendingFile file(target_);
        temporary = file.TemporaryName();
        file.Stream().Write("half a backup");
        file.Stream().Flush();
    } // the dump failed: no Commit
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(Read(target_), "yesterday's backup");
    EXPECT_EQ(FilesInFolder(), 1u);
}

// A directory and a path whose parent folder is missing are both refused when the file is
// constructed. The error quotes the path and gives the system's reason, and no file is left in the
// folder.
TEST_F(PendingFile, UnusableTargetsAreNamedInTheError) {
    const struct {
        std::string target;
        const char* reason;
    } cases[] = {
        {folder_.string(), "Is a directory"},
        {(folder_ / "missing" / "shop.sql").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            TPendingFile file(c.target);
            FAIL() << "accepted";
        } catch (const FileCreateError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + c.target + "\""), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(FilesInFolder(), 1u);
}

// A pipe (as a device such as /dev/null) is written through, never replaced by a renamed file.
TEST_F(PendingFile, PipeIsWrittenThroughNotReplaced) {
    const std::string pipe = (folder_ / "pipe.sql").string();
    // Under POSIX, opening a FIFO for writing blocks until a reader opens it. The reader thread
    // therefore starts before the TPendingFile is made.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = Read(pipe); });
    {
        TPendingFile file(pipe);
        file.Stream().Write("through the pipe");
        file.Commit();
    }
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "and keeps its mode";
    // The folder holds the untouched shop.sql and the pipe, with no renamed file beside them.
    EXPECT_EQ(FilesInFolder(), 2u);
}

} // namespace
} // namespace kesto
