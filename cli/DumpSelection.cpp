/*
 * Chooses the databases for a dump and filters names. The databases come either from the comma
 * list as given or from the server with the system databases removed; WithoutMatches drops each
 * name that matches any of the fnmatch patterns.
 */
#include "cli/DumpSelection.h"

#include "platform/AsciiCase.h"
#include "platform/mysql/MyConnection.h"

#include <algorithm>
#include <fnmatch.h>

namespace kesto::cli {

bool IsSystemDatabase(const std::string& name) {
    // The comparison is made in ASCII lower case, so "MySQL" also counts as a system database.
    const std::string lower = AsciiLowerCase(name);
    return lower == "mysql" || lower == "information_schema" || lower == "performance_schema" ||
           lower == "sys";
}

std::vector<std::string> SplitPatterns(const std::string& list) {
    std::vector<std::string> items;
    size_t begin = 0;
    // Running while begin is at most the size takes the piece after the last comma; "a,,b" gives
    // "a" and "b", and a trailing comma adds nothing.
    while (begin <= list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        if (end > begin) items.push_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return items;
}

std::vector<std::string> DatabasesToDump(TMyConnection& connection, const std::string& list, bool all) {
    if (!all) return SplitPatterns(list);
    std::vector<std::string> names = connection.GetDatabaseNames();
    names.erase(std::remove_if(names.begin(), names.end(), IsSystemDatabase), names.end());
    return names;
}

std::vector<std::string> WithoutMatches(const std::vector<std::string>& names,
                                        const std::vector<std::string>& patterns) {
    std::vector<std::string> kept;
    for (const auto& name : names) {
        const bool matches =
            std::any_of(patterns.begin(), patterns.end(), [&name](const std::string& pattern) {
                // With flags 0, a * also matches '/' and a leading dot; a result of 0 means a
                // match.
                return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
            });
        if (!matches) kept.push_back(name);
    }
    return kept;
}

} // namespace kesto::cli
