// Restores of scripts written by others and of the constructs that used to break them: each
// case runs against the server, and material the stock client restores must give the same
// database through the restore as through `mariadb < file`.

#include "dump/DumpRestore.h"
#include "dump/ParallelRestore.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "script/ScriptSplitter.h"
#include "tests/dump/RestoreTestSupport.h"
#include "tests/support/PrivateServer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace kesto::test {
namespace {

struct ScriptCase {
    const char* name;
    std::string script; // runs after "CREATE TABLE t (n INT)"
    std::string query;
    std::string expected;
    int64_t failures;
};

void ExpectRestores(const std::vector<ScriptCase>& cases, bool batch = true) {
    for (const auto& c : cases) {
        RestoreFixture f("restore_script_case");
        f.restore->Batch = batch;
        f.Restore("CREATE TABLE t (n INT);\n" + c.script);
        EXPECT_EQ(f.restore->FailedStatements(), c.failures)
            << c.name << ": " << testing::PrintToString(f.errors);
        EXPECT_EQ(f.Query(c.query), c.expected) << c.name;
    }
}

TEST(RestoreScripts, ConstructsOfHandWrittenSchemas) {
    ExpectRestores({
        {"banner before DELIMITER",
         "--\n-- Routines\n--\nDELIMITER //\nCREATE PROCEDURE p() BEGIN INSERT INTO t VALUES (1); END//\n"
         "DELIMITER ;\nCALL p();\n",
         "SELECT COUNT(*) FROM t", "1", 0},
        {"two statements behind one terminator",
         "DELIMITER $$\nDROP PROCEDURE IF EXISTS p; CREATE PROCEDURE p() BEGIN INSERT INTO t VALUES (2); "
         "END$$\n"
         "DELIMITER ;\nCALL p();\n",
         "SELECT SUM(n) FROM t", "2", 0},
        {"one-statement trigger under ;",
         "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.n = NEW.n + 1;\nINSERT INTO t VALUES "
         "(1);\n"
         "INSERT INTO t VALUES (2);\n",
         "SELECT GROUP_CONCAT(n ORDER BY n) FROM t", "2,3", 0},
        {"BEGIN ... END body under ;",
         "CREATE DEFINER=CURRENT_USER PROCEDURE p() BEGIN INSERT INTO t VALUES (1); IF 1 THEN INSERT INTO t "
         "VALUES "
         "(2); END IF; END;\nCALL p();\n",
         "SELECT COUNT(*) FROM t", "2", 0},
        {"';' as a default under ;;",
         "DELIMITER ;;\nCREATE PROCEDURE p() BEGIN DECLARE sep CHAR(1) DEFAULT ';'; INSERT INTO t VALUES "
         "(ASCII(sep)); END ;;\nDELIMITER ;\nCALL p();\n",
         "SELECT SUM(n) FROM t", "59", 0},
        {"-- and a tab", "--\tnote; INSERT INTO t VALUES (9);\nINSERT INTO t VALUES (1);\n",
         "SELECT GROUP_CONCAT(n) FROM t", "1", 0},
        {"source line: reported, the next statement intact",
         "source /nonexistent.sql\nINSERT INTO t VALUES (1);\n", "SELECT COUNT(*) FROM t", "1", 1},
        {"failure inside a text of several statements is reported once",
         "DELIMITER $$\nINSERT INTO t VALUES (1); INSERT INTO missing VALUES (2); INSERT INTO t VALUES "
         "(3)$$\n"
         "DELIMITER ;\nINSERT INTO t VALUES (4);\n",
         "SELECT GROUP_CONCAT(n ORDER BY n) FROM t", "1,4", 1},
    });
}

TEST(RestoreScripts, StatementAcrossAChunkBoundaryRunsWhole) {
    // The UPDATE's string spans a boundary of the input's chunks: cut there and closed, it would
    // lose its WHERE clause and overwrite every row.
    for (int64_t boundary : {kRestoreChunkBytes, 2 * kRestoreChunkBytes}) {
        for (int64_t before : {1, 100, 5000}) {
            std::string script =
                "CREATE TABLE u (id INT, s TEXT);\nINSERT INTO u VALUES (1, 'a'), (2, 'b');\n";
            const std::string head = "UPDATE u SET s = '";
            const int64_t padding = boundary - before - static_cast<int64_t>(script.size() + head.size()) - 1;
            script += "-- " + std::string(static_cast<size_t>(padding - 4), '.') + "\n";
            script += head + std::string(10000, 'x') + "' WHERE id = 1;\n";
            RestoreFixture f("restore_boundary");
            f.Restore(script);
            EXPECT_EQ(f.restore->FailedStatements(), 0) << boundary << " " << before;
            EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(LENGTH(s) ORDER BY id) FROM u"), "10000,1")
                << boundary << " " << before;
        }
    }
}

TEST(RestoreScripts, NamesAndStringsInGbkKeepTheirTrailBytes) {
    const auto& server = TestServer::Get();
    server.FreshDatabase("restore_gbk");
    auto connection = server.NewConnection("restore_gbk");
    connection->Options.Charset = "gbk";
    connection->Open();
    TDumpRestore restore(connection.get(), false);
    restore.OnError = [](TMyScript&, const std::exception& e, std::string, TErrorAction& action) {
        ADD_FAILURE() << e.what();
        action = eaContinue;
    };
    // 0x95 0x60 and 0x95 0x5C are GBK characters whose trail bytes are a backquote and a backslash.
    TMemoryStream script("CREATE TABLE `\x95\x60` (s VARCHAR(10) CHARACTER SET gbk);INSERT INTO `\x95\x60` "
                         "VALUES ('\x95\x5C');"
                         "INSERT INTO `\x95\x60` VALUES ('x');");
    restore.Run(script);
    EXPECT_EQ(restore.FailedStatements(), 0);
    EXPECT_EQ(connection->FirstColumn("SELECT GROUP_CONCAT(HEX(s) ORDER BY s) FROM `\x95\x60`"),
              std::vector<std::string>{"78,955C"});
}

TEST(RestoreScripts, RowStatementsInABatchFailAloneAndAreCommitted) {
    const std::string rows =
        "CREATE TABLE k (n INT PRIMARY KEY);\nINSERT INTO k VALUES (1);\nINSERT INTO k VALUES (1);\n"
        "INSERT INTO k VALUES (2);\nLOCK TABLES k WRITE;\nINSERT INTO k VALUES (3);\n"
        "REPLACE INTO k VALUES (3);\nUNLOCK TABLES;\nINSERT INTO k VALUES (4);\n";
    for (bool batch : {true, false}) {
        RestoreFixture f("restore_batch");
        f.restore->Batch = batch;
        f.Restore(rows);
        EXPECT_EQ(f.restore->FailedStatements(), 1) << batch;
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_NE(f.errors[0].find("Duplicate entry"), std::string::npos) << f.errors[0];
        EXPECT_EQ(f.Query("SELECT @@autocommit"), "1") << batch;
        // another session sees every row: nothing is left uncommitted
        EXPECT_EQ(TestServer::Get().Client("SELECT GROUP_CONCAT(n ORDER BY n) FROM k;", "restore_batch"),
                  "1,2,3,4\n")
            << batch;
    }
    // A script that runs its own transactions keeps them.
    ExpectRestores({{"own transaction",
                     "INSERT INTO t VALUES (1);\nSTART TRANSACTION;\nINSERT INTO t VALUES (2);\nROLLBACK;\n"
                     "INSERT INTO t VALUES (3);\n",
                     "SELECT GROUP_CONCAT(n ORDER BY n) FROM t", "1,3", 0}});
}

TEST(RestoreScripts, FailingRowStatementsAmongManyFailAloneWithTheirLines) {
    // Enough rows for several texts of row statements and commits in between. Lines 2, 700, 701
    // and 4001 insert 3; line 2 inserts it first, so line 3 (its own 3) and the others fail.
    const std::vector<int> duplicateLines{2, 700, 701, 4001};
    std::string script = "CREATE TABLE k (n INT PRIMARY KEY, pad VARCHAR(1000));\n";
    for (int line = 2; line <= 4001; ++line) {
        const bool duplicate =
            std::find(duplicateLines.begin(), duplicateLines.end(), line) != duplicateLines.end();
        script += "INSERT INTO k VALUES (" + std::to_string(duplicate ? 3 : line) + ", '" +
                  std::string(900, 'p') + "');\n";
    }
    for (bool batch : {true, false}) {
        RestoreFixture f("restore_rows_failing");
        std::vector<int64_t> lines;
        f.restore->Batch = batch;
        f.restore->OnError = [&](TMyScript&, const std::exception&, std::string, TErrorAction& action) {
            lines.push_back(f.restore->FailedStatementLine());
            action = eaContinue;
        };
        f.Restore(script);
        EXPECT_EQ(lines, std::vector<int64_t>({3, 700, 701, 4001})) << batch;
        EXPECT_EQ(f.Query("SELECT CONCAT(COUNT(*), ' ', SUM(n)) FROM k"), "3996 8000596") << batch;
    }
}

// Restores the script into a fresh database while another session makes the restore's batch
// the victim of a deadlock: the script's REPLACE into b waits for b's row, which the other
// session holds, and the other session then asks for the row of a the restore wrote. The
// other session has written more than the restore will have, so InnoDB undoes the restore's.
void RestoreThroughADeadlock(RestoreFixture& f, const std::string& database, const std::string& script) {
    const auto& server = TestServer::Get();
    f.connection->ExecuteDirect("CREATE TABLE a (n INT PRIMARY KEY)");
    f.connection->ExecuteDirect("CREATE TABLE b (id INT PRIMARY KEY, s VARCHAR(20))");
    f.connection->ExecuteDirect("CREATE TABLE filler (n INT, s VARCHAR(200))");
    f.connection->ExecuteDirect("CREATE TABLE scratch (n INT)");
    f.connection->ExecuteDirect("INSERT INTO b VALUES (1, 'before')");
    auto other = server.NewConnection(database);
    other->Open();
    other->ExecuteDirect("START TRANSACTION");
    other->ExecuteDirect("INSERT INTO scratch SELECT seq FROM seq_1_to_100");
    other->ExecuteDirect("SELECT * FROM b WHERE id = 1 FOR UPDATE");

    std::thread restore([&] { f.Restore(script); });
    auto watcher = server.NewConnection();
    for (int i = 0; i < 200; ++i) {
        if (watcher
                ->FirstColumn(
                    "SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT'")
                .front() == "1")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string victim;
    try {
        other->ExecuteDirect("SELECT * FROM a WHERE n = 1 FOR UPDATE");
    } catch (const DatabaseError& error) {
        victim = error.what(); // the other session lost instead: the case this test is not about
    }
    other->ExecuteDirect("COMMIT");
    restore.join();
    ASSERT_EQ(victim, "");
}

TEST(RestoreScripts, BatchUndoneByADeadlockRunsAgain) {
    {
        // The duplicate fails alone before the deadlock, and only once: the batch runs again
        // without it.
        RestoreFixture f("restore_deadlock");
        RestoreThroughADeadlock(f, "restore_deadlock",
                                "INSERT INTO a VALUES (1);\nINSERT INTO a VALUES (1);\n"
                                "REPLACE INTO b VALUES (1, 'restored');\nINSERT INTO a VALUES (2);\n");
        ASSERT_EQ(f.errors.size(), 1u) << testing::PrintToString(f.errors);
        EXPECT_NE(f.errors[0].find("Duplicate entry '1'"), std::string::npos) << f.errors[0];
        EXPECT_EQ(f.restore->FailedStatementLine(), 2);
        EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(n ORDER BY n) FROM a"), "1,2");
        EXPECT_EQ(f.Query("SELECT s FROM b"), "restored");
    }
    {
        // Rows enough for a second text to be waiting while the first meets the deadlock: the
        // waiting rows run again with the others, and nothing empty goes to the server.
        std::string script = "INSERT INTO a VALUES (1);\nREPLACE INTO b VALUES (1, 'restored');\n";
        for (int i = 0; i < 12000; ++i)
            script += "INSERT INTO filler VALUES (" + std::to_string(i) + ", REPEAT('x', 150));\n";
        script += "INSERT INTO a VALUES (2);\n";
        RestoreFixture f("restore_deadlock");
        // No look at the tables for the binary character set, which would wait for the first text.
        f.restore->BinaryLiteralsAfter = std::numeric_limits<int64_t>::max();
        RestoreThroughADeadlock(f, "restore_deadlock", script);
        EXPECT_EQ(f.errors, std::vector<std::string>{});
        EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(n ORDER BY n) FROM a"), "1,2");
        EXPECT_EQ(f.Query("SELECT s FROM b"), "restored");
        EXPECT_EQ(f.Query("SELECT COUNT(*) FROM filler"), "12000");
    }
}

TEST(RestoreScripts, LockWaitTimeoutInABatchFailsAlone) {
    // InnoDB undoes only the statement that waited too long: the batch's other statements stay
    // done and are not run again.
    const auto& server = TestServer::Get();
    RestoreFixture f("restore_lock_wait");
    f.connection->ExecuteDirect("CREATE TABLE a (n INT)");
    f.connection->ExecuteDirect("CREATE TABLE b (id INT PRIMARY KEY, s VARCHAR(20))");
    f.connection->ExecuteDirect("INSERT INTO b VALUES (1, 'before')");
    auto other = server.NewConnection("restore_lock_wait");
    other->Open();
    other->ExecuteDirect("START TRANSACTION");
    other->ExecuteDirect("SELECT * FROM b WHERE id = 1 FOR UPDATE");
    f.Restore("SET SESSION innodb_lock_wait_timeout = 1;\nINSERT INTO a VALUES (1);\n"
              "REPLACE INTO b VALUES (1, 'restored');\nINSERT INTO a VALUES (2);\n");
    other->ExecuteDirect("COMMIT");
    ASSERT_EQ(f.errors.size(), 1u) << testing::PrintToString(f.errors);
    EXPECT_NE(f.errors[0].find("Lock wait timeout"), std::string::npos) << f.errors[0];
    EXPECT_EQ(f.Query("SELECT GROUP_CONCAT(n ORDER BY n) FROM a"), "1,2");
    EXPECT_EQ(f.Query("SELECT s FROM b"), "before");
}

std::string Compressed(const std::string& text, const std::string& command) {
    const std::string plain = ScratchPath("compress-me.sql");
    WriteFileBytes(plain, text);
    int code = 0;
    std::string out = RunCommand(command + " < " + plain, code);
    EXPECT_EQ(code, 0) << command;
    return out;
}

TEST(RestoreScripts, CompressedInputIsRestoredAsItStreams) {
    std::string script = "CREATE TABLE z (n INT, s TEXT);\n";
    for (int i = 0; i < 3000; ++i)
        script += "INSERT INTO z VALUES (" + std::to_string(i) + ", '" +
                  std::string(static_cast<size_t>(i % 97), 'q') + "');\n";
    const std::string half = script.substr(0, script.size() / 2);
    const std::string rest = script.substr(script.size() / 2);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"gzip", Compressed(script, "gzip -c")},
        {"zstd", Compressed(script, "zstd -q -c")},
        {"gzip members", Compressed(half, "gzip -c") + Compressed(rest, "gzip -c")},
        {"zstd frames", Compressed(half, "zstd -q -c") + Compressed(rest, "zstd -q -c")},
    };
    for (const auto& c : cases) {
        RestoreFixture f("restore_compressed");
        f.Restore(c.bytes);
        EXPECT_EQ(f.restore->FailedStatements(), 0) << c.name;
        EXPECT_EQ(f.Query("SELECT CONCAT(COUNT(*), ' ', SUM(LENGTH(s))) FROM z"), "3000 143685") << c.name;
        EXPECT_EQ(f.progress.back(), 100) << c.name;
    }
    // A truncated file fails clearly.
    RestoreFixture f("restore_compressed");
    const std::string gzip = Compressed(script, "gzip -c");
    EXPECT_THROW(f.Restore(gzip.substr(0, gzip.size() - 100)), StreamReadError);
}

// ---- material written by others ----

// A schema written by hand the way public sample schemas are: banner comments, "--" lines,
// comments after a tab, DELIMITER // and $$ blocks, END$$ without a blank, two statements
// behind one terminator, triggers, a view, an event and data.
const char* const kHandWrittenSchema = R"SQL(--
-- A small library
--

SET NAMES utf8mb4;
SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;

--
-- Tables
--
CREATE TABLE author (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, -- surrogate key
  name VARCHAR(100) NOT NULL,	--	a tab before and after
  born DATE
) ENGINE=InnoDB;

CREATE TABLE book (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  author_id INT NOT NULL,
  title VARCHAR(200) NOT NULL,
  copies INT NOT NULL DEFAULT 1,
  FOREIGN KEY (author_id) REFERENCES author (id)
) ENGINE=InnoDB;

CREATE TABLE loan_log (id INT AUTO_INCREMENT PRIMARY KEY, book_id INT, note VARCHAR(100));

--
-- Views
--
CREATE VIEW book_list AS SELECT b.title, a.name FROM book b JOIN author a ON a.id = b.author_id;

--
-- Triggers
--
DELIMITER //
CREATE TRIGGER book_bi BEFORE INSERT ON book FOR EACH ROW
BEGIN
  IF NEW.copies < 0 THEN
    SET NEW.copies = 0;
  END IF;
END//
DELIMITER ;

CREATE TRIGGER book_ai AFTER INSERT ON book FOR EACH ROW INSERT INTO loan_log (book_id, note) VALUES (NEW.id, 'added; in stock');

--
-- Routines
--
DELIMITER $$
DROP PROCEDURE IF EXISTS add_book;
CREATE PROCEDURE add_book(IN p_author INT, IN p_title VARCHAR(200))
BEGIN
  DECLARE sep CHAR(1) DEFAULT ';';
  INSERT INTO book (author_id, title) VALUES (p_author, CONCAT(p_title, sep));
END$$

DROP FUNCTION IF EXISTS book_count$$
CREATE FUNCTION book_count(p_author INT) RETURNS INT
READS SQL DATA
BEGIN
  DECLARE n INT;
  SELECT COUNT(*) INTO n FROM book WHERE author_id = p_author;
  RETURN CASE WHEN n IS NULL THEN 0 ELSE n END;
END $$
DELIMITER ;

--
-- Data
--
INSERT INTO author (name, born) VALUES ('Ada', '1815-12-10'), ('Grace', '1906-12-09'),
  ('Edsger -- not a comment', NULL);
CALL add_book(1, 'Notes');
CALL add_book(2, 'Compilers');
INSERT INTO book (author_id, title, copies) VALUES (3, 'Go To; Considered', -5);
UPDATE author SET born = '1930-05-11' WHERE name LIKE 'Edsger%';

--
CREATE EVENT purge_log ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DO DELETE FROM loan_log WHERE id < 0;

SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;
-- end
)SQL";

void RestoreByStockClient(const std::string& path, const std::string& database) {
    TestServer::Get().FreshDatabase(database);
    int code = 0;
    const std::string out = RunCommand(
        "mariadb " + TestServer::Get().ClientArgs() + " " + database + " < " + path + " 2>&1", code);
    ASSERT_EQ(code, 0) << out;
}

int64_t RestoreByKesto(const std::string& path, const std::string& database, int connections = 1) {
    RestoreFixture f(database);
    if (connections == 1) {
        f.restore->RunFile(path);
        EXPECT_TRUE(f.errors.empty()) << testing::PrintToString(f.errors);
        return f.restore->FailedStatements();
    }
    TParallelRestore restore(f.connection.get(), connections);
    restore.OnError = [](TMyScript&, const std::exception& e, std::string sql, TErrorAction& action) {
        ADD_FAILURE() << e.what() << " in " << sql;
        action = eaContinue;
    };
    restore.RunFile(path);
    return restore.FailedStatements();
}

// Every statement of the file fed in chunks of every size up to the limit is the statement of
// the file fed whole.
void ExpectChunkingChangesNothing(const std::string& text, size_t largestChunk) {
    auto split = [&](size_t chunk) {
        TScriptSplitter splitter;
        std::vector<std::string> found;
        TScriptStatement statement;
        size_t fed = 0;
        for (;;) {
            if (splitter.Next(statement)) {
                found.push_back(std::to_string(statement.Offset) + ":" + std::to_string(statement.Line) +
                                ":" + statement.Text);
            } else if (splitter.Finished()) {
                return found;
            } else if (fed == text.size()) {
                splitter.Finish();
            } else {
                const size_t size = std::min(chunk, text.size() - fed);
                splitter.Feed(std::string_view(text).substr(fed, size));
                fed += size;
            }
        }
    };
    const auto whole = split(text.size());
    for (size_t chunk = 1; chunk <= largestChunk; ++chunk)
        ASSERT_EQ(split(chunk), whole) << "chunk " << chunk;
}

TEST(RestoreScripts, HandWrittenSchemaAndTheStockDumpOfItComeBackAsTheStockClientMakesThem) {
    const std::string schema = ScratchPath("hand-written.sql");
    WriteFileBytes(schema, kHandWrittenSchema);
    RestoreByStockClient(schema, "restore_hand_client");
    EXPECT_EQ(RestoreByKesto(schema, "restore_hand_kesto"), 0);
    EXPECT_EQ(FirstDifference(Snapshot("restore_hand_kesto"), Snapshot("restore_hand_client")), "");
    EXPECT_EQ(RestoreByKesto(schema, "restore_hand_parallel", 4), 0);
    EXPECT_EQ(FirstDifference(Snapshot("restore_hand_parallel"), Snapshot("restore_hand_client")), "");

    // The stock dump tool's script of it, routines, triggers, events and views included.
    const std::string dump = ScratchPath("hand-written-dump.sql");
    int code = 0;
    RunCommand("mariadb-dump " + TestServer::Get().ClientArgs() +
                   " --routines --triggers --events restore_hand_client > " + dump,
               code);
    ASSERT_EQ(code, 0);
    RestoreByStockClient(dump, "restore_dump_client");
    EXPECT_EQ(RestoreByKesto(dump, "restore_dump_kesto"), 0);
    EXPECT_EQ(FirstDifference(Snapshot("restore_dump_kesto"), Snapshot("restore_dump_client")), "");
    EXPECT_EQ(RestoreByKesto(dump, "restore_dump_parallel", 4), 0);
    EXPECT_EQ(FirstDifference(Snapshot("restore_dump_parallel"), Snapshot("restore_dump_client")), "");
    EXPECT_EQ(TestServer::Get().Client("SELECT COUNT(*) FROM information_schema.events WHERE event_schema = "
                                       "'restore_dump_kesto';"),
              "1\n");

    ExpectChunkingChangesNothing(kHandWrittenSchema, std::string_view(kHandWrittenSchema).size());
    std::string dumpText = RunCommand("cat " + dump, code);
    ExpectChunkingChangesNothing(dumpText, 600);
}

// The server's own script of its sys schema: 600 KB written by others, a hundred DELIMITER $$
// blocks of routines and triggers, views, banner comments and comments inside bodies. It names
// its database itself, so it runs on a server of this test's own. The stock client runs with
// --comments: by default it strips the comments from a routine's body, where the restore keeps
// the body as the script wrote it.
TEST(RestoreScripts, ServersOwnSysSchemaScriptComesBackAsTheStockClientMakesIt) {
    const std::string script = "/usr/share/mysql/mysql_sys_schema.sql";
    int code = 0;
    RunCommand("test -s " + script, code);
    ASSERT_EQ(code, 0) << script << " comes with mariadb-server";
    PrivateServer own;
    const TestServer& server = own.Server();
    auto definitions = [&] {
        const std::string dump = RunCommand("mariadb-dump " + server.ClientArgs() +
                                                " --no-data --routines --skip-dump-date --skip-comments sys",
                                            code);
        EXPECT_EQ(code, 0);
        return dump + server.Client("SELECT variable, value FROM sys.sys_config ORDER BY variable", "", "-N");
    };

    server.Client("DROP DATABASE IF EXISTS sys");
    const std::string out =
        RunCommand("mariadb " + server.ClientArgs() + " --comments < " + script + " 2>&1", code);
    ASSERT_EQ(code, 0) << out;
    const std::string stock = definitions();
    ASSERT_NE(stock.find("CREATE DEFINER"), std::string::npos);

    for (int connections : {1, 4}) {
        server.Client("DROP DATABASE IF EXISTS sys");
        auto connection = server.NewConnection();
        connection->Open();
        std::vector<std::string> errors;
        auto onError = [&](TMyScript&, const std::exception& e, std::string, TErrorAction& action) {
            errors.emplace_back(e.what());
            action = eaContinue;
        };
        if (connections == 1) {
            TDumpRestore restore(connection.get(), false);
            restore.OnError = onError;
            restore.RunFile(script);
        } else {
            TParallelRestore restore(connection.get(), connections);
            restore.OnError = onError;
            restore.RunFile(script);
        }
        EXPECT_EQ(errors, std::vector<std::string>{}) << connections << " connections";
        EXPECT_EQ(FirstDifference(definitions(), stock), "") << connections << " connections";
    }
}

} // namespace
} // namespace kesto::test
