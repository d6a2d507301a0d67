#pragma once
// kesto databases: the server's databases, one a line, as the manager lists them.

#include "cli/Command.h"

namespace kesto::cli {

TCommand AddDatabasesCommand(CLI::App& kesto);

} // namespace kesto::cli
