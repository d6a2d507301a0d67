// kesto dump --output when things go wrong under it, and under a busy application: a
// connection killed while rows stream, a file size limit, another session moving amounts
// between two tables. A failure names what happened, exits 1 and leaves nothing under the
// output's name; --single-transaction gives one moment of all tables.

#include "platform/mysql/MyConnection.h"
#include "tests/cli/KestoProcess.h"
#include "tests/support/TestServer.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <thread>

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

// The returned text is a shell command, with the password set as MYSQL_PWD in front of it rather
// than passed as an argument. It only works when run through a shell, which is why the tests below
// hand it to bash -c.
std::string KestoDumpCommand(const std::string& arguments) {
    const TestServer& server = TestServer::Get();
    return "MYSQL_PWD=" + ShellQuoted(server.password) + " " + KESTO_COMMAND + " dump --host " + server.host +
           " --port " + std::to_string(server.port) + " --user " + ShellQuoted(server.user) + " " + arguments;
}

// A folder holding yesterday's backup under the name the dump is to write.
struct OutputFolder {
    // The target is built from the folder, which works only because folder is declared before
    // target. Known content in place lets a test check, byte for byte, that a failed dump left the
    // old file alone.
    OutputFolder() : folder(ScratchPath("out")), target(folder + "/shop.sql") {
        fs::create_directories(folder);
        WriteFileBytes(target, "yesterday's backup");
    }
    // The destructor removes the folder and everything in it, even when a fatal assertion ends the
    // test early.
    ~OutputFolder() { fs::remove_all(folder); }
    // Lists only the entries directly inside the folder. A test compares the list with a one-name
    // vector, so any temporary or partial file left beside the target fails it.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string folder;
    std::string target;
};

// The message after "kesto: ", which must say something.
std::string ErrorText(const std::string& err) {
    // A missing prefix is recorded as a non-fatal failure and the function carries on. The min
    // keeps substr from throwing when err is shorter than the prefix; an empty err gives an empty
    // text.
    EXPECT_TRUE(err.starts_with("kesto: ")) << err;
    std::string text = err.substr(std::min<size_t>(err.size(), 7));
    // Trailing newlines and spaces are stripped, so the caller's checks look at the message alone.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(KestoDumpSafety, ConnectionKilledWhileRowsStreamIsNamedAndLeavesNoFile) {
    const TestServer& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    // Five thousand rows of 200 bytes each come from the seq_1_to_5000 sequence table.
    server.Client("CREATE TABLE rows_to_kill (id INT PRIMARY KEY, pad VARCHAR(200));"
                  "INSERT INTO rows_to_kill SELECT seq, REPEAT('x', 200) FROM seq_1_to_5000;",
                  db);
    OutputFolder out;
    // The server hands out a row every 2 ms, so the dump is still fetching when it is killed.
    const std::string query = "SELECT * FROM rows_to_kill WHERE SLEEP(0.002) = 0";
    // The lookup session's own query text also contains the SLEEP pattern. Excluding
    // CONNECTION_ID() therefore leaves only the dump's connection, and the DB filter keeps out
    // other databases.
    const std::string find = "mariadb " + server.ClientArgs() +
                             " -N -e \"SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                             "'%SLEEP(0.002)%' AND DB = '" +
                             db + "' AND ID <> CONNECTION_ID()\"";
    // The script runs the dump in the background and polls for its connection id up to 100 times,
    // 50 ms apart (about 5 s). It waits 0.2 s more so rows are flowing, kills that connection, and
    // then prints the dump's exit status from wait as its only output.
    const std::string script = KestoDumpCommand("--database " + db + " --tables rows_to_kill --query " +
                                                ShellQuoted(query) + " --output " + ShellQuoted(out.target)) +
                               " 2>" + ShellQuoted(out.folder + ".err") + " & pid=$!\n" +
                               "for i in $(seq 100); do id=$(" + find +
                               "); [ -n \"$id\" ] && break; sleep 0.05; done\n" + "sleep 0.2; mariadb " +
                               server.ClientArgs() + " -e \"KILL $id\"\n" + "wait $pid; echo $?\n";
    int code = 0;
    // The command's own exit status is that of the final echo; the dump's status is the text echo
    // printed.
    const std::string exitCode = RunCommand("bash -c " + ShellQuoted(script), code);
    const std::string err = ReadFileBytes(out.folder + ".err");
    // The .err file sits beside the folder, not inside it, so it never shows up in Names.
    fs::remove(out.folder + ".err");
    EXPECT_EQ(exitCode, "1\n") << err;
    // The check passes if the text after the prefix contains any one of the three phrases.
    EXPECT_TRUE(std::regex_search(ErrorText(err), std::regex("Lost connection|killed|gone away")))
        << "the failure names what happened: " << err;
    // After a failure the earlier backup must be intact, and no second file may sit beside it.
    EXPECT_EQ(ReadFileBytes(out.target), "yesterday's backup");
    EXPECT_EQ(out.Names(), std::vector<std::string>{"shop.sql"}) << "no partial file beside it";
}

TEST(KestoDumpSafety, FileSizeLimitGivesTheFileAndTheReasonAndLeavesNoFile) {
    const TestServer& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    // Two thousand rows of 200 bytes make a dump far larger than the limit set below.
    server.Client("CREATE TABLE wide (id INT PRIMARY KEY, pad VARCHAR(200));"
                  "INSERT INTO wide SELECT seq, REPEAT('y', 200) FROM seq_1_to_2000;",
                  db);
    OutputFolder out;
    // 64 KiB at most (bash counts in KiB); the dump is about 450 KB.
    const std::string script = "ulimit -f 64; " +
                               KestoDumpCommand("--database " + db + " --output " + ShellQuoted(out.target)) +
                               " 2>" + ShellQuoted(out.folder + ".err") + "; echo $?";
    // ulimit -f in the script caps every file the dump writes at 64 KiB.
    int code = 0;
    const std::string exitCode = RunCommand("bash -c " + ShellQuoted(script), code);
    const std::string err = ReadFileBytes(out.folder + ".err");
    fs::remove(out.folder + ".err");
    // A process ended by a signal shows in $? as 128 plus the signal number; for example SIGXFSZ,
    // 25 on Linux, would print 153. Only a handled write error gives "1".
    EXPECT_EQ(exitCode, "1\n") << "ended by a signal instead of an error: " << exitCode << err;
    const std::string text = ErrorText(err);
    // The message must name both the output path and the system's text for the failed write.
    EXPECT_NE(text.find(out.target), std::string::npos) << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_EQ(ReadFileBytes(out.target), "yesterday's backup");
    EXPECT_EQ(out.Names(), std::vector<std::string>{"shop.sql"});
}

// The total of the amounts of one table's rows "  (id, amount)," in a script.
long TableTotal(const std::string& script, const std::string& table) {
    // The search runs from the table's INSERT INTO to the next UNLOCK TABLES. It sums the second
    // number of each two-column row that follows a CRLF and two spaces and ends in a comma or
    // semicolon. For example, "\r\n  (1, 95),\r\n  (2, 105);" gives 200.
    const size_t start = script.find("INSERT INTO " + table + " VALUES");
    const size_t end = script.find("UNLOCK TABLES;", start);
    long total = 0;
    std::regex row(R"(\r\n  \(\d+, (-?\d+)\)[,;])");
    for (auto it = std::sregex_iterator(script.begin() + static_cast<long>(start),
                                        script.begin() + static_cast<long>(end), row);
         it != std::sregex_iterator(); ++it)
        total += std::stol((*it)[1]);
    return total;
}

TEST(KestoDumpSafety, SingleTransactionTotalsAddUpWhileAWriterMovesAmounts) {
    const TestServer& server = TestServer::Get();
    const std::string db = server.TestDatabase();
    // Both tables start with 20000 rows of 100, so together they hold 2 * 20000 * 100 = 4,000,000.
    constexpr int kRows = 20000;
    server.Client("CREATE TABLE accounts_a (id INT PRIMARY KEY, amount INT) ENGINE=InnoDB;"
                  "CREATE TABLE accounts_b (id INT PRIMARY KEY, amount INT) ENGINE=InnoDB;"
                  "INSERT INTO accounts_a SELECT seq, 100 FROM seq_1_to_" +
                      std::to_string(kRows) +
                      ";"
                      "INSERT INTO accounts_b SELECT seq, 100 FROM seq_1_to_" +
                      std::to_string(kRows) + ";",
                  db);
    std::atomic<bool> dumping = true;
    std::atomic<int> transfers = 0;
    // Each transfer takes 5 from one row of accounts_a and adds 5 to one row of accounts_b in a
    // single transaction. Every committed state therefore keeps the combined total at 4,000,000. A
    // dump that reads the two tables at different moments can be off by a multiple of 5.
    std::thread writer([&] {
        auto connection = server.NewConnection(db);
        // A fixed seed makes the sequence of chosen rows the same on every run. The accounts_a row
        // and the accounts_b row are drawn independently.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> row(1, kRows);
        // The flag is read only between transactions, so the writer always finishes its current
        // commit before join returns.
        while (dumping) {
            connection->ExecuteDirect("START TRANSACTION");
            connection->ExecuteDirect("UPDATE accounts_a SET amount = amount - 5 WHERE id = " +
                                      std::to_string(row(random)));
            connection->ExecuteDirect("UPDATE accounts_b SET amount = amount + 5 WHERE id = " +
                                      std::to_string(row(random)));
            connection->ExecuteDirect("COMMIT");
            ++transfers;
        }
    });
    OutputFolder out;
    // The dump starts only after 20 commits, so the writer is known to be running when it begins.
    while (transfers < 20)
        std::this_thread::yield(); // the writer is busy before the dump begins
    const int before = transfers;
    TKestoRun run = RunKestoOnServer("dump", "--database " + db + " --single-transaction --output " +
                                                 ShellQuoted(out.target));
    // This counts the commits made between the dump's start and the return of RunKestoOnServer. It
    // is measured before the writer is stopped, so later commits are not counted.
    const int during = transfers - before;
    dumping = false;
    writer.join();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string script = ReadFileBytes(out.target);
    EXPECT_EQ(TableTotal(script, "accounts_a") + TableTotal(script, "accounts_b"), 2L * kRows * 100)
        << during << " transfers ran during the dump";
    // If no transfer overlapped the dump, the total check above proves nothing; this check guards
    // against that.
    EXPECT_GT(during, 0) << "the writer moved amounts while the dump ran";
}

} // namespace
} // namespace kesto::test
