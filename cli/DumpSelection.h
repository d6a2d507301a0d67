#pragma once
// Which databases and tables a dump takes: several databases or every user database, and
// tables left out by shell-style patterns.

#include <string>
#include <vector>

namespace kesto {
class TMyConnection;
} // namespace kesto

namespace kesto::cli {

// The server's own databases, which --all-databases leaves out.
bool IsSystemDatabase(const std::string& name);

// The databases to dump: the comma list, or every database but the system ones.
std::vector<std::string> DatabasesToDump(TMyConnection& connection, const std::string& list, bool all);

// The comma list of patterns as separate patterns (empty entries dropped).
std::vector<std::string> SplitPatterns(const std::string& list);

// The names that match none of the patterns (fnmatch: *, ?, [...]).
std::vector<std::string> WithoutMatches(const std::vector<std::string>& names,
                                        const std::vector<std::string>& patterns);

} // namespace kesto::cli
