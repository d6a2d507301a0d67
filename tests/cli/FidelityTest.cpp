// A database holding what today's MariaDB databases hold (every SQL file of the fidelity fixture)
// comes back whole from one dump, restored by kesto restore and by the stock client with its
// defaults: the same rows, definitions with their recorded settings, sequence state, and
// accounts with the same authentication and grants.

#include "tests/cli/KestoProcess.h"
#include "tests/support/DatabaseDescription.h"
#include "tests/support/TestServer.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

constexpr const char* kDatabase = "kesto_fidelity";
constexpr const char* kAccountPrefix = "kesto_fidelity_";

void LoadFixture(const std::string& database) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KESTO_FIDELITY_DIR))
        if (entry.path().extension() == ".sql") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files)
        TestServer::Get().Client(ReadFileBytes(file.string()), database, "--default-character-set=utf8mb4");
}

// The fixture's accounts are server-wide: gone before each restore, and at the end.
void DropAccounts() {
    TestServer::Get().Client("DROP USER IF EXISTS 'kesto_fidelity_user'@'%', 'kesto_fidelity_blank'@'host ';"
                             "DROP ROLE IF EXISTS kesto_fidelity_role;");
}

// Makes sure a first difference is shown in full, not as two texts of hundreds of lines.
std::string FirstDifferentLine(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size()) return "";
    size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return "\n  restored: " + a.substr(start, a.find('\n', at) - start) +
           "\n  original: " + b.substr(start, b.find('\n', at) - start);
}

TEST(DumpFidelity, DefinitionsAndAccountsComeBackThroughBothRestores) {
    const auto& server = TestServer::Get();
    server.FreshDatabase(kDatabase);
    LoadFixture(kDatabase);
    const std::string original = DescribeDatabase(kDatabase, kAccountPrefix);
    ASSERT_NE(original.find("account kesto_fidelity_user@%"), std::string::npos) << original;

    const std::string script = ScratchPath("fidelity.sql");
    TKestoRun dump = RunKestoOnServer(
        "dump", std::string("--database ") + kDatabase +
                    " --history --objects database,users,procs,tables,data,views,triggers,events"
                    " --output " +
                    ShellQuoted(script));
    ASSERT_EQ(dump.exitCode, 0) << dump.err;

    struct Restore {
        const char* how;
        std::function<void()> run;
    } restores[] = {
        {"kesto restore",
         [&] {
             TKestoRun run = RunKestoOnServer("restore", "--database mysql " + ShellQuoted(script));
             EXPECT_EQ(run.exitCode, 0) << run.err;
         }},
        {"stock client", [&] { server.Client(ReadFileBytes(script)); }},
    };
    for (const auto& restore : restores) {
        DropAccounts();
        server.Client(std::string("DROP DATABASE ") + kDatabase);
        restore.run();
        EXPECT_EQ(FirstDifferentLine(DescribeDatabase(kDatabase, kAccountPrefix), original), "")
            << restore.how;
        std::string role;
        EXPECT_TRUE(CanLogIn("kesto_fidelity_user", "fidelity-pw", &role)) << restore.how;
        EXPECT_EQ(role, "kesto_fidelity_role") << restore.how;
        EXPECT_FALSE(CanLogIn("kesto_fidelity_user", "")) << restore.how;
        EXPECT_FALSE(CanLogIn("kesto_fidelity_role", "")) << restore.how << ": a role is no account";
    }
    DropAccounts();
    server.Client(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
}

} // namespace
} // namespace kesto::test
