#pragma once

#include "dump/MyDump.h"
#include "platform/mysql/MyConnection.h"
#include "tests/support/TestServer.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kesto::test {

struct ProgressReport {
    std::string name;
    int num, count, percent;
    bool operator==(const ProgressReport&) const = default;
};

// A dump component on a connection to one database of the test server, recording its progress.
struct DumpFixture {
    explicit DumpFixture(const std::string& database);

    std::vector<std::string> DumpLines(const std::string& query = "");
    std::string DumpBytes(const std::string& query = "");

    std::unique_ptr<TMyConnection> connection;
    TMyDump dump;
    std::vector<ProgressReport> progress;
};

// The lines of a dump from the first line equal to `from` up to (excluding) the first empty line
// after it that is followed by `until` (or the end).
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& until);

} // namespace kesto::test
