// How server texts of definitions become script lines, and the order in which views are created.

#include "dump/ScriptLines.h"
#include "dump/ViewOrder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kesto {
namespace {

std::vector<std::string> DefinitionLines(const std::string& text, bool backslashEscapes) {
    std::vector<std::string> lines;
    ForEachDefinitionLine(text, backslashEscapes, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

struct TLinesCase {
    const char* why;
    std::string text;
    bool backslashEscapes;
    std::vector<std::string> lines;
};

// Every case feeds one definition text through DefinitionLines and expects exactly the listed
// pieces, in order, with no line-break characters at the cut points.
TEST(DefinitionLines, BreaksInsideQuotesStayBreaksOutsideAreCut) {
    // Quote characters inside a `--`, `#` or block comment open nothing, so the later 'a\nb' is
    // the only string in those texts. In "1--'x\ny'" the dashes are not followed by a blank, so
    // they start no comment and the quote opens a string. With backslashEscapes false, the string
    // 'a\\' closes at its second quote, so the break after it cuts. The NUL case builds its string
    // with an explicit length of 7 so that the NUL and "c\nd" are really in the text, yet only "a"
    // and "b" come back.
    const TLinesCase cases[] = {
        {"LF in a string", "RETURN 'x\ny'", true, {"RETURN 'x\ny'"}},
        {"CR LF in a string", "BEGIN\r\nRETURN 'x\r\ny';\nEND", true, {"BEGIN", "RETURN 'x\r\ny';", "END"}},
        {"escaped quote keeps the string open", "SET a='it\\'s\n';\nEND", true, {"SET a='it\\'s\n';", "END"}},
        {"doubled quote keeps the string open", "SET a='it''s\n';\nEND", true, {"SET a='it''s\n';", "END"}},
        {"backslash ends nothing without escapes",
         "SET a='a\\';\nSET b='\n'",
         false,
         {"SET a='a\\';", "SET b='\n'"}},
        {"double-quoted text", "SET a=\"x\ny\";\nEND", true, {"SET a=\"x\ny\";", "END"}},
        {"backquoted name", "SELECT `a\nb`\nFROM t", true, {"SELECT `a\nb`", "FROM t"}},
        {"quote in a line comment", "-- it's\nRETURN 'a\nb'", true, {"-- it's", "RETURN 'a\nb'"}},
        {"quote in a hash comment", "# it's\nEND", true, {"# it's", "END"}},
        {"quote in a block comment", "/* it's\n*/ RETURN 'a\nb'", true, {"/* it's", "*/ RETURN 'a\nb'"}},
        {"two dashes without a blank are no comment", "SET a=1--'x\ny'", true, {"SET a=1--'x\ny'"}},
        {"plain lines as before", "a\r\nb\rc\n", true, {"a", "b", "c"}},
        {"NUL ends the text", std::string("a\nb\0c\nd", 7), true, {"a", "b"}},
    };
    // The case's why text goes into the failure message, so a failing row can be told apart from
    // the others in the table.
    for (const auto& c : cases)
        EXPECT_EQ(DefinitionLines(c.text, c.backslashEscapes), c.lines) << c.why;
}

// names and creates run in parallel, one CREATE text per view name; order lists indexes into names
// in the sequence the views must be created.
struct TOrderCase {
    const char* why;
    std::vector<std::string> names;
    std::vector<std::string> creates;
    std::vector<size_t> order;
};

TEST(ViewOrder, EveryViewAfterTheViewsItReads) {
    // The server-style prefix of a CREATE VIEW text is shared, so each case only spells out the
    // view name and its select.
    const std::string head =
        "CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW ";
    // In the chain, a reads m and m reads z, so z (index 2) comes first, then m (1), then a (0). A
    // name after AS is a column alias and adds no dependency, so list order stays. In `we``ird`
    // the doubled backquote stands for one backquote, which matches the name we`ird. In the
    // circle, no order can satisfy both views, so the list order is kept.
    const TOrderCase cases[] = {
        {"a chain listed backwards",
         {"a", "m", "z"},
         {head + "`a` AS select `m`.`n` AS `n` from `m`", head + "`m` AS select `z`.`n` AS `n` from `z`",
          head + "`z` AS select `t`.`n` AS `n` from `t`"},
         {2, 1, 0}},
        {"independent views keep list order",
         {"b", "a"},
         {head + "`b` AS select 1 AS `x`", head + "`a` AS select 2 AS `y`"},
         {0, 1}},
        {"a column alias named like a view is no read",
         {"a", "z"},
         {head + "`a` AS select `t`.`n` AS `z` from `t`", head + "`z` AS select `t`.`n` AS `n` from `t`"},
         {0, 1}},
        {"a name with a backquote",
         {"a", "we`ird"},
         {head + "`a` AS select `n` from `we``ird`", head + "`we``ird` AS select 1 AS `n`"},
         {1, 0}},
        {"a circle keeps list order",
         {"a", "b"},
         {head + "`a` AS select * from `b`", head + "`b` AS select * from `a`"},
         {0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewCreationOrder(c.names, c.creates), c.order) << c.why;
}

} // namespace
} // namespace kesto
