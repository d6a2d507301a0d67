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

// The setting lines that name the script's character set (the test connection's utf8mb4), and
// those that save, set and put back the time zone.
extern const std::vector<std::string> kCharsetPrologue;
extern const std::vector<std::string> kCharsetEpilogue;
extern const std::vector<std::string> kTimeZonePrologue;
extern const std::string kTimeZoneEpilogue;

// Concatenation of line lists, for expected layouts.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// The lines of a dump from the first line equal to `from` up to (excluding) the first empty line
// after it that is followed by `until` (or the end).
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& until);

} // namespace kesto::test
