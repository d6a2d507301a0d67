#pragma once
// kesto tables: the tables and views of one database, one a line, as the manager lists them.

#include "cli/Command.h"

namespace kesto::cli {

TCommand AddTablesCommand(CLI::App& kesto);

} // namespace kesto::cli
