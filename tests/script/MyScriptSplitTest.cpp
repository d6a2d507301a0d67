// How the script engine cuts texts into statements, seen through BeforeExecute: every test here
// omits the statements, so no server is involved.

#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "script/CRParser.h"
#include "script/MyScript.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kesto {
namespace {

using Statements = std::vector<std::string>;

// Runs the text through the script, capturing every statement found; DELIMITER commands are
// marked with a leading "!" (and skipped like everything else).
Statements Split(TMyScript& script, const std::string& text) {
    // omit is read before the handler sets it, so the "!" records the script's own choice for that
    // statement. Setting it to true afterwards means no statement is ever sent, so no connection
    // is needed.
    Statements found;
    script.BeforeExecute = [&](TMyScript&, std::string& sql, bool& omit) {
        found.push_back((omit ? "!" : "") + sql);
        omit = true;
    };
    script.SetText(text);
    while (script.ExecuteNextStatement()) {
    }
    return found;
}

// A fresh script for each text, so it starts with ";" as its terminator and carries no state from
// another case.
Statements Split(const std::string& text) {
    TMyScript script;
    return Split(script, text);
}

// The cases show several rules. Empty statements between terminators vanish, and blanks before a
// terminator stay in the text. A ";" inside quotes, backquotes or a comment does not count.
// DELIMITER is a command only at the start of a statement and followed by a blank, so "SELECT 1
// DELIMITER $$" and "DELIMITER;" are ordinary statements.
TEST(MyScriptSplit, Statements) {
    struct Case {
        std::string text;
        Statements statements;
    } cases[] = {
        {"", {}},
        {" \r\n\t ", {}},
        {"SELECT 1", {"SELECT 1"}},
        {"SELECT 1;;SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {";; ; \r\n;", {}},
        {"SELECT 1 ;", {"SELECT 1 "}},
        {"SELECT 1;\r\n\r\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"SELECT 'a;b', \"c;d\", `e;f` /* ; */ -- ;\n;", {"SELECT 'a;b', \"c;d\", `e;f` /* ; */ -- ;\n"}},
        {"SELECT 'it''s;'; SELECT 'a\\';b';", {"SELECT 'it''s;'", "SELECT 'a\\';b'"}},
        {"SELECT 'open;", {"SELECT 'open;'"}}, // a string the text leaves open is closed
        {"SELECT 1;\r\n-- end", {"SELECT 1", "-- end"}},
        {"-- header\r\n-- more\r\n\r\nDROP TABLE t;", {"-- header\r\n-- more\r\n\r\nDROP TABLE t"}},
        {"/*!40000 ALTER TABLE `t` DISABLE KEYS */;", {"/*!40000 ALTER TABLE `t` DISABLE KEYS */"}},
        {"LOCK TABLES `t` WRITE;", {"LOCK TABLES `t` WRITE"}},
        {"INSERT INTO `t` VALUES\r\n  (1,'a;b'),\r\n  (2,'c');",
         {"INSERT INTO `t` VALUES\r\n  (1,'a;b'),\r\n  (2,'c')"}},
        {"SELECT 'line\nbreak\r', 2;", {"SELECT 'line\nbreak\r', 2"}},
        {"SELECT 1 DELIMITER $$;", {"SELECT 1 DELIMITER $$"}},
        {"DELIMITER;", {"DELIMITER"}},
        {"SELECT 1  \r\n", {"SELECT 1"}}, // trailing blanks of the text are not part of it
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text), c.statements) << c.text;
}

// A DELIMITER command ends at its line break or at the terminator in force. In "DELIMITER $$;" the
// ";" ends the command and "$$" is set. After "DELIMITER ;$$" the next statement begins at once,
// with ";" in force.
TEST(MyScriptSplit, DelimiterCommands) {
    struct Case {
        std::string text;
        Statements statements;
        std::string delimiterAfter;
    } cases[] = {
        {"DELIMITER $$\r\nDROP PROCEDURE IF EXISTS `p` $$\r\nCREATE PROCEDURE `p`() BEGIN SELECT 1; END "
         "$$\r\n"
         "DELIMITER ;",
         {"!DELIMITER $$", "DROP PROCEDURE IF EXISTS `p` ", "CREATE PROCEDURE `p`() BEGIN SELECT 1; END ",
          "!DELIMITER ;"},
         ";"},
        {"delimiter //\r\nSELECT 1//\r\ndelimiter ;\r\nSELECT 2;",
         {"!delimiter //", "SELECT 1", "!delimiter ;", "SELECT 2"},
         ";"},
        // the terminator's bytes end a statement wherever they stand, as for the stock client
        {"DELIMITER $$\nSELECT 1 $$\nSELECT END$$ x $$",
         {"!DELIMITER $$", "SELECT 1 ", "SELECT END", "x "},
         "$$"},
        {"DELIMITER $$;", {"!DELIMITER $$"}, "$$"},
        {"DELIMITER ;", {"!DELIMITER ;"}, ";"},
        {"DELIMITER ;;\nSELECT 1; SELECT 2 ;;", {"!DELIMITER ;;", "SELECT 1; SELECT 2 "}, ";;"},
        {"DELIMITER", {"DELIMITER"}, ";"},
        {"DELIMITER ", {"DELIMITER"}, ";"}, // trailing blanks are not part of the text
        {"DELIMITER ;;\nCREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET @a=1; END ;;\nDELIMITER "
         ";\n",
         {"!DELIMITER ;;", "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET @a=1; END ",
          "!DELIMITER ;"},
         ";"},
        {"DELIMITER ;;\n/*!50003 CREATE PROCEDURE p() SELECT 1 */;;\n",
         {"!DELIMITER ;;", "/*!50003 CREATE PROCEDURE p() SELECT 1 */"},
         ";;"},
        {"DELIMITER /*x*/ \nSELECT 1 /*x*/", {"!DELIMITER /*x*/", "SELECT 1 "}, "/*x*/"},
        {"DELIMITER go\nSELECT 1 go SELECT 2 GO go", {"!DELIMITER go", "SELECT 1 ", "SELECT 2 GO "}, "go"},
        {"DELIMITER $$\nDELIMITER ;$$SELECT 1;", {"!DELIMITER $$", "!DELIMITER ;", "SELECT 1"}, ";"},
        {"DELIMITER $$\nSELECT 1 $ $SELECT 2", {"!DELIMITER $$", "SELECT 1 $ $SELECT 2"}, "$$"},
    };
    // A new script per case, so the terminator checked afterwards comes from that case alone. The
    // terminator is matched as exact bytes: "go" leaves "GO" in the text, and "$ $" is not "$$".
    for (const auto& c : cases) {
        TMyScript script;
        EXPECT_EQ(Split(script, c.text), c.statements) << c.text;
        EXPECT_EQ(script.CurrentDelimiter(), c.delimiterAfter) << c.text;
    }
}

// The terminator belongs to the script, not to its text. After the second SetText "$$" still
// applies, so "SELECT 1; SELECT 2 " is one statement.
TEST(MyScriptSplit, DelimiterSurvivesNewText) {
    TMyScript script;
    EXPECT_EQ(Split(script, "DELIMITER $$"), Statements{"!DELIMITER $$"});
    EXPECT_EQ(Split(script, "SELECT 1; SELECT 2 $$ SELECT 3"),
              (Statements{"SELECT 1; SELECT 2 ", "SELECT 3"}));
    // Changing the text through the line list keeps the terminator as well.
    script.SQL().Add("SELECT 4 $$");
    EXPECT_EQ(script.CurrentDelimiter(), "$$");
}

// A "/" ends a statement only as the first byte of a line. After "\r\n" it ends one, while after
// "\n " or in "4 /2" it is division. A slash that ends an empty statement is dropped, like an
// empty statement between terminators. A body without BEGIN ends at its first ";".
TEST(MyScriptSplit, RoutineBodies) {
    struct Case {
        std::string text;
        Statements statements;
    } cases[] = {
        // a body ends at the ";" after its END; the "/" after it ends an empty statement
        {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END;\r\n/\r\nSELECT 3;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
        {"create /* c */ function f() returns int begin return 1; end;\n/",
         {"create /* c */ function f() returns int begin return 1; end"}},
        {"CREATE DEFINER=`u`@`%` PROCEDURE p() BEGIN SELECT 1; END;",
         {"CREATE DEFINER=`u`@`%` PROCEDURE p() BEGIN SELECT 1; END"}},
        {"SELECT 1; CREATE PROCEDURE p() SELECT 2;", {"SELECT 1", "CREATE PROCEDURE p() SELECT 2"}},
        {"SELECT 1\r\n/", {"SELECT 1\r\n"}},
        {"SELECT 4 /2;", {"SELECT 4 /2"}},
        {"SELECT 4\n /2;", {"SELECT 4\n /2"}},
        {"/\nSELECT 1", {"SELECT 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text), c.statements) << c.text;
}

// ScanOffset is where the next scan starts. "SELECT 1;" is 9 bytes, so the first call leaves the
// offset at 9. The second statement ends with the text at 9 + 4 + 9 = 22.
TEST(MyScriptSplit, ScanOffset) {
    TMyScript script;
    script.BeforeExecute = [](TMyScript&, std::string&, bool& omit) { omit = true; };
    script.SetText("SELECT 1;\r\n\r\nSELECT 2;");
    EXPECT_EQ(script.ScanOffset(), 0);
    ASSERT_TRUE(script.ExecuteNextStatement());
    EXPECT_EQ(script.ScanOffset(), 9);
    ASSERT_TRUE(script.ExecuteNextStatement());
    EXPECT_EQ(script.ScanOffset(), 22);
    EXPECT_FALSE(script.ExecuteNextStatement());
    // A call that finds nothing returns false and leaves the offset at the end.
    EXPECT_EQ(script.ScanOffset(), 22);
    // after the text is used up, the next call runs it from the start again
    ASSERT_TRUE(script.ExecuteNextStatement());
    // The restarted scan hands out the first statement again, so the offset is back at 9.
    EXPECT_EQ(script.ScanOffset(), 9);
    script.SetText("SELECT 3;");
    // Setting a new text puts the scan back at 0.
    EXPECT_EQ(script.ScanOffset(), 0);
}

// An empty text raises no event and returns false. One statement without a terminator is reported
// once, and the next call returns false instead of reporting it again.
TEST(MyScriptSplit, BeforeExecuteSeesEveryStatementOnce) {
    TMyScript script;
    int events = 0;
    script.BeforeExecute = [&](TMyScript&, std::string&, bool& omit) {
        ++events;
        omit = true;
    };
    script.SetText("");
    EXPECT_FALSE(script.ExecuteNextStatement());
    EXPECT_EQ(events, 0);
    script.SetText("SELECT 1");
    EXPECT_TRUE(script.ExecuteNextStatement());
    EXPECT_FALSE(script.ExecuteNextStatement());
    EXPECT_EQ(events, 1);
}

// The handler's own statement is still reported. SetText inside the handler makes the next call
// start on the new text, so "SELECT 2" of the old text never comes.
TEST(MyScriptSplit, HandlerGivingANewTextRestartsTheScan) {
    TMyScript script;
    Statements found;
    script.BeforeExecute = [&](TMyScript& sender, std::string& sql, bool& omit) {
        found.push_back(sql);
        omit = true;
        if (sql == "SELECT 1") sender.SetText("SELECT 3; SELECT 4");
    };
    script.SetText("SELECT 1; SELECT 2");
    while (script.ExecuteNextStatement()) {
    }
    EXPECT_EQ(found, (Statements{"SELECT 1", "SELECT 3", "SELECT 4"}));
}

TEST(MyScriptSplit, TextIsKeptAsGiven) {
    TMyScript script;
    script.SetText("SELECT 'a\nb';\n");
    EXPECT_EQ(script.Text(), "SELECT 'a\nb';\n");
    // the lines join with CR LF only when the list itself is changed
    EXPECT_EQ(script.SQL().Count(), 2);
    EXPECT_EQ(script.Text(), "SELECT 'a\nb';\n");
    script.SQL().Add("SELECT 2;");
    // Add rebuilds the text from its lines with CR LF, which changes the break inside the quoted
    // string as well.
    EXPECT_EQ(script.Text(), "SELECT 'a\r\nb';\r\nSELECT 2;\r\n");

    TStringList same;
    same.SetText(script.Text());
    script.BeforeExecute = [](TMyScript&, std::string&, bool& omit) { omit = true; };
    ASSERT_TRUE(script.ExecuteNextStatement());
    script.SetSQL(same); // the same text: the scan goes on where it stood
    // 14 is the length of "SELECT 'a\r\nb';": 6 + 1 + 1 + 1 + 2 + 1 + 1 + 1. The scan keeps its
    // place past the first statement because the text did not change.
    EXPECT_EQ(script.ScanOffset(), 14);
}

TEST(Macros, ScanAndExpand) {
    TMacros macros;
    // Scan collects names after "&" that stand outside quotes, backquotes and comments, once each
    // and in the order first met. A "&" after a letter still starts a name, as in "a&x", while
    // "&&" starts none.
    macros.Scan("SELECT '&x', a&x, b&y, '&AT&T', ':p', '?', &select FROM &tbl /* &z */ WHERE c=`&q` && &x");
    std::vector<std::string> names;
    for (int i = 0; i < macros.Count(); ++i)
        names.push_back(macros[i].Name);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "select", "tbl"}));
    // No macro is active until it is given a value.
    EXPECT_FALSE(macros.AnyActive());

    // MacroByName ignores letter case: "TBL" finds the scanned "tbl".
    macros.MacroByName("TBL").SetValue("`t1`");
    macros.MacroByName("x").SetValue("+1");
    // Only macros with a value are replaced. "&y" has none and stays as written, and "&x&x"
    // becomes "+1+1".
    EXPECT_EQ(macros.Expand("SELECT '&x', a&x, b&y, '&AT&T', ':p', '?' FROM &tbl /* &x */ WHERE &x&x"),
              "SELECT '&x', a+1, b&y, '&AT&T', ':p', '?' FROM `t1` /* &x */ WHERE +1+1");

    // a rescan keeps the values of the names it finds again
    macros.Scan("SELECT &tbl, &new");
    // The rescan keeps only the names in the new text, in their order. "tbl" keeps its value and
    // stays active, while "x" is gone, so asking for it throws Error.
    ASSERT_EQ(macros.Count(), 2);
    EXPECT_EQ(macros[0].Value, "`t1`");
    EXPECT_TRUE(macros[0].Active);
    EXPECT_FALSE(macros[1].Active);
    EXPECT_THROW(macros.MacroByName("x"), Error);
}

// Without a connection every statement fails with the command's own error, which is all the
// error actions need.
TEST(MyScriptErrors, ErrorActions) {
    // The outcome and ScanOffset of each call follow the action that OnError chooses. With
    // eaException or no handler, the error is shown to the application and the run goes on; with
    // eaContinue it goes on silently. With eaAbort the call returns false without moving past the
    // failed statement, so "SELECT 1" is reported again. With eaFail the call throws
    // DatabaseError, and the offset reads 0, then 9.
    enum Outcome { True, False, Throws };
    struct Case {
        const char* what;
        bool assignHandler;
        TErrorAction action;
        // per call: outcome and ScanOffset afterwards
        std::vector<std::pair<Outcome, int64_t>> calls;
        Statements reported; // statements the handler saw
        int shown;           // errors that reached the application's handler
    } cases[] = {
        {"no handler", false, eaException, {{True, 9}, {True, 22}, {False, 22}}, {}, 2},
        {"eaException", true, eaException, {{True, 9}, {True, 22}, {False, 22}}, {"SELECT 1", "SELECT 2"}, 2},
        {"eaContinue", true, eaContinue, {{True, 9}, {True, 22}, {False, 22}}, {"SELECT 1", "SELECT 2"}, 0},
        {"eaAbort", true, eaAbort, {{False, 0}, {False, 0}}, {"SELECT 1", "SELECT 1"}, 0},
        {"eaFail", true, eaFail, {{Throws, 0}, {Throws, 9}, {False, 22}}, {"SELECT 1", "SELECT 2"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMyScript script;
        // "SELECT 1;" is 9 bytes and the whole text 9 + 2 + 1 + 10 = 22, which gives the offsets
        // in the table.
        script.SetText("SELECT 1;\r\n SELECT 2 ;");
        Statements reported;
        if (c.assignHandler) {
            script.OnError = [&](TMyScript& sender, const std::exception& e, std::string sql,
                                 TErrorAction& action) {
                EXPECT_EQ(&sender, &script);
                EXPECT_STREQ(e.what(), "Connection is not defined");
                // The action arrives as eaException, which the handler may change.
                EXPECT_EQ(action, eaException);
                reported.push_back(sql);
                action = c.action;
            };
        }
        int shown = 0;
        // Counts the errors that the script passes on to the application's handler. The previous
        // handler is restored after the calls.
        auto previous = SetExceptionHandler([&](const std::exception&) { ++shown; });
        for (const auto& [outcome, offset] : c.calls) {
            if (outcome == Throws) {
                EXPECT_THROW(script.ExecuteNextStatement(), DatabaseError);
            } else {
                EXPECT_EQ(script.ExecuteNextStatement(), outcome == True);
            }
            EXPECT_EQ(script.ScanOffset(), offset);
        }
        SetExceptionHandler(previous);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(shown, c.shown);
    }
}

// Exceptions raised before a statement is sent leave ExecuteNextStatement as they are and never
// reach OnError. Here BeforeExecute throws on the first statement, and the parser throws on the
// form feed in the second.
TEST(MyScriptErrors, FailuresBeforeExecutionLeaveTheCall) {
    TMyScript script;
    int errors = 0;
    script.OnError = [&](TMyScript&, const std::exception&, std::string, TErrorAction&) { ++errors; };
    script.BeforeExecute = [](TMyScript&, std::string& sql, bool&) {
        if (sql == "SELECT 1") throw Error("refused");
    };
    script.SetText("SELECT 1; SELECT \f;");
    EXPECT_THROW(script.ExecuteNextStatement(), Error);
    EXPECT_THROW(script.ExecuteNextStatement(), ParserError);
    EXPECT_EQ(errors, 0);
}

} // namespace
} // namespace kesto
