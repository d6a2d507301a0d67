/*
 * Checks two sets of name rules through case tables, with no server. MySQLInfo decides when a name
 * needs backquotes, quotes and unquotes it with the code page in mind, formats and splits dotted
 * names, and turns a comma list into names and back. The manager functions apply their own, looser
 * quoting test and their own list handling. Each list test splits a written text, compares the
 * stored names, then joins them and compares the text read back.
 */
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "script/ManagerNameRules.h"
#include "script/MySQLInfo.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

using Names = std::vector<std::string>;

// A name-list property: its write splits the text into the list, its read joins the list.
Names Stored(const std::string& text) {
    // A fresh MySQLInfo is made for each call.
    Names names;
    MySQLInfo().SplitNameList(text, names);
    return names;
}

// In these cases, a name needs quoting when it starts with a digit, "_" or "$", holds a blank,
// dot, dash or quote, or has a byte above 0x7F. Keywords such as Select and ORDER do not count,
// and the empty name needs none.
TEST(MySQLInfo, NameNeedsQuoting) {
    struct Case {
        std::string name;
        bool needs;
    } cases[] = {
        {"", false},   {"t1", false},   {"t$1", false}, {"Select", false},      {"ORDER", false},
        {"1t", true},  {"_tmp", true},  {"$t", true},   {"a-b", true},          {"my db", true},
        {"`t`", true}, {"\"t\"", true}, {"a.b", true},  {"\xe8\xa1\xa8", true}, {"a\xe8", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MySQLInfo().NameNeedsQuoting(c.name), c.needs) << c.name;
}

// QuoteName returns a name already wrapped in matching backquotes, double quotes or single quotes
// as it stands; otherwise it adds backquotes and doubles any inside. UnquoteName strips a matching
// pair, undoes the doubling and drops what follows the closing quote. It leaves the name unchanged
// when the pair is mixed.
TEST(MySQLInfo, QuoteAndUnquoteName) {
    struct Case {
        std::string name;
        std::string quoted;
        std::string unquoted;
    } cases[] = {
        {"t", "`t`", "t"},
        {"", "``", ""},
        {"we`ird", "`we``ird`", "we`ird"},
        {"`we``ird`", "`we``ird`", "we`ird"},
        {"``", "``", "``"}, // unquoting to nothing keeps the name
        {"\"ab\"", "\"ab\"", "ab"},
        {"'ab'", "'ab'", "ab"},
        {"\"a\"\"b\"", "\"a\"\"b\"", "a\"b"},
        {"`a`tail`", "`a`tail`", "a"}, // what follows the closing quote is dropped
        {"`a``", "`a``", "a"},         // ends in a doubled quote: the last one still closes
        {"`", "````", "`"},
        {"`ab\"", "```ab\"`", "`ab\""}, // mixed pair: not quoted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MySQLInfo().QuoteName(c.name), c.quoted) << c.name;
        EXPECT_EQ(MySQLInfo().UnquoteName(c.name), c.unquoted) << c.name;
    }
}

// Under GBK, 0x95 starts a two-byte character, so the backquote after it is neither doubled nor
// taken as closing. Under UTF-8 the same backquote is doubled. The code page is set back to UTF-8
// at the end for the tests that follow.
TEST(MySQLInfo, DoubleByteTrailBytesAreNeverQuotes) {
    // In GBK the second byte of a character may be 0x60, the backquote.
    codepage::SetAnsiCodePage(codepage::kGbk);
    const std::string name = "a\x95`b";
    EXPECT_EQ(MySQLInfo().QuoteName(name), "`a\x95`b`");
    EXPECT_EQ(MySQLInfo().UnquoteName("`a\x95`b`"), name);
    EXPECT_EQ(MySQLInfo().UnquoteName("`a\x95``"), "a\x95`"); // the last backquote closes
    codepage::SetAnsiCodePage(codepage::kUtf8);
    EXPECT_EQ(MySQLInfo().QuoteName(name), "`a\x95``b`");
}

// Dots outside backquotes divide the parts. quoteAlways backquotes every part; otherwise only the
// parts that need it are quoted. stripQuotes removes backquotes and doubling from each part, so
// "`my.db`.t" becomes "my.db.t". An empty name stays empty.
TEST(MySQLInfo, FormatObjectName) {
    struct Case {
        std::string name;
        bool quoteAlways;
        bool stripQuotes;
        std::string formatted;
    } cases[] = {
        {"", true, false, ""},
        {"my db.t1", false, false, "`my db`.t1"},
        {"db.t1", true, false, "`db`.`t1`"},
        {"`db`.`t1`", false, true, "db.t1"},
        {"`we``ird`", false, true, "we`ird"},
        {"t$1", false, false, "t$1"},
        {"1t", false, false, "`1t`"},
        {"`my.db`.t", false, true, "my.db.t"},
        {"`a.b`", false, true, "a.b"},
        {"a.b", false, false, "a.b"},
        {"a.b.c", true, false, "`a`.`b`.`c`"},
        {"\"x.y\"", false, true, "\"x.y\""}, // double quotes split at their first dot
        {"`t`", true, false, "`t`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MySQLInfo().FormatObjectName(c.name, c.quoteAlways, c.stripQuotes), c.formatted) << c.name;
}

// Quotes stay on both parts, and a dot inside backquotes does not split. With three parts the
// first is dropped, so "x.db.t" gives db and t. A leading dot leaves the database empty.
TEST(MySQLInfo, SplitQualifiedName) {
    struct Case {
        std::string name;
        std::string database;
        std::string object;
    } cases[] = {
        {"t", "", "t"},
        {"db.t", "db", "t"},
        {"`my.db`.`t`", "`my.db`", "`t`"},
        {"`d``.x`.`t`", "`d``.x`", "`t`"},
        {"x.db.t", "db", "t"},
        {"`a.b`", "", "`a.b`"},
        {".t", "", "t"},
    };
    for (const auto& c : cases) {
        auto split = MySQLInfo().SplitQualifiedName(c.name);
        EXPECT_EQ(split.Database, c.database) << c.name;
        EXPECT_EQ(split.Object, c.object) << c.name;
    }
}

// Writing splits at commas and semicolons, trims blanks, drops empty entries and unquotes each
// name, keeping duplicates. Reading joins with ", " and backquotes only the names that need it. A
// backquote does not shield a comma, so "`a,b`" becomes two names that each keep one backquote.
TEST(MySQLInfo, NameListWriteAndRead) {
    struct Case {
        std::string written;
        Names stored;
        std::string read;
    } cases[] = {
        {"", {}, ""},
        {" , ;\t,", {}, ""},
        {",t1,t2", {"t1", "t2"}, "t1, t2"},
        {"a , `Order Details`;b", {"a", "Order Details", "b"}, "a, `Order Details`, b"},
        {"`a,b`", {"`a", "b`"}, "```a`, `b```"},
        {"`we``ird`", {"we`ird"}, "`we``ird`"},
        {"``", {"``"}, "``"},
        {"\"quoted\"", {"quoted"}, "quoted"},
        {"`my db`.t1", {"my db.t1"}, "`my db`.t1"},
        {"`a.b`", {"a.b"}, "a.b"},
        {"t,t,,t", {"t", "t", "t"}, "t, t, t"},
        {"\xe8\xa1\xa8", {"\xe8\xa1\xa8"}, "`\xe8\xa1\xa8`"},
        {"Select, _tmp, a-b", {"Select", "_tmp", "a-b"}, "Select, `_tmp`, `a-b`"},
    };
    for (const auto& c : cases) {
        Names stored = Stored(c.written);
        EXPECT_EQ(stored, c.stored) << c.written;
        EXPECT_EQ(MySQLInfo().JoinNameList(stored), c.read) << c.written;
    }
}

// The manager test is looser: a leading digit, "_", "#", "@" or "$" needs no quoting, while a
// blank, an inner backquote or a byte above 0x7F does. "`a b`" still counts as needing quotes, yet
// QuoteNameIfNeeded returns it as it stands.
TEST(ManagerNameRules, QuotingAsNeeded) {
    struct Case {
        std::string name;
        bool needs;
        std::string quoted;
    } cases[] = {
        {"", false, ""},
        {"1t", false, "1t"},
        {"_t", false, "_t"},
        {"a#b", false, "a#b"},
        {"a@b", false, "a@b"},
        {"t$1", false, "t$1"},
        {"a b", true, "`a b`"},
        {"`a b`", true, "`a b`"},
        {"`ab`", false, "`ab`"},
        {"a`b", true, "`a`b`"},
        {"\xe8\xa1\xa8", true, "`\xe8\xa1\xa8`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager::IsBracketNeeds(c.name), c.needs) << c.name;
        EXPECT_EQ(manager::QuoteNameIfNeeded(c.name), c.quoted) << c.name;
    }
    EXPECT_EQ(manager::QuoteNameIfNeeded("my db.t 1"), "`my db`.`t 1`");
    // The split at dots ignores backquotes, so "`a.b`" is cut into "`a" and "b`", and each part is
    // wrapped in backquotes with no doubling.
    EXPECT_EQ(manager::QuoteNameIfNeeded("`a.b`"), "``a`.`b``");
}

// Both checks refuse a dotted name by throwing AssertionFailure with the message. ADD_FAILURE is
// reached only if the call returns.
TEST(ManagerNameRules, DottedNamesFailTheTests) {
    struct Case {
        bool (*test)(const std::string&);
        const char* message;
    } cases[] = {
        {manager::IsBracketPresent, "In func IsBracketPresent delimited values not allowed"},
        {manager::IsBracketNeeds, "In func IsBracketNeeds delimited values not allowed"},
    };
    for (const auto& c : cases) {
        try {
            c.test("db.t");
            ADD_FAILURE() << c.message;
        } catch (const AssertionFailure& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Splitting removes a name's backquotes only when the name needs none without them, joins
// backquoted dotted parts unquoted, and drops a leading dot.
TEST(ManagerNameRules, NameListWriteAndRead) {
    struct Case {
        std::string written;
        Names stored;
        std::string read;
    } cases[] = {
        {"", {}, ""},
        {",t1,t2", {"t1", "t2"}, "t1, t2"},
        {"`ab`", {"ab"}, "ab"},
        {"`a b`", {"`a b`"}, "`a b`"},
        {"`we``ird`", {"`we``ird`"}, "`we``ird`"}, // no undoubling: it still needs its quotes
        {"`db`.`t`", {"db.t"}, "db.t"},
        {".`t`", {"t"}, "t"},
        {"ab", {"ab"}, "ab"},
        {"`a`", {"a"}, "a"},
        {"``", {"``"}, "``"}, // fewer than 3 characters stay as they are
    };
    for (const auto& c : cases) {
        Names stored;
        manager::SplitNameList(c.written, stored);
        EXPECT_EQ(stored, c.stored) << c.written;
        EXPECT_EQ(manager::JoinNameList(stored), c.read) << c.written;
    }
    // UnquoteListName strips double quotes as well as backquotes, and leaves a name of two
    // characters as it is.
    EXPECT_EQ(manager::UnquoteListName("``"), "``");
    EXPECT_EQ(manager::UnquoteListName("\"x\""), "x");
}

} // namespace
} // namespace kesto
