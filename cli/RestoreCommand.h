#pragma once
// kesto restore FILE: executes a dump script against the current database, as the manager's
// restore does. Every failing statement is reported on standard error and the restore goes on;
// the command fails when any statement failed.

#include "cli/Command.h"

namespace kesto::cli {

TCommand AddRestoreCommand(CLI::App& kesto);

} // namespace kesto::cli
