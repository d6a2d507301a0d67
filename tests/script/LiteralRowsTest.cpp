// Which row statements hold nothing but plain literals: the restore sends only those under the
// binary character set, so anything the server would evaluate must make the answer false.

#include "script/LiteralRows.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// One statement, whether ReadLiteralRows must accept it and, if so, the database and table it must
// report; the defaults fit an unqualified table t read with backslash escapes on.
struct LiteralCase {
    const char* name;
    const char* text;
    bool literal;
    // Stays empty when the statement names no database.
    const char* database = "";
    const char* table = "t";
    // False reads the statement as if backslash were an ordinary character in strings, so 'a\'
    // closes right after the backslash.
    bool backslashEscapes = true;
};

// The case name alone is printed, which keeps failure output short.
std::ostream& operator<<(std::ostream& out, const LiteralCase& c) {
    return out << c.name;
}

class LiteralRowsCases : public testing::TestWithParam<LiteralCase> {};

// The target is checked only for accepted statements; for rejected ones its contents are not
// examined.
TEST_P(LiteralRowsCases, AcceptsOnlyPlainLiterals) {
    const LiteralCase& c = GetParam();
    TRowsTarget target;
    ASSERT_EQ(ReadLiteralRows(c.text, c.backslashEscapes, target), c.literal) << c.text;
    if (!c.literal) return;
    EXPECT_EQ(target.Database, c.database);
    EXPECT_EQ(target.Table, c.table);
}

// The first group must be accepted and the second rejected. For example `t``q` yields the table
// t`q because a doubled backquote stands for one. The text ('a\') is rejected with escapes on,
// since \' keeps the string open to the end, yet accepted with escapes off.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralRowsCases,
    testing::Values(
        // What dumps write.
        LiteralCase{"dump_rows",
                    "INSERT INTO t VALUES\n  (1, 'O\\'Neil', '2020-01-01 00:00:01', 0.5, -1.25e-3, NULL),\n"
                    "  (2, 'a''b', '', 1E10, .5, 7.)",
                    true},
        LiteralCase{"columns_listed", "INSERT INTO `t` (`id`,`x y`) VALUES (1,'a'),(2,'b')", true},
        LiteralCase{"qualified", "INSERT INTO `my db`.`t``q` VALUES (1)", true, "my db", "t`q"},
        LiteralCase{"plain_qualified", "insert ignore into d.t value (1)", true, "d", "t"},
        LiteralCase{"replace_low_priority", "REPLACE LOW_PRIORITY INTO t VALUES (1)", true},
        LiteralCase{"hex_and_bits", "INSERT INTO t VALUES (0x00FF, X'0a', x'', b'101', B'0', 0b11)", true},
        LiteralCase{"keywords", "INSERT INTO t VALUES (NULL, TRUE, false, DEFAULT), ()", true},
        LiteralCase{"utf8_and_raw_bytes", "INSERT INTO t VALUES ('中文 🙂', '\xff\xfe\\0\\\\')", true},
        LiteralCase{"quote_escaped_before_end", "INSERT INTO t VALUES ('a\\'', 'b')", true},
        LiteralCase{"backslash_plain_without_escapes", "INSERT INTO t VALUES ('a\\', 'b')", true, "", "t",
                    false},
        // Anything the server would evaluate, convert by name, or read past.
        LiteralCase{"function", "INSERT INTO t VALUES (NOW())", false},
        LiteralCase{"introducer", "INSERT INTO t VALUES (_latin1'x')", false},
        LiteralCase{"collate", "INSERT INTO t VALUES ('x' COLLATE utf8mb4_bin)", false},
        LiteralCase{"arithmetic", "INSERT INTO t VALUES (1 + 2)", false},
        LiteralCase{"string_concatenation", "INSERT INTO t VALUES ('a' 'b')", false},
        LiteralCase{"double_quotes", "INSERT INTO t VALUES (\"x\")", false},
        LiteralCase{"on_duplicate", "INSERT INTO t VALUES (1) ON DUPLICATE KEY UPDATE n = n + 1", false},
        LiteralCase{"returning", "INSERT INTO t VALUES (1) RETURNING id", false},
        LiteralCase{"select", "INSERT INTO t SELECT 1", false},
        LiteralCase{"set_form", "INSERT INTO t SET n = 1", false},
        LiteralCase{"partition", "INSERT INTO t PARTITION (p0) VALUES (1)", false},
        LiteralCase{"block_comment", "INSERT INTO t VALUES (1) /* x */", false},
        LiteralCase{"executable_comment", "/*!40000 INSERT INTO t VALUES (1) */", false},
        LiteralCase{"line_comment", "INSERT INTO t VALUES (1) -- x", false},
        LiteralCase{"double_minus", "INSERT INTO t VALUES (--1)", false},
        LiteralCase{"name_like_number", "INSERT INTO t VALUES (1abc)", false},
        LiteralCase{"non_ascii_table", "INSERT INTO `表` VALUES (1)", false},
        LiteralCase{"non_ascii_column", "INSERT INTO t (`列`) VALUES (1)", false},
        LiteralCase{"unterminated", "INSERT INTO t VALUES ('abc", false},
        LiteralCase{"escape_keeps_string_open", "INSERT INTO t VALUES ('a\\')", false},
        LiteralCase{"bad_hex", "INSERT INTO t VALUES (X'0g')", false},
        LiteralCase{"trailing_comma", "INSERT INTO t VALUES (1),", false},
        LiteralCase{"update", "UPDATE t SET n = 1", false}));

} // namespace
} // namespace kesto
