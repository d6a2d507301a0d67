/*
 * Shared helpers for dump tests. DumpFixture opens a connection to one test-server database, gives
 * it to a TMyDump, and records every backup-progress callback as a ProgressReport. Each dump call
 * first clears the recorded progress, so progress holds only the latest run. DumpLines returns the
 * component's script lines, and DumpBytes returns what was written to a memory stream. The
 * constants hold the expected setting lines, and Join and LinesBetween cut and combine line lists
 * for comparisons.
 */
#include "tests/dump/DumpTestSupport.h"

#include "platform/Stream.h"

#include <algorithm>

namespace kesto::test {

// The connection is built in the initializer so that the body can hand its raw pointer to dump.
// Since connection is declared before dump, it is destroyed after dump.
DumpFixture::DumpFixture(const std::string& database)
    : connection(TestServer::Get().NewConnection(database)) {
    dump.SetConnection(connection.get());
    dump.OnBackupProgress = [this](TDADump&, const std::string& name, int num, int count, int percent) {
        progress.push_back({name, num, count, percent});
    };
}

std::vector<std::string> DumpFixture::DumpLines(const std::string& query) {
    progress.clear();
    dump.DumpToScript(query);
    return dump.SQL().Lines();
}

std::string DumpFixture::DumpBytes(const std::string& query) {
    progress.clear();
    TMemoryStream stream;
    dump.DumpToStream(stream, query);
    return stream.Data();
}

const std::vector<std::string> kCharsetPrologue = {
    "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;",
    "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;",
    "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;",
    "/*!40101 SET NAMES utf8mb4 */;",
};
const std::vector<std::string> kCharsetEpilogue = {
    "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;",
    "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;",
    "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;",
};
const std::vector<std::string> kTimeZonePrologue = {
    "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;",
    "/*!40103 SET TIME_ZONE='+00:00' */;",
};
const std::string kTimeZoneEpilogue = "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;";

// For example, Join({{"a"}, {"b", "c"}}) gives {"a", "b", "c"}. An empty list gives no lines.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const auto& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// Returns the lines from the first one equal to from up to, but not including, the first later
// line equal to until. The result is empty when from is absent, and runs to the end when until is
// absent.
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& until) {
    auto begin = std::find(lines.begin(), lines.end(), from);
    auto end = begin == lines.end() ? lines.end() : std::find(begin, lines.end(), until);
    return {begin, end};
}

} // namespace kesto::test
