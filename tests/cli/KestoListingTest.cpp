// The listing and creation commands against the live server.

#include "tests/cli/KestoProcess.h"
#include "tests/cli/SmallShop.h"
#include "tests/support/TestServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace kesto::test {
namespace {

// Splits the text at each newline with getline, so a trailing newline adds no empty last entry, a
// last line without one is still kept, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Matches whole lines only, so a name found inside a longer line does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The names are sorted before the comparison, so the order kesto prints them in does not matter.
// The view item_names counts as well as the two tables, and `order lines` has to come out without
// its quoting.
TEST(KestoListingTest, TablesListsTablesAndViewsOneALine) {
    const std::string shop = CreateSmallShop("kesto_cli_tables");
    TKestoRun run = RunKestoOnServer("tables", "--database " + shop);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> names = Lines(run.out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"item_names", "items", "order lines"}));
}

// The database is dropped first, so create-database always meets a name that does not exist,
// whatever an earlier run left behind. On success it must print nothing on either stream.
TEST(KestoListingTest, CreatedDatabaseIsListed) {
    const std::string name = "kesto_cli_created";
    TestServer::Get().Client("DROP DATABASE IF EXISTS " + name);

    TKestoRun create = RunKestoOnServer("create-database", name);
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_EQ(create.out + create.err, "");

    TKestoRun list = RunKestoOnServer("databases", "");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(Contains(Lines(list.out), name)) << list.out;
    EXPECT_TRUE(Contains(Lines(list.out), "mysql")) << list.out;
    // A newly created database has no tables, so the listing is empty.
    EXPECT_TRUE(RunKestoOnServer("tables", "--database " + name).out.empty());
}

} // namespace
} // namespace kesto::test
