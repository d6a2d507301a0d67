// The port box's text to an integer: what passes and what raises.

#include "tabellor/StrToInt.h"

#include <gtest/gtest.h>
#include <optional>

namespace kesto::tabellor {
namespace {

// One row of the table: an input text and its expected value, where nullopt means StrToInt must
// throw ConvertError.
struct Case {
    const char* text;
    std::optional<int> value; // nullopt: raises
};

// Spaces before the number are accepted, but a tab or a trailing space is not. A "$", "0x" or "0X"
// prefix marks hex, so "$CEA" is 12*256 + 14*16 + 10 = 3306.
TEST(TabellorStrToInt, AcceptsDecimalAndHexWithLeadingBlanksOnly) {
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int, so the
    // negation of that literal would not be an int.
    const Case cases[] = {
        {"3306", 3306},
        {"  3306", 3306},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"$CEA", 3306},
        {"0xcea", 3306},
        {"0XCEA", 3306},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"4294967296", std::nullopt},
        {"3306 ", std::nullopt},
        {"\t3306", std::nullopt},
        {"33 06", std::nullopt},
        {"3306a", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$G", std::nullopt},
        {"1e3", std::nullopt},
        {"３３０６", std::nullopt}, // full-width digits
    };
    for (const Case& c : cases) {
        // Quoting the text keeps the empty and blank cases visible in a failure report.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
        } else {
            EXPECT_THROW(StrToInt(c.text), ConvertError);
        }
    }
}

// The message quotes the rejected text inside single quotes.
TEST(TabellorStrToInt, ErrorNamesTheText) {
    try {
        StrToInt("abc");
        FAIL() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
}

} // namespace
} // namespace kesto::tabellor
