#pragma once
// A small database for the command's end-to-end tests: a table with a value of every kind the
// script writes differently (quotes, backslashes, line breaks, Chinese text, binary bytes,
// NULLs, fractions, exact decimals, floating values), a table whose name needs quoting, and a
// view.

#include <string>

namespace kesto::test {

// Creates the database afresh under the given name and fills it; answers the name.
std::string CreateSmallShop(const std::string& name);

} // namespace kesto::test
