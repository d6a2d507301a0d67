#include "tabellor/StrToInt.h"

#include <cstdint>
#include <limits>

namespace kesto::tabellor {
namespace {

[[noreturn]] void RaiseNotAnInteger(std::string_view text) {
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Consumes a hexadecimal prefix and returns the base of the digits that follow.
int TakeBase(std::string_view& rest) {
    if (rest.starts_with('$')) {
        rest.remove_prefix(1);
        return 16;
    }
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        rest.remove_prefix(2);
        return 16;
    }
    return 10;
}

} // namespace

int StrToInt(std::string_view text) {
    std::string_view rest = text;
    while (rest.starts_with(' '))
        rest.remove_prefix(1);
    bool negative = false;
    if (rest.starts_with('-') || rest.starts_with('+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const int base = TakeBase(rest);
    if (rest.empty()) RaiseNotAnInteger(text);
    // The magnitude may reach 2^31 for the most negative value; the sign is applied last.
    const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + (negative ? 1 : 0);
    int64_t value = 0;
    for (char c : rest) {
        const int digit = DigitValue(c);
        if (digit >= base) RaiseNotAnInteger(text);
        value = value * base + digit;
        if (value > limit) RaiseNotAnInteger(text);
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace kesto::tabellor
