#pragma once
// The comment block at the top of a dump, shared by both dump generations.

#include <string>
#include <string_view>

namespace kesto {

class TMyConnection;

// Eight lines, each ended by CR LF, the last one empty: engine version, server and client
// versions, the local date and time, a rule, server name and database name.
std::string DumpHeaderText(std::string_view engineVersion, const TMyConnection* connection);

} // namespace kesto
