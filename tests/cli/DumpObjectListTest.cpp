/*
 * Checks how a comma-separated list of dump section names is parsed, pairing each list with the
 * sections expected or with a rejection. The cases show that blanks around a name are dropped, a
 * repeated name counts once, an empty entry is refused, and the result follows a fixed section
 * order rather than the list's, so " data , tables " yields tables before data.
 */
#include "cli/DumpObjectList.h"

#include <gtest/gtest.h>

namespace kesto::cli {
namespace {

struct TListCase {
    const char* list;
    // Empty when the list is to be rejected; the empty list itself is accepted and names no
    // section.
    std::optional<TMyDumpObjects> expected;
};

TEST(DumpObjectListTest, ParsesSectionNames) {
    const TListCase cases[] = {
        {"tables,data,views", TMyDumpObjects{doTables, doData, doViews}},
        {"database,users,procs,tables,data,views,triggers",
         TMyDumpObjects{doDatabase, doUsers, doStoredProcs, doTables, doData, doViews, doTriggers}},
        {"database,users,procs,tables,data,views,triggers,events",
         TMyDumpObjects{doDatabase, doUsers, doStoredProcs, doTables, doData, doViews, doTriggers, doEvents}},
        {"events", TMyDumpObjects{doEvents}},
        {"triggers", TMyDumpObjects{doTriggers}},
        {" data , tables ", TMyDumpObjects{doTables, doData}},
        {"data,data", TMyDumpObjects{doData}},
        {"", TMyDumpObjects{}},
        {"Tables", std::nullopt}, // names are exact, like the other option values
        {"tables,", std::nullopt},
        {",tables", std::nullopt},
        {"tables;data", std::nullopt},
        {"proc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDumpObjectList(c.list), c.expected) << "\"" << c.list << "\"";
}

} // namespace
} // namespace kesto::cli
