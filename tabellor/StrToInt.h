#pragma once
// Text to a 32-bit integer as the operator's port box expects it: leading blanks, an optional
// sign, then decimal digits or hexadecimal ones after "$" or "0x", and nothing else.

#include <stdexcept>
#include <string>
#include <string_view>

namespace kesto::tabellor {

class ConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raises ConvertError ("'abc' is not a valid integer value") for anything else, including
// trailing blanks and values outside the 32-bit range.
int StrToInt(std::string_view text);

} // namespace kesto::tabellor
