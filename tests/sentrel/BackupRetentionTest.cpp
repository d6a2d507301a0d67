// Retention deletes only this database's dated backups older than the kept days; every other
// name in the folder stays, however close it comes.

#include "sentrel/BackupRetention.h"

#include "tests/support/TestServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace kesto {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(BackupRetention, DeletesOnlyOldDatedFilesOfThisDatabase) {
    const std::string folder = test::ScratchPath("program") + "/";
    fs::create_directories(folder);
    const struct {
        const char* name;
        bool deleted;
    } files[] = {
        {"shop2024-03-01_0230.sql", true},     // nine days old
        {"shop2024-03-07_0229.sql", true},     // three days and a minute
        {"shop2024-03-07_0231.sql", false},    // a minute short of three days
        {"shop2024-03-10_0230.sql", false},    // today's
        {"shop2024-03-01_0230.sql.zst", true}, // compressed backups age the same
        {"shop2024-03-02_0230.sql.gz", true},
        {"shop2024-03-10_0230.sql.zst", false},
        {"shop2024-03-01_0230.zst", false},
        {"shop22024-03-01_0230.sql", false}, // database shop2
        {"other2024-03-01_0230.sql", false},
        {"Shop2024-03-01_0230.sql", false},
        {"shop2024-03-01_0230.SQL", false},
        {"shop2024-03-01_0230.sql.bak", false},
        {"shop-2024-03-01_0230.sql", false},
        {"shop2024-13-01_0230.sql", false}, // no such month
        {"shop2024-02-30_0230.sql", false}, // no such day
        {".shop2024-03-01_0230.sql.0badf00d.part", false},
        {"config.ini", false},
        {"backup.log", false},
    };
    for (const auto& file : files)
        test::WriteFileBytes(folder + file.name, "x");
    fs::create_directories(folder + "shop2024-02-01_0000.sql"); // a folder of that name stays too
    const TDateTime now{2024, 3, 10, 2, 30, 0, 0};

    EXPECT_TRUE(DeleteOldBackups(folder, "shop", 0, now).empty()) << "0 keeps all";
    const std::vector<std::string> deleted = DeleteOldBackups(folder, "shop", 3, now);

    std::set<std::string> expectedLeft{"shop2024-02-01_0000.sql"}, expectedDeleted;
    for (const auto& file : files)
        (file.deleted ? expectedDeleted : expectedLeft).insert(file.name);
    EXPECT_EQ(Names(folder), expectedLeft);
    EXPECT_EQ(std::set<std::string>(deleted.begin(), deleted.end()), expectedDeleted);
    fs::remove_all(folder);
}

} // namespace
} // namespace kesto
