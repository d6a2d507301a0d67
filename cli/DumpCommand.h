#pragma once
// kesto dump: writes one database, some of its tables, or the rows of a query as an SQL
// script, into a file or onto standard output, through the dump component.

#include "cli/Command.h"

namespace kesto::cli {

TCommand AddDumpCommand(CLI::App& kesto);

} // namespace kesto::cli
