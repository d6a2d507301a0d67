#include "tests/dump/DumpTestSupport.h"

#include "platform/Stream.h"

#include <algorithm>

namespace kesto::test {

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

std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& until) {
    auto begin = std::find(lines.begin(), lines.end(), from);
    auto end = begin == lines.end() ? lines.end() : std::find(begin, lines.end(), until);
    return {begin, end};
}

} // namespace kesto::test
