#pragma once
// Asks for a password on the controlling terminal without echo, as the stock client tools do:
// the answer never shows on the screen, in the shell history or in the process list.

#include <string>

namespace kesto::cli {

// Raises an Error when the process has no terminal to ask on.
std::string ReadPasswordFromTerminal(const std::string& prompt);

} // namespace kesto::cli
