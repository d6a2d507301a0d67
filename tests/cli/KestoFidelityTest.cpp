// kesto dump of a database full of row traps (invisible, generated and history columns,
// TIMESTAMP, 4-byte text, _bin text, euckr bytes, a table named a.b, look-alike triggers) comes
// back the same through kesto restore and through the stock client with its defaults.

#include "tests/cli/KestoProcess.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

const std::string kRowsFixture = std::string(KESTO_FIDELITY_DIR) + "/rows.sql";

// The stock dump tool's text of the tables and rows; triggers are compared by their names.
std::string RowsSnapshot(const std::string& options) {
    int code = 0;
    std::string out =
        RunCommand("mariadb-dump " + TestServer::Get().ClientArgs() +
                       " --skip-dump-date --skip-comments --skip-triggers --hex-blob " + options + " 2>&1",
                   code);
    EXPECT_EQ(code, 0) << out;
    return out;
}

std::string Triggers(const std::string& database) {
    return TestServer::Get().Client(
        "SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS "
        "WHERE TRIGGER_SCHEMA = '" +
        database + "' ORDER BY 1");
}

enum class Restorer { Kesto, StockClient };

struct TRoundTrip {
    const char* what;
    std::string dumpOptions;
    Restorer restorer;
    std::string snapshotOptions; // what the comparison covers, in the stock dump tool's terms
    bool triggers;
};

TEST(KestoFidelityTest, RowsComeBackThroughKestoRestoreAndTheStockClient) {
    const auto& server = TestServer::Get();
    const std::string source = server.FreshDatabase("kesto_fidelity_source");
    server.Client(ReadFileBytes(kRowsFixture), source);
    const std::string objects = " --objects tables,data,views,triggers";
    // Without history the named row start and row end are those of the restore.
    const std::string currentRows = "--ignore-table=DB.versioned_period DB";
    const TRoundTrip cases[] = {
        {"history, kesto restore", "--history" + objects, Restorer::Kesto, "--dump-history DB", true},
        {"history, stock client", "--history" + objects, Restorer::StockClient, "--dump-history DB", true},
        {"history and hex-blob, stock client", "--history --hex-blob" + objects, Restorer::StockClient,
         "--dump-history DB", true},
        {"euckr, kesto restore", "--charset euckr", Restorer::Kesto, "DB euckr_bytes", false},
        {"manager, kesto restore", "--manager", Restorer::Kesto, currentRows, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = server.FreshDatabase("kesto_fidelity_target");
        const std::string script = ScratchPath("fidelity.sql");
        TKestoRun dump = RunKestoOnServer("dump", c.dumpOptions + " --database " + source + " --output " +
                                                      ShellQuoted(script));
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        if (c.restorer == Restorer::Kesto) {
            const std::string charset =
                c.dumpOptions.find("euckr") != std::string::npos ? "--charset euckr " : "";
            TKestoRun restore =
                RunKestoOnServer("restore", charset + "--database " + target + " " + ShellQuoted(script));
            EXPECT_EQ(restore.exitCode, 0) << restore.err;
            EXPECT_EQ(restore.err, "");
        } else {
            int code = 0;
            std::string out = RunCommand("mariadb " + server.ClientArgs() + " " + target + " < " +
                                             ShellQuoted(script) + " 2>&1",
                                         code);
            EXPECT_EQ(code, 0) << out;
        }
        auto options = [&](const std::string& database) {
            std::string text = c.snapshotOptions;
            for (size_t at; (at = text.find("DB")) != std::string::npos;)
                text.replace(at, 2, database);
            return text;
        };
        EXPECT_EQ(RowsSnapshot(options(target)), RowsSnapshot(options(source)));
        if (c.triggers) {
            EXPECT_EQ(Triggers(target), Triggers(source));
        }
    }
}

TEST(KestoFidelityTest, HistoryBelongsToTheNewerGeneration) {
    TKestoRun run = RunKesto("dump --manager --history --database x");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--history"), std::string::npos) << run.err;
}

} // namespace
} // namespace kesto::test
