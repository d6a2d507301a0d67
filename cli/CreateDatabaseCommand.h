#pragma once
// kesto create-database NAME: creates a new, empty database, as the manager does.

#include "cli/Command.h"

namespace kesto::cli {

TCommand AddCreateDatabaseCommand(CLI::App& kesto);

} // namespace kesto::cli
