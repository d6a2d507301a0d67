/*
 * Tests a SQL script tokenizer that returns one token per call as a code plus its text.
 * ScriptTokens applies the settings the script engine uses: blanks kept, keywords as written and
 * '.' as the decimal separator. It collects tokens until TokenEnd, while other tests set
 * SkipBlanks, SkipComments, UppercaseKeywords and KeepQuotes directly. The tests cover token
 * boundaries for strings, comments, numbers, identifiers and symbols, and the keyword table. They
 * also cover exact rebuilding of the input from its tokens, token offsets and columns, and the
 * ParserError raised for unknown characters.
 */
#include "script/MyParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kesto {
namespace {

// The defaulted equality compares both the code and the text, so either a wrong code or a wrong
// text fails a test.
struct Tok {
    int code;
    std::string text;
    bool operator==(const Tok&) const = default;
};

// Printing lets gtest show each code and text when token lists differ.
std::ostream& operator<<(std::ostream& out, const Tok& t) {
    return out << "{" << t.code << ", \"" << t.text << "\"}";
}

// The token stream under the script engine's settings (blanks kept, keywords as written).
std::vector<Tok> ScriptTokens(std::string_view text) {
    TMyParser parser(text);
    parser.SkipBlanks = false;
    parser.UppercaseKeywords = false;
    // The number cases below depend on '.' being the decimal separator.
    parser.SetDecimalSeparator('.');
    std::vector<Tok> tokens;
    std::string token;
    // GetNext writes the token text into token and returns its code; the loop stops at TokenEnd,
    // which is never recorded.
    for (int code; (code = parser.GetNext(token)) != TokenEnd;)
        tokens.push_back({code, token});
    return tokens;
}

// Short aliases keep the expected token lists readable.
constexpr int Sym = TokenSymbol;
constexpr int Id = TokenIdent;
constexpr int Num = TokenNumber;
constexpr int Str = TokenString;
constexpr int Bl = TokenBlank;
constexpr int Com = TokenComment;

// Worked points: 'it''s' gives two strings, "it" and "s", so a doubled quote is not joined; END$$
// is one identifier because $ continues a name; "1." gives the number 1 and then code 5 for '.',
// and 1e5 gives a number followed by the identifier e5, so exponents are not read as part of
// numbers.
TEST(MyParser, TokenStreams) {
    struct Case {
        std::string text;
        std::vector<Tok> tokens;
    } cases[] = {
        {"", {}},
        {"DELIMITER $$", {{KeywordDelimiter, "DELIMITER"}, {Bl, " "}, {Sym, "$"}, {Sym, "$"}}},
        {"END$$", {{Id, "END$$"}}},
        {"END $$", {{Id, "END"}, {Bl, " "}, {Sym, "$"}, {Sym, "$"}}},
        {"'a\\'b'", {{Str, "a\\'b"}}},
        {"'it''s'", {{Str, "it"}, {Str, "s"}}},
        {"\"a;b\"", {{Str, "a;b"}}},
        {"'a\\\\'b", {{Str, "a\\\\"}, {Id, "b"}}},
        {"'open", {{Str, "open"}}},
        {"'ends in backslash\\", {{Str, "ends in backslash\\"}}},
        {"-- x", {{Com, "-- x"}}},
        {"-- x\r\ny", {{Com, "-- x"}, {Bl, "\r\n"}, {Id, "y"}}},
        {"--x", {{Sym, "-"}, {Sym, "-"}, {Id, "x"}}},
        // "--" before a blank, a control character or the end of the text begins a comment
        {"-- ", {{Com, "-- "}}},
        {"--", {{Com, "--"}}},
        {"--\n;", {{Com, "--"}, {Bl, "\n"}, {SymbolSemicolon, ";"}}},
        {"--\t;\n;", {{Com, "--\t;"}, {Bl, "\n"}, {SymbolSemicolon, ";"}}},
        {"--\x01;", {{Com, "--\x01;"}}},
        {"--;", {{Sym, "-"}, {Sym, "-"}, {SymbolSemicolon, ";"}}},
        {"a#b", {{Id, "a"}, {Com, "#b"}}},
        {"/*/ x", {{Com, "/*/"}, {Bl, " "}, {Id, "x"}}},
        {"/*!40101 SET x=1 */;", {{Com, "/*!40101 SET x=1 */"}, {SymbolSemicolon, ";"}}},
        {"/* open", {{Com, "/* open"}}},
        {"1.5", {{Num, "1.5"}}},
        {"1.", {{Num, "1"}, {5, "."}}},
        {".5", {{5, "."}, {Num, "5"}}},
        {"1e5", {{Num, "1"}, {Id, "e5"}}},
        {"select", {{KeywordSelect, "select"}}},
        {"`select`", {{Id, "`select`"}}},
        {"`a``b`", {{Id, "`a`"}, {Id, "`b`"}}},
        {"`open", {{Id, "`open"}}},
        {"_x1 $y", {{Id, "_x1"}, {Bl, " "}, {Sym, "$"}, {Id, "y"}}},
        {"*=:,./;", {{1, "*"}, {2, "="}, {3, ":"}, {4, ","}, {5, "."}, {7, "/"}, {8, ";"}}},
        {"(){}[]?&@!~^|%+<>",
         {{Sym, "("},
          {Sym, ")"},
          {Sym, "{"},
          {Sym, "}"},
          {Sym, "["},
          {Sym, "]"},
          {Sym, "?"},
          {Sym, "&"},
          {Sym, "@"},
          {Sym, "!"},
          {Sym, "~"},
          {Sym, "^"},
          {Sym, "|"},
          {Sym, "%"},
          {Sym, "+"},
          {Sym, "<"},
          {Sym, ">"}}},
        {"\xd6\xd0\xce\xc4 x", {{Id, "\xd6\xd0\xce\xc4"}, {Bl, " "}, {Id, "x"}}},
        {"create Function PROCEDURE trigger straight_join",
         {{KeywordCreate, "create"},
          {Bl, " "},
          {KeywordFunction, "Function"},
          {Bl, " "},
          {KeywordProcedure, "PROCEDURE"},
          {Bl, " "},
          {KeywordTrigger, "trigger"},
          {Bl, " "},
          {46, "straight_join"}}},
        {"ANDX ASC DESC", {{Id, "ANDX"}, {Bl, " "}, {Id, "ASC"}, {Bl, " "}, {18, "DESC"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptTokens(c.text), c.tokens) << c.text;
}

// Every keyword of the table is found, in any letter case, with its code.
TEST(MyParser, KeywordTable) {
    // The table must hold 42 entries with consecutive codes starting at 9, so codes 9 to 50; each
    // word, both as listed and in lower case, must come back as one token with its code and its
    // spelling unchanged.
    const auto keywords = MyKeywordTable();
    ASSERT_EQ(keywords.size(), 42u);
    int expectedCode = 9;
    for (const auto& entry : keywords) {
        EXPECT_EQ(entry.Code, expectedCode++);
        std::string lower(entry.Word);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& spelling : {std::string(entry.Word), lower}) {
            auto tokens = ScriptTokens(spelling);
            ASSERT_EQ(tokens.size(), 1u) << spelling;
            EXPECT_EQ(tokens[0], (Tok{entry.Code, spelling}));
        }
    }
}

// With blanks skipped but comments kept, the blanks before a comment become part of the comment
// token; with comments skipped but blanks kept, the comment vanishes and the blank before it
// stays; KeepQuotes keeps the quotes, even on an unterminated string.
TEST(MyParser, Settings) {
    struct Case {
        std::string text;
        bool skipBlanks, skipComments, uppercase, keepQuotes;
        std::vector<Tok> tokens;
    } cases[] = {
        {"select 'x'", true, false, true, false, {{KeywordSelect, "SELECT"}, {Str, "x"}}},
        {"select 'x'", true, false, false, true, {{KeywordSelect, "select"}, {Str, "'x'"}}},
        {"'open", true, false, false, true, {{Str, "'open"}}},
        {"a  /* c */ b", true, false, true, false, {{Id, "a"}, {Com, "  /* c */"}, {Id, "b"}}},
        {"a /* c */ -- d\n b", true, true, true, false, {{Id, "a"}, {Id, "b"}}},
        {"a /* c */b", false, true, true, false, {{Id, "a"}, {Bl, " "}, {Id, "b"}}},
    };
    for (const auto& c : cases) {
        TMyParser parser(c.text);
        parser.SkipBlanks = c.skipBlanks;
        parser.SkipComments = c.skipComments;
        parser.UppercaseKeywords = c.uppercase;
        parser.KeepQuotes = c.keepQuotes;
        std::vector<Tok> tokens;
        std::string token;
        for (int code; (code = parser.GetNext(token)) != TokenEnd;)
            tokens.push_back({code, token});
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

// With the script engine's settings the tokens give back the text, character for character,
// once the quotes of each string are put back.
TEST(MyParser, EveryCharacterComesBackInOneToken) {
    // The texts mix CRLF line ends, an executable comment, a DELIMITER block, doubled quotes,
    // bytes above 127 and an unterminated string.
    const std::string texts[] = {
        "-- Header\r\n/*!40101 SET NAMES utf8 */;\r\nINSERT INTO `t` VALUES "
        "(1,'a;b',\"c\\\"d\"),(2.5,NULL);\r\n",
        "DELIMITER $$\r\nCREATE PROCEDURE `p`() BEGIN SELECT 1; END $$\r\nDELIMITER ;\r\n# done",
        "a#b\n--x\n-- y\n/*/ z */ 'it''s' `q``q` $v\t1.5.6 _a$b \x80\xff",
        "'unterminated \\' string",
    };
    for (const auto& text : texts) {
        TMyParser parser(text);
        parser.SkipBlanks = false;
        parser.UppercaseKeywords = false;
        std::string rebuilt;
        for (;;) {
            // TokenOffset must equal the position before Next, which holds here because blanks are
            // kept as tokens.
            const int64_t start = parser.CurrentOffset();
            const int code = parser.Next();
            if (code == TokenEnd) break;
            std::string_view token = parser.TokenText();
            EXPECT_EQ(parser.TokenOffset(), start);
            // String tokens come without quotes, so the opening quote is taken from the text; the
            // closing one is added only when the scan went two bytes past the token text. For
            // example, 'it' in 'it''s' spans 4 bytes for 2 bytes of text, while an unterminated
            // string spans only one extra byte.
            if (code == TokenString) {
                rebuilt += text[start];
                rebuilt += token;
                if (parser.CurrentOffset() - start == static_cast<int64_t>(token.size()) + 2)
                    rebuilt += text[start];
            } else {
                EXPECT_EQ(text.substr(start, token.size()), token);
                rebuilt += token;
            }
            // After each token the rebuilt length must equal the parser's position, so no byte is
            // skipped or read twice.
            EXPECT_EQ(static_cast<int64_t>(rebuilt.size()), parser.CurrentOffset());
        }
        EXPECT_EQ(rebuilt, text);
        EXPECT_EQ(parser.CurrentOffset(), static_cast<int64_t>(text.size()));
    }
}

TEST(MyParser, OffsetsAndColumns) {
    // On empty text the first call returns TokenEnd and every position stays zero.
    TMyParser empty("");
    std::string token;
    EXPECT_EQ(empty.GetNext(token), TokenEnd);
    EXPECT_EQ(empty.CurrentOffset(), 0);
    EXPECT_EQ(empty.TokenOffset(), 0);
    EXPECT_EQ(empty.TokenColumn(), 0);

    // text, index of the token to look at (script settings), its offset and column
    struct Case {
        // Column counts from the start of the current line; in "a\n  /" the line starts at 2 and
        // '/' sits at 4, which gives column 2, while after CRLF '/' at offset 3 has column 0.
        // Blank tokens count toward the index.
        std::string text;
        int index;
        int64_t offset, column;
    } cases[] = {
        {"/", 0, 0, 0},
        {"a\r\n/", 2, 3, 0},
        {"a\n  /", 2, 4, 2},
        {"ab /", 2, 3, 3},
        {"x /* \n */ /", 4, 10, 10}, // a line break inside a comment does not move
                                     // the line start
        {"'a\nb' /", 2, 6, 6},       // nor does one inside a string
        {"a\r\n\r\nb", 2, 5, 0},
    };
    for (const auto& c : cases) {
        TMyParser parser(c.text);
        parser.SkipBlanks = false;
        // GetNext runs index + 1 times, so the last call returns the token being checked.
        for (int i = 0; i <= c.index; ++i)
            parser.GetNext(token);
        EXPECT_EQ(parser.TokenOffset(), c.offset) << c.text;
        EXPECT_EQ(parser.TokenColumn(), c.column) << c.text;
    }

    // With blanks skipped, a scan begins before the blanks it skips.
    TMyParser skipping("a \n /");
    skipping.GetNext(token);
    EXPECT_EQ(skipping.GetNext(token), SymbolSlash);
    EXPECT_EQ(skipping.TokenOffset(), 1);
    EXPECT_EQ(skipping.CurrentOffset(), 5);
}

// The message names the byte and gives its code as four hex digits after a $; CurrentOffset is
// left on the offending byte, for example offset 2 for the form feed in "a \f".
TEST(MyParser, UnknownSymbols) {
    struct Case {
        std::string text;
        std::string message;
        int64_t position;
    } cases[] = {
        {"a \f", std::string("Parser: The unknown symbol '\f'  $000C"), 2},
        {std::string("x\0", 2), "Parser: The unknown symbol '" + std::string(1, '\0') + "'  $0000", 1},
        {"\x7f", "Parser: The unknown symbol '\x7f'  $007F", 0},
    };
    for (const auto& c : cases) {
        TMyParser parser(c.text);
        std::string token;
        try {
            while (parser.GetNext(token) != TokenEnd) {
            }
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ParserError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(parser.CurrentOffset(), c.position);
        }
    }
    // Inside strings and comments any byte is fine.
    EXPECT_EQ(ScriptTokens("'\f\x01' /*\f*/").size(), 3u);
}

} // namespace
} // namespace kesto
