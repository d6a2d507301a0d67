#pragma once
// Writes a listing onto standard output, one name a line.

#include <string>
#include <vector>

namespace kesto::cli {

// Raises StreamWriteError when standard output does not take the lines (a full disk, a closed pipe).
void PrintLines(const std::vector<std::string>& lines);

} // namespace kesto::cli
