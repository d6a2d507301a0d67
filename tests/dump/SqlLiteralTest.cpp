#include "dump/SqlLiteral.h"

#include "platform/CodePage.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace kesto {
namespace {

std::string Text(std::string_view bytes, TLiteralRules rules = {}) {
    return QuoteTextLiteral(bytes, rules);
}

TEST(SqlLiteral, EscapesEveryByteThatNeedsIt) {
    struct Case {
        std::string bytes, expected;
    } cases[] = {
        {"", "''"},
        {"O'Brien", "'O\\'Brien'"},
        {"a\\b", "'a\\\\b'"},
        {std::string("\0\r\n\x1a\"", 5), "'\\0\\r\\n\\Z\\\"'"},
        {"plain text 长", "'plain text 长'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.bytes), c.expected) << c.bytes;

    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string quoted = Text(all);
    // Every escaped literal holds no raw line break, so a row line is always one line.
    EXPECT_EQ(quoted.find('\n'), std::string::npos);
    EXPECT_EQ(quoted.find('\r'), std::string::npos);
}

// Long values are checked many bytes at a time: a byte that needs escaping is found wherever it
// stands in a value, at the start, inside or at the end of a block, or in the short tail.
TEST(SqlLiteral, EscapesAreFoundAtEveryPositionOfLongValues) {
    const std::pair<char, std::string> escapes[] = {{'\0', "\\0"},   {'\n', "\\n"}, {'\r', "\\r"},
                                                    {'\x1a', "\\Z"}, {'"', "\\\""}, {'\'', "\\'"},
                                                    {'\\', "\\\\"}};
    for (const auto& [byte, escaped] : escapes) {
        for (size_t length : {15, 16, 17, 31, 32, 33, 47, 48, 64, 70}) {
            for (size_t at = 0; at < length; ++at) {
                std::string bytes(length, '\xC3');
                bytes[at] = byte;
                const std::string expected =
                    "'" + std::string(at, '\xC3') + escaped + std::string(length - at - 1, '\xC3') + "'";
                ASSERT_EQ(Text(bytes), expected) << "byte " << int(byte) << " at " << at << " of " << length;
            }
        }
    }
    // Escapes side by side and at every spacing: each byte of a long value in turn.
    std::string bytes, expected = "'";
    for (size_t i = 0; i < 300; ++i) {
        const auto& [byte, escaped] = escapes[(i * i / 3) % std::size(escapes)];
        const bool plain = i % 5 == 1 || i % 11 == 0;
        bytes += plain ? 'x' : byte;
        expected += plain ? std::string("x") : escaped;
    }
    EXPECT_EQ(Text(bytes), expected + "'");
}

TEST(SqlLiteral, QuotesAreDoubledWithoutBackslashEscapes) {
    TLiteralRules rules;
    rules.backslashEscapes = false;
    EXPECT_EQ(Text("it's a\\b", rules), "'it''s a\\b'");
}

TEST(SqlLiteral, DoubleByteCharsetsProtectLeadBytes) {
    // 0x95 0x5C is one GBK character whose second byte is a backslash. The rule follows the
    // connection's character set whatever the process's code page: on a UTF-8 desktop a gbk
    // dump must still read back as the same bytes.
    const std::string text = "\x95\x5cn";
    for (int codePage : {codepage::kGbk, codepage::kUtf8}) {
        codepage::SetAnsiCodePage(codePage);
        EXPECT_EQ(Text(text, TLiteralRules::For(true, "GBK", false)), "'\\\x95\\\\n'") << codePage;
        // 0x5C is no euckr trail byte: the lead byte stands alone and the backslash is escaped.
        EXPECT_EQ(Text(text, TLiteralRules::For(true, "euckr", false)), "'\\\x95\\\\n'") << codePage;
        EXPECT_EQ(Text(text, TLiteralRules::For(true, "utf8mb4", false)), "'\x95\\\\n'") << codePage;
    }
    EXPECT_EQ(Text(text, TLiteralRules::For(false, "gbk", false)), "'\x95\x5cn'");
    codepage::SetAnsiCodePage(codepage::kUtf8);
}

TEST(SqlLiteral, EucKrCopiesOnlyValidTrailBytes) {
    // Binary data holds any byte after a lead byte; a quote, backslash, NUL or line end there
    // must still be escaped, or the statement breaks and its rows are lost.
    const struct {
        std::string bytes, literal;
    } cases[] = {
        {"\xB0\xA1", "'\\\xB0\xA1'"},                   // a Hangul syllable: the pair is kept
        {"\x81\x5A\x81\x7A", "'\\\x81\x5A\\\x81\x7A'"}, // extended trail bytes
        {"\x81'", "'\\\x81\\''"},
        {"\x81\\", "'\\\x81\\\\'"},
        {std::string("\x81\0", 2), "'\\\x81\\0'"},
        {"\x81\n\x81\r", "'\\\x81\\n\\\x81\\r'"},
        {"\x81\x1A\x81\"", "'\\\x81\\Z\\\x81\\\"'"},
        {"ab\xFE", "'ab\\\xFE'"}, // a lead byte at the end stands alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.bytes, TLiteralRules::For(true, "EUCKR", false)), c.literal) << c.literal;
}

TEST(SqlLiteral, HexLiteralsAreUpperCaseAndEmptyIsQuotes) {
    TRowBuffer out;
    AppendHexLiteral(out, std::string("A\n\xff", 3));
    out.Append(' ');
    AppendHexLiteral(out, "");
    EXPECT_EQ(out.View(), "0x410AFF ''");
}

TEST(SqlLiteral, FloatingValuesReadBackExactly) {
    const double doubles[] = {0.1 + 0.2,
                              1.7976931348623157e308,
                              4.9e-324,
                              -0.0,
                              1e21,
                              123456789012345678.0,
                              2.2250738585072014e-308};
    for (double value : doubles) {
        TRowBuffer out;
        AppendDouble(out, value);
        std::string text(out.View());
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
        EXPECT_EQ(text.find('e'), std::string::npos) << "exponent is upper case: " << text;
    }
    TRowBuffer out;
    AppendDouble(out, 0.1 + 0.2);
    EXPECT_EQ(out.View(), "0.30000000000000004");

    const float floats[] = {16777216.0f, 0.1f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, 7.038531e-26f};
    for (float value : floats) {
        TRowBuffer f;
        AppendFloat(f, value);
        std::string text(f.View());
        double back = 0; // the server reads a double, then rounds it to the column's float
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(static_cast<float>(back), value) << text;
    }
    TRowBuffer f;
    AppendFloat(f, 16777216.0f);
    EXPECT_EQ(f.View(), "16777216");
}

} // namespace
} // namespace kesto

namespace kesto {
namespace {

// Fixed-width digits of dates, times and fractions, odd widths included.
TEST(SqlLiteral, DigitsAreZeroPaddedToTheirWidth) {
    struct Case {
        unsigned value;
        int width;
        const char* expected;
    } cases[] = {
        {7, 1, "7"},       {5, 2, "05"},        {59, 2, "59"},        {99, 3, "099"},        {1, 4, "0001"},
        {2024, 4, "2024"}, {12345, 5, "12345"}, {12345, 6, "012345"}, {999999, 6, "999999"},
    };
    for (const auto& c : cases) {
        TRowBuffer out;
        AppendDigits(out, c.value, c.width);
        EXPECT_EQ(out.View(), c.expected) << c.value << " in " << c.width;
    }
}

} // namespace
} // namespace kesto
