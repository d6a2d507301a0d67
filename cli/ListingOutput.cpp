/*
 * Buffers each line with its newline and flushes explicitly, so a failed write raises here and not
 * in the destructor.
 */
#include "cli/ListingOutput.h"

#include "cli/StandardOutputStream.h"

namespace kesto::cli {

void PrintLines(const std::vector<std::string>& lines) {
    TStandardOutputStream output;
    for (const auto& line : lines) {
        output.Write(line);
        output.Write("\n");
    }
    output.Flush();
}

} // namespace kesto::cli
