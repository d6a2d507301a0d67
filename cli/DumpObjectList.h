#pragma once
// The --objects list of kesto dump: section names separated by commas, as in
// "database,procs,tables,data,views,triggers,events".

#include "dump/DumpTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace kesto::cli {

// The names, one per TMyDumpObject, in the order the sections are written.
inline constexpr std::string_view kDumpObjectNames = "database,users,procs,tables,data,views,triggers,events";

// The set the list names; nothing when a name is unknown or empty. Blanks around names and
// repeated names are allowed; the empty list is an empty set.
std::optional<TMyDumpObjects> ParseDumpObjectList(std::string_view list);

} // namespace kesto::cli
