// The streaming splitter without a server: where statements end (comments, routine bodies,
// terminators, multi-byte character sets), where they begin, what kind they are, and that the
// statements never depend on how the input is cut into chunks.

#include "script/ScriptSplitter.h"

#include "script/CRParser.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kesto {
namespace {

using Texts = std::vector<std::string>;

// Every statement of the text fed in chunks of the given size (0: all at once).
std::vector<TScriptStatement> SplitAll(std::string_view text, size_t chunk = 0,
                                       const std::string& charset = "") {
    // Drives the splitter's pull loop. Next is asked first, and only when it has nothing ready
    // does the loop stop on Finished, call Finish once every byte is fed, or feed the next chunk.
    // Finish is what releases a last statement with no terminator. With 10 bytes and chunk 4 the
    // feeds are 4, 4 and 2 bytes; chunk 0 feeds all 10 at once.
    TScriptSplitter splitter;
    splitter.SetCharset(charset);
    std::vector<TScriptStatement> statements;
    TScriptStatement statement;
    size_t fed = 0;
    for (;;) {
        if (splitter.Next(statement)) {
            statements.push_back(statement);
            continue;
        }
        // This is checked only after Next has returned false, so any statement still ready is
        // collected before the loop ends.
        if (splitter.Finished()) return statements;
        if (fed == text.size()) {
            splitter.Finish();
            continue;
        }
        // The last chunk takes whatever is left, so a feed never reaches past the end of the text.
        const size_t size = chunk == 0 ? text.size() : std::min(chunk, text.size() - fed);
        splitter.Feed(text.substr(fed, size));
        fed += size;
    }
}

// The statements' texts; a DELIMITER command is marked with a leading "!".
Texts Split(std::string_view text, const std::string& charset = "") {
    // The Delimiter kind is the one marked with "!", so a DELIMITER command can be told apart from
    // a statement with the same text.
    Texts texts;
    for (const auto& statement : SplitAll(text, 0, charset))
        texts.push_back((statement.Kind == TStatementKind::Delimiter ? "!" : "") + statement.Text);
    return texts;
}

struct Case {
    std::string text;
    Texts statements;
};

void ExpectSplits(const std::vector<Case>& cases, const std::string& charset = "") {
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text, charset), c.statements) << charset << ": " << c.text;
}

TEST(ScriptSplitter, CommentsAsTheServerReadsThem) {
    ExpectSplits({
        // a bare "--" line is a comment: the DELIMITER after a banner is a command
        {"--\n-- Triggers\n--\nDELIMITER //\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET @a "
         "= 1; "
         "END//\nDELIMITER ;\nSELECT 2;",
         {"!--\n-- Triggers\n--\nDELIMITER //",
          "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET @a = 1; END", "!DELIMITER ;",
          "SELECT 2"}},
        {"--\r\nSELECT 1;", {"--\r\nSELECT 1"}},
        {"--\tnote; more\nSELECT 1;", {"--\tnote; more\nSELECT 1"}},
        {"-- note; more\nSELECT 1;", {"-- note; more\nSELECT 1"}},
        {"--\x01; x\nSELECT 1;", {"--\x01; x\nSELECT 1"}},
        {"SELECT 1; --", {"SELECT 1", "--"}},
        {"SELECT 1--1;", {"SELECT 1--1"}},
        {"SELECT 1 --;x\n;", {"SELECT 1 --", "x\n"}},
        {"# a; b\nSELECT 1;", {"# a; b\nSELECT 1"}},
        {"/* ; */ SELECT 1 /* ; */;", {"/* ; */ SELECT 1 /* ; */"}},
        {"/*/ ; */ SELECT 1;", {"/*/ ; */ SELECT 1"}},
    });
}

// Under ";", a trigger, procedure, function, aggregate function or event runs until the END that
// matches its BEGIN. The ENDs of IF, WHILE, LOOP, REPEAT, FOR and CASE blocks, a CASE expression,
// a labelled inner block, and end or begin used as a name do not close it. A body without BEGIN
// ends at its first ";". A "/" line ends the statement with the line break before it kept.
TEST(ScriptSplitter, RoutineBodiesUnderSemicolonEndWhereTheirBodyEnds) {
    ExpectSplits({
        {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.n = NEW.n + 1;\nINSERT INTO t VALUES "
         "(1);",
         {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.n = NEW.n + 1",
          "INSERT INTO t VALUES (1)"}},
        {"CREATE DEFINER=`root`@`localhost` PROCEDURE p()\nBEGIN\n  IF 1 THEN SELECT 1; END IF;\n"
         "  WHILE 0 DO SELECT 2; END WHILE;\n  l: LOOP LEAVE l; END LOOP l;\n  REPEAT SELECT 3; UNTIL 1 END "
         "REPEAT;\n"
         "  FOR i IN 1..2 DO SELECT i; END FOR;\n  CASE WHEN 1 THEN SELECT 4; END CASE;\n"
         "  SET @x = CASE WHEN 1 THEN 2 END;\n  b: BEGIN SELECT t.end, @begin FROM t; END b;\nEND;\nSELECT "
         "5;",
         {"CREATE DEFINER=`root`@`localhost` PROCEDURE p()\nBEGIN\n  IF 1 THEN SELECT 1; END IF;\n"
          "  WHILE 0 DO SELECT 2; END WHILE;\n  l: LOOP LEAVE l; END LOOP l;\n  REPEAT SELECT 3; UNTIL 1 END "
          "REPEAT;\n"
          "  FOR i IN 1..2 DO SELECT i; END FOR;\n  CASE WHEN 1 THEN SELECT 4; END CASE;\n"
          "  SET @x = CASE WHEN 1 THEN 2 END;\n  b: BEGIN SELECT t.end, @begin FROM t; END b;\nEND",
          "SELECT 5"}},
        {"CREATE OR REPLACE DEFINER = CURRENT_USER() FUNCTION f() RETURNS INT RETURN 1;\nSELECT f();",
         {"CREATE OR REPLACE DEFINER = CURRENT_USER() FUNCTION f() RETURNS INT RETURN 1", "SELECT f()"}},
        {"create definer='u'@'%' aggregate function g(x INT) returns int begin declare c int default 0; "
         "loop fetch group next row; set c = c + 1; end loop; end;\nSELECT 1;",
         {"create definer='u'@'%' aggregate function g(x INT) returns int begin declare c int default 0; "
          "loop fetch group next row; set c = c + 1; end loop; end",
          "SELECT 1"}},
        {"CREATE DEFINER=root@localhost EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN INSERT INTO t VALUES (1); "
         "DELETE FROM t; END;\nSELECT 1;",
         {"CREATE DEFINER=root@localhost EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN INSERT INTO t VALUES (1); "
          "DELETE FROM t; END",
          "SELECT 1"}},
        {"CREATE PROCEDURE p() BEGIN SELECT 1; END\n/\nSELECT 2;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; END\n", "SELECT 2"}},
        {"CREATE TABLE t (a INT); SELECT 1;", {"CREATE TABLE t (a INT)", "SELECT 1"}},
        {"CREATE VIEW v AS SELECT 1 AS `begin`; SELECT 2;",
         {"CREATE VIEW v AS SELECT 1 AS `begin`", "SELECT 2"}},
    });
}

// Once the terminator is not ";", a ";" is plain text, so a DROP and a CREATE behind one "$$"
// reach the server as one text. A ";;" or "//" inside quotes or a comment ends nothing.
TEST(ScriptSplitter, OtherTerminatorsEndWhereverTheirBytesStand) {
    ExpectSplits({
        // two statements behind one terminator stay one text: the server runs both
        {"DELIMITER $$\nDROP PROCEDURE IF EXISTS p;\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nDELIMITER ;",
         {"!DELIMITER $$", "DROP PROCEDURE IF EXISTS p;\nCREATE PROCEDURE p() BEGIN SELECT 1; END",
          "!DELIMITER ;"}},
        // only bytes outside strings make the two-character terminator
        {"DELIMITER ;;\nCREATE PROCEDURE p()\nBEGIN\n  DECLARE sep CHAR(1) DEFAULT ';';\n  SELECT sep;\nEND "
         ";;\n"
         "DELIMITER ;\n",
         {"!DELIMITER ;;",
          "CREATE PROCEDURE p()\nBEGIN\n  DECLARE sep CHAR(1) DEFAULT ';';\n  SELECT sep;\nEND ",
          "!DELIMITER ;"}},
        {"DELIMITER ;;\nSELECT ';';;SELECT \";\";;", {"!DELIMITER ;;", "SELECT ';'", "SELECT \";\""}},
        {"DELIMITER //\nSELECT '//' // SELECT 2 /* // */ //",
         {"!DELIMITER //", "SELECT '//' ", "SELECT 2 /* // */ "}},
    });
}

// Under each of these character sets, the later bytes of a character belong to it, so a string or
// name closes only at its real quote and the split comes right after it. The four-byte gb18030
// form is included.
TEST(ScriptSplitter, LeadBytesOfTheCharacterSetBelongToTheirCharacter) {
    struct CharsetCase {
        std::string charset;
        std::string character; // a character whose second byte is a backslash or a backquote
    } cases[] = {
        {"gbk", "\x95\x5C"},   {"GBK", "\x95\x60"},     {"big5", "\xA4\x5C"},           {"sjis", "\x83\x5C"},
        {"cp932", "\x95\x5C"}, {"gb18030", "\x81\x60"}, {"gb18030", "\x81\x30\x81\x30"}};
    // Character set names are matched in any letter case, as "GBK" shows, and the rule covers
    // quoted strings and backquoted names alike.
    for (const auto& c : cases) {
        ExpectSplits(
            {{"SELECT '" + c.character + "';SELECT 2;", {"SELECT '" + c.character + "'", "SELECT 2"}},
             {"INSERT INTO `" + c.character + "` VALUES (1);SELECT 2;",
              {"INSERT INTO `" + c.character + "` VALUES (1)", "SELECT 2"}}},
            c.charset);
    }
    // Without the rule the second byte escapes or closes; a lead byte before a quote is no pair.
    ExpectSplits({{"SELECT '\x95\x5C';SELECT 2;", {"SELECT '\x95\x5C';SELECT 2;"}}}, "utf8mb4");
    // Two statements come out, so in gbk the quote after 0x95 ends the string; in euckr the quote
    // after 0xB0 does the same.
    ExpectSplits({{"SELECT '\x95';SELECT 2;", {"SELECT '\x95'", "SELECT 2"}}}, "gbk");
    ExpectSplits({{"SELECT '\xB0';SELECT 2;", {"SELECT '\xB0'", "SELECT 2"}}}, "euckr");
    // SET NAMES brings the rule in for what follows.
    ExpectSplits({{"/*!40101 SET NAMES gbk */;\nSELECT '\x95\x5C';SELECT 2;",
                   {"/*!40101 SET NAMES gbk */", "SELECT '\x95\x5C'", "SELECT 2"}}});
}

// A source command is "source" followed by a space or tab at the start of a statement. It runs to
// the end of its line, so the ";" in "x;y.sql" is part of the file name and the CR before the LF
// is left out. "sources", and "source" followed by a line break, are ordinary statements that end
// at ";". A source line at the end of the text still comes out.
TEST(ScriptSplitter, SourceLineIsTheStockClientsCommandAndEndsWithItsLine) {
    struct SourceCase {
        std::string text;
        std::vector<std::pair<TStatementKind, std::string>> statements;
    } cases[] = {
        {"source a.sql\nSELECT 1;",
         {{TStatementKind::Source, "source a.sql"}, {TStatementKind::Other, "SELECT 1"}}},
        {"SOURCE\tx;y.sql\r\nSELECT 1;",
         {{TStatementKind::Source, "SOURCE\tx;y.sql"}, {TStatementKind::Other, "SELECT 1"}}},
        {"source z.sql", {{TStatementKind::Source, "source z.sql"}}},
        {"sources x;", {{TStatementKind::Other, "sources x"}}},
        {"source\nx;", {{TStatementKind::Other, "source\nx"}}},
        {"SELECT 1 source x;", {{TStatementKind::Other, "SELECT 1 source x"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<TStatementKind, std::string>> found;
        for (const auto& statement : SplitAll(c.text))
            found.emplace_back(statement.Kind, statement.Text);
        EXPECT_EQ(found, c.statements) << c.text;
    }
}

// A control byte outside quotes makes the split throw ParserError, even after a good first
// statement. Inside a string the same bytes are kept.
TEST(ScriptSplitter, ControlCharacterOutsideStringsIsNoScript) {
    EXPECT_THROW(Split("SELECT 1;\nSELECT \x01;"), ParserError);
    EXPECT_EQ(Split("SELECT '\x01\x02';"), Texts{"SELECT '\x01\x02'"});
}

// Whether a statement reads what earlier statements left in its session: user variables and
// the functions that report on the statement before, outside strings, names and routine bodies.
TEST(ScriptSplitter, TellsStatementsThatReadTheSession) {
    // ReadsSession is true for user variables written plain or backquoted after "@", for
    // LAST_INSERT_ID and FOUND_ROWS in any letter case, and for SELECT ... INTO @n. It is false
    // for "@@" system variables, for "@" in user@host accounts, for text inside strings,
    // backquotes or comments, and for anything in a routine or trigger body.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"INSERT INTO t VALUES (LAST_INSERT_ID())", true},
        {"insert into t values (@x, 1)", true},
        {"UPDATE t SET n = @`x`", true},
        {"SELECT found_rows()", true},
        {"SELECT COUNT(*) INTO @n FROM t", true},
        {"INSERT INTO t VALUES ('a@b', 'LAST_INSERT_ID()', `@x`)", false},
        {"SELECT @@sql_mode, @@session.time_zone", false},
        {"CREATE USER 'u'@'localhost'", false},
        {"GRANT SELECT ON *.* TO u@localhost", false},
        {"CREATE DEFINER=`root`@`localhost` PROCEDURE p() SELECT @x, LAST_INSERT_ID()", false},
        {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.n = @x", false},
        {"INSERT INTO t VALUES (1), (2) -- @x", false},
    };
    for (const auto& [text, reads] : cases) {
        // Each text has no terminator, so it comes out as one statement only through Finish.
        const auto statements = SplitAll(text);
        ASSERT_EQ(statements.size(), 1u) << text;
        EXPECT_EQ(statements[0].ReadsSession, reads) << text;
        // The byte after "@" may come in the next chunk.
        for (size_t chunk = 1; chunk <= 3; ++chunk)
            EXPECT_EQ(SplitAll(text, chunk).at(0).ReadsSession, reads) << text << ", chunk " << chunk;
    }
}

TEST(ScriptSplitter, EachStatementSaysWhereItBeginsAndWhatItIs) {
    const std::string text =
        "-- head\nSET NAMES utf8mb4;\n\nINSERT INTO `t` VALUES (1),\n(2);\n"
        "REPLACE LOW_PRIORITY INTO db.`u` VALUE (1);\n/*!40101 SET @x=1 */;\nUSE `d`;\n"
        "START TRANSACTION;\nSET autocommit=0;\nCOMMIT;\nDELIMITER //\nCREATE TABLE z (a INT)//\n"
        "SELECT 'x\ny\n' //\nSELECT 'open";
    // Table keeps the name as written, backquotes and database included, and is empty for kinds
    // that name no single table.
    struct Expected {
        std::string text;
        int64_t line;
        TStatementKind kind;
        std::string table;
    } expected[] = {
        {"-- head\nSET NAMES utf8mb4", 2, TStatementKind::Session, ""},
        {"INSERT INTO `t` VALUES (1),\n(2)", 4, TStatementKind::Rows, "`t`"},
        {"REPLACE LOW_PRIORITY INTO db.`u` VALUE (1)", 6, TStatementKind::Rows, "db.`u`"},
        {"/*!40101 SET @x=1 */", 7, TStatementKind::Session, ""},
        {"USE `d`", 8, TStatementKind::Session, ""},
        {"START TRANSACTION", 9, TStatementKind::Transaction, ""},
        {"SET autocommit=0", 10, TStatementKind::Transaction, ""},
        {"COMMIT", 11, TStatementKind::Transaction, ""},
        {"DELIMITER //", 12, TStatementKind::Delimiter, ""},
        {"CREATE TABLE z (a INT)", 13, TStatementKind::OneTable, "z"},
        {"SELECT 'x\ny\n' ", 14, TStatementKind::Other, ""},
        {"SELECT 'open", 17, TStatementKind::Other, ""},
    };
    // The last statement leaves its string open and has no terminator; Finish still turns it into
    // a statement.
    const auto statements = SplitAll(text);
    ASSERT_EQ(statements.size(), std::size(expected));
    for (size_t i = 0; i < statements.size(); ++i) {
        const auto& s = statements[i];
        const auto& e = expected[i];
        EXPECT_EQ(s.Text, e.text);
        EXPECT_EQ(s.Offset, static_cast<int64_t>(text.find(e.text))) << e.text;
        EXPECT_EQ(s.Line, e.line) << e.text;
        EXPECT_EQ(s.Kind, e.kind) << e.text;
        EXPECT_EQ(s.Table, e.table) << e.text;
        // Only the last statement, whose string never closes, reports the quote it left open;
        // every other one reports 0.
        EXPECT_EQ(s.OpenQuote, i + 1 == statements.size() ? '\'' : 0) << e.text;
    }
    // The DELIMITER command at index 8 carries the terminator it sets, while its Text is the whole
    // command.
    EXPECT_EQ(statements[8].NewDelimiter, "//");
    // EndOffset runs past the terminator that ended the statement, though Text leaves it out. "//"
    // begins at the found position, so adding 2 gives the byte after it.
    EXPECT_EQ(statements[9].EndOffset, static_cast<int64_t>(text.find("//\nSELECT 'x") + 2));
}

// ---- the statements never depend on the chunks ----

// A script made of pieces that open and close every state the splitter keeps.
std::string RandomScript(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "SELECT 1",
        ";",
        ";\r\n",
        "\n",
        "\r\n",
        " ",
        "\t",
        "'a;b'",
        "'it''s'",
        "'x\\'y'",
        "\"q;\\\"\"",
        "`n;``m`",
        "-- c;\n",
        "--\n",
        "--",
        "--\t;",
        "#;\n",
        "/* ; */",
        "/*! SET @a=1 */",
        "/*",
        "*/",
        "DELIMITER $$\n",
        "DELIMITER ;\n",
        "DELIMITER ;;\n",
        "DELIMITER //\n",
        "$$",
        "//",
        ";;",
        "/",
        "\n/\n",
        "CREATE PROCEDURE p() BEGIN ",
        "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW ",
        "CREATE DEFINER=`a`@`b` ",
        "FUNCTION f() RETURNS INT ",
        "BEGIN ",
        "END",
        "END IF",
        "CASE ",
        " END CASE",
        "INSERT INTO `t` VALUES (1)",
        "SET NAMES gbk",
        "SET NAMES utf8",
        "'\x95\x5C'",
        "`\x95\x60`",
        "END$$",
        "\x95",
        "'",
        "`",
        "\\",
    };
    // Each script has 1 to 40 pieces, each picked uniformly from the list.
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 40);
    std::string script;
    for (int n = count(random); n > 0; --n)
        script += pieces[pick(random)];
    return script;
}

// A dump as the stock dump tool writes it, routines, triggers, events and views included.
const char* const kStockDumpFixture =
    "-- MariaDB dump 10.19  Distrib 10.11.6-MariaDB, for debian-linux-gnu (x86_64)\n--\n-- Host: 127.0.0.1\n"
    "-- ------------------------------------------------------\n\n/*!40101 SET @OLD_CHARACTER_SET_CLIENT="
    "@@CHARACTER_SET_CLIENT */;\n/*!40101 SET NAMES utf8mb4 */;\n\n--\n-- Table structure for table "
    "`t`\n--\n\n"
    "DROP TABLE IF EXISTS `t`;\n/*!40101 SET @saved_cs_client     = @@character_set_client */;\n"
    "CREATE TABLE `t` (\n  `n` int(11) DEFAULT NULL,\n  `s` text DEFAULT 'a;b'\n) ENGINE=InnoDB;\n\n"
    "LOCK TABLES `t` WRITE;\n/*!40000 ALTER TABLE `t` DISABLE KEYS */;\nINSERT INTO `t` VALUES (1,'x;\\'y'),"
    "(2,'--\\n/*'),(3,NULL);\n/*!40000 ALTER TABLE `t` ENABLE KEYS */;\nUNLOCK TABLES;\n"
    "/*!50003 SET @saved_sql_mode = @@sql_mode */ ;\nDELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@"
    "`localhost`*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.n = NEW.n + 1; END "
    "*/;;\n"
    "DELIMITER ;\n/*!50106 SET @save_time_zone= @@TIME_ZONE */ ;\nDELIMITER ;;\n/*!50106 CREATE*/ /*!50117 "
    "DEFINER=`root`@`localhost`*/ /*!50106 EVENT `e` ON SCHEDULE EVERY 1 DAY DO DELETE FROM t */ ;;\n"
    "DELIMITER ;\nDELIMITER ;;\nCREATE DEFINER=`root`@`localhost` PROCEDURE `p`()\nBEGIN\n  DECLARE sep "
    "CHAR(1)"
    " DEFAULT ';';\n  SELECT sep;\nEND ;;\nDELIMITER ;\n/*!50001 DROP VIEW IF EXISTS `v`*/;\n/*!50001 CREATE "
    "ALGORITHM=UNDEFINED */\n/*!50013 DEFINER=`root`@`localhost` SQL SECURITY DEFINER */\n/*!50001 VIEW `v` "
    "AS "
    "select `t`.`n` AS `n` from `t` */;\n-- Dump completed on 2026-12-12 19:00:00\n";

// Splits the text once whole, then at every chunk size from 1 up to largestChunk, comparing every
// field of every statement. ASSERT stops this text at its first difference, so one bad script
// gives one report.
void ExpectSameInEveryChunkSize(const std::string& text, size_t largestChunk) {
    const auto whole = SplitAll(text);
    for (size_t chunk = 1; chunk <= largestChunk; ++chunk) {
        const auto chunked = SplitAll(text, chunk);
        // The counts are compared first, so the indexing below stays inside chunked.
        ASSERT_EQ(chunked.size(), whole.size())
            << "chunk " << chunk << " of " << testing::PrintToString(text);
        for (size_t i = 0; i < whole.size(); ++i) {
            const auto& a = whole[i];
            const auto& b = chunked[i];
            ASSERT_TRUE(a.Text == b.Text && a.Offset == b.Offset && a.EndOffset == b.EndOffset &&
                        a.Line == b.Line && a.Kind == b.Kind && a.Table == b.Table &&
                        a.NewDelimiter == b.NewDelimiter && a.OpenQuote == b.OpenQuote &&
                        a.ReadsSession == b.ReadsSession)
                << "statement " << i << ", chunk " << chunk << " of " << testing::PrintToString(text);
        }
    }
}

TEST(ScriptSplitterChunks, EveryChunkSizeGivesTheStatementsOfTheWholeText) {
    // A fixed seed gives the same 400 scripts on every run, so a failure can be repeated.
    std::mt19937 random(20261212);
    for (int i = 0; i < 400; ++i) {
        const std::string script = RandomScript(random);
        // Passing the script's length makes the largest chunk the whole text. If a split throws
        // ParserError, the catch requires one-byte chunks to throw it as well.
        try {
            ExpectSameInEveryChunkSize(script, script.size());
        } catch (const ParserError&) {
            // a byte the splitter refuses ends the split alike in any chunking
            EXPECT_THROW(SplitAll(script, 1), ParserError);
        }
    }
    // The stock dump fixture is checked at every chunk size up to its full length, covering its
    // versioned comments, DELIMITER blocks and escaped strings.
    ExpectSameInEveryChunkSize(kStockDumpFixture, std::string_view(kStockDumpFixture).size());
}

// Where the script's own transactions begin and end, as one session sees them.
TEST(StatementKindTest, TellsWhatATransactionStatementDoes) {
    // COMMIT AND CHAIN, ROLLBACK to a savepoint, XA END and SAVEPOINT give None. SET autocommit
    // with OFF, 0 or a variable gives AutocommitOff, and with 1 or ON gives AutocommitOn, also
    // inside a versioned comment or with @@session or local.
    const std::vector<std::pair<const char*, TTransactionChange>> cases = {
        {"START TRANSACTION", TTransactionChange::Begins},
        {"start transaction with consistent snapshot, read only", TTransactionChange::Begins},
        {"BEGIN", TTransactionChange::Begins},
        {"BEGIN WORK", TTransactionChange::Begins},
        {"XA START 'x'", TTransactionChange::Begins},
        {"COMMIT", TTransactionChange::Ends},
        {"COMMIT WORK AND NO CHAIN", TTransactionChange::Ends},
        {"COMMIT AND CHAIN", TTransactionChange::None},
        {"ROLLBACK", TTransactionChange::Ends},
        {"ROLLBACK TO SAVEPOINT s", TTransactionChange::None},
        {"ROLLBACK WORK TO s", TTransactionChange::None},
        {"XA COMMIT 'x'", TTransactionChange::Ends},
        {"XA END 'x'", TTransactionChange::None},
        {"SAVEPOINT s", TTransactionChange::None},
        {"SET autocommit=0", TTransactionChange::AutocommitOff},
        {"/*!40101 SET @@session.autocommit := OFF */", TTransactionChange::AutocommitOff},
        {"SET autocommit = @OLD_AUTOCOMMIT", TTransactionChange::AutocommitOff},
        {"SET AUTOCOMMIT=1", TTransactionChange::AutocommitOn},
        {"set local autocommit = on", TTransactionChange::AutocommitOn},
        {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED", TTransactionChange::None},
    };
    for (const auto& [text, change] : cases)
        EXPECT_EQ(ClassifyTransaction(text), change) << text;
}

// What a restore on several connections routes by: statements that touch one named table go
// with that table's rows; anything reaching further must not.
TEST(StatementKindTest, TellsStatementsOfOneTable) {
    // A table name is kept as written, quotes and database included. A statement that also reaches
    // another table or a query is Other: a foreign key, LIKE, a SELECT source or several tables.
    // TEMPORARY tables, column changes and views are Other too. LOCK TABLES is Lock whatever it
    // names, but gives a table only when it names one. FLUSH TABLES is Lock only with READ LOCK or
    // FOR EXPORT.
    const struct {
        std::string text;
        TStatementKind kind;
        std::string table;
    } cases[] = {
        {"DROP TABLE IF EXISTS `t`", TStatementKind::OneTable, "`t`"},
        {"drop table db.t", TStatementKind::OneTable, "db.t"},
        {"DROP TABLE a, b", TStatementKind::Other, ""},
        {"DROP VIEW IF EXISTS `v`", TStatementKind::Other, ""},
        {"CREATE TABLE `t` (\n  `id` int(11) NOT NULL\n) ENGINE=InnoDB", TStatementKind::OneTable, "`t`"},
        {"CREATE TABLE IF NOT EXISTS t (a INT)", TStatementKind::OneTable, "t"},
        {"CREATE OR REPLACE TABLE t (a INT)", TStatementKind::OneTable, "t"},
        {"CREATE TABLE c (p INT, FOREIGN KEY (p) REFERENCES par (id))", TStatementKind::Other, ""},
        {"CREATE TABLE t (a INT) SELECT 1 AS a", TStatementKind::Other, ""},
        {"CREATE TABLE t LIKE u", TStatementKind::Other, ""},
        {"CREATE TEMPORARY TABLE t (a INT)", TStatementKind::Other, ""},
        {"/*!40000 ALTER TABLE `t` DISABLE KEYS */", TStatementKind::OneTable, "`t`"},
        {"ALTER TABLE t ENABLE KEYS", TStatementKind::OneTable, "t"},
        {"ALTER TABLE t ADD COLUMN b INT", TStatementKind::Other, ""},
        {"TRUNCATE TABLE t", TStatementKind::OneTable, "t"},
        {"LOCK TABLES `t` WRITE", TStatementKind::Lock, "`t`"},
        {"lock tables t AS x READ LOCAL", TStatementKind::Lock, "t"},
        {"LOCK TABLES a WRITE, b WRITE", TStatementKind::Lock, ""},
        {"FLUSH TABLES WITH READ LOCK", TStatementKind::Lock, ""},
        {"flush tables t, u for export", TStatementKind::Lock, ""},
        {"FLUSH TABLES", TStatementKind::Other, ""},
        {"FLUSH PRIVILEGES", TStatementKind::Other, ""},
        // A doubled backquote is one character of the name.
        {"LOCK TABLES `a``b` WRITE", TStatementKind::Lock, "`a``b`"},
        {"INSERT INTO `d`.`a``b` VALUES (1)", TStatementKind::Rows, "`d`.`a``b`"},
        {"DROP TABLE IF EXISTS `a``b`", TStatementKind::OneTable, "`a``b`"},
        {"CREATE TABLE `a``b` (n INT)", TStatementKind::OneTable, "`a``b`"},
        {"UNLOCK TABLES", TStatementKind::Unlock, ""},
        {"INSERT INTO t (a, `b c`) VALUES (1, 2)", TStatementKind::Rows, "t"},
        {"INSERT t SET a = 1", TStatementKind::Rows, "t"},
        {"INSERT INTO t (a) SELECT n FROM u", TStatementKind::Other, ""},
        {"INSERT INTO t (SELECT n FROM u)", TStatementKind::Other, ""},
        {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.a = 1", TStatementKind::Other, ""},
        // The stock dump's first line is a comment to every server; the SET after it counts.
        {"/*M!999999\\- enable the sandbox mode */\n/*!40101 SET @OLD=@@CHARACTER_SET_CLIENT */",
         TStatementKind::Session, ""},
    };
    // Fresh out strings for each case, so a table left by the previous case cannot pass the check;
    // the charset output is not checked here.
    for (const auto& c : cases) {
        std::string table, charset;
        EXPECT_EQ(ClassifyStatement(c.text, table, charset), c.kind) << c.text;
        EXPECT_EQ(table, c.table) << c.text;
    }
}

} // namespace
} // namespace kesto
