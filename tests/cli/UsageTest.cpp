// The command line itself, without a server: what is a usage error (exit 2) and what is a
// failure of the work (exit 1), and that every error is one line beginning "kesto: ".

#include "tests/cli/KestoProcess.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Nothing listens on port 1, so a command line that parses fails at the connection.
const std::string kNoServer = "--host 127.0.0.1 --port 1";

// Counts newline characters, so a message without a trailing newline counts as zero lines.
size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// what becomes the name of the generated test; arguments follow "kesto" on the command line.
struct TUsageCase {
    const char* what;
    std::string arguments;
};

// gtest calls PrintTo to show a parameter, so a failing case is reported as its full command line.
void PrintTo(const TUsageCase& c, std::ostream* out) {
    *out << "kesto " << c.arguments;
}

class UsageErrorTest : public ::testing::TestWithParam<TUsageCase> {};

// The contract for every usage error: exit 2, a single stderr line beginning "kesto: ", and
// nothing on standard output.
TEST_P(UsageErrorTest, ExitsTwoWithOneLine) {
    TKestoRun run = RunKesto(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err.rfind("kesto: ", 0), 0u) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_EQ(run.out, "");
}

// Each case's what names its generated test, so these names must stay unique and be valid
// identifiers. The cases that pass kNoServer would get as far as a failing connection, with exit
// 1, if parsing accepted them. That leaves the missing database or name as the only way they can
// reach exit 2.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    ::testing::Values(TUsageCase{"NoCommand", ""}, TUsageCase{"UnknownCommand", "frobnicate"},
                      TUsageCase{"DumpWithoutDatabase", "dump " + kNoServer},
                      TUsageCase{"TablesWithoutDatabase", "tables " + kNoServer},
                      TUsageCase{"CreateDatabaseWithoutName", "create-database " + kNoServer},
                      TUsageCase{"UnknownOption", "dump --database d --no-such-option"},
                      TUsageCase{"StrayArgument", "dump --database d extra"},
                      TUsageCase{"UnknownObject", "dump --database d --objects tables,rows"},
                      TUsageCase{"EmptyObjectInList", "dump --database d --objects tables,,data"},
                      TUsageCase{"UnknownInsertType", "dump --database d --insert-type upsert"},
                      TUsageCase{"NegativeCommitBatch", "dump --database d --commit-batch -1"},
                      TUsageCase{"TextCommitBatch", "dump --database d --commit-batch lots"},
                      TUsageCase{"CommitBatchBeyond32Bits", "dump --database d --commit-batch 4294967296"},
                      TUsageCase{"PortOutOfRange", "dump --database d --port 70000"},
                      TUsageCase{"PortNotANumber", "dump --database d --port http"},
                      TUsageCase{"OptionOfAnotherCommand", "databases --database d"},
                      TUsageCase{"ManagerWithHexBlob", "dump --database d --manager --hex-blob"},
                      TUsageCase{"ManagerWithQuery", "dump --database d --manager --query 'SELECT 1'"},
                      TUsageCase{"ManagerWithViews", "dump --database d --manager --objects tables,views"},
                      TUsageCase{"ManagerWithEvents", "dump --database d --manager --objects tables,events"},
                      TUsageCase{"RestoreWithoutFile", "restore --database d"},
                      TUsageCase{"MissingDefaultsFile", "databases --defaults-file /no/such/kesto.cnf"},
                      TUsageCase{"NoDefaultsWithDefaultsFile",
                                 "databases --no-defaults --defaults-file /dev/null"},
                      TUsageCase{"DatabaseAndDatabases", "dump --database d --databases a,b"},
                      TUsageCase{"DatabasesWithTables", "dump --databases a,b --tables t"},
                      TUsageCase{"AllDatabasesWithQuery", "dump --all-databases --query 'SELECT 1'"},
                      TUsageCase{"WhereWithQuery", "dump --database d --where 'a>1' --query 'SELECT 1'"},
                      TUsageCase{"UnknownCompression", "dump --database d --compress bzip2"},
                      TUsageCase{"ManagerWithDatabases", "dump --databases a --manager"}),
    [](const ::testing::TestParamInfo<TUsageCase>& c) { return c.param.what; });

// Help and version count as success: exit 0, text on standard output, and nothing on standard
// error.
TEST(CommandLineTest, HelpAndVersionSucceedOnStandardOutput) {
    for (const char* arguments : {"--help", "--version", "dump --help"}) {
        TKestoRun run = RunKesto(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments;
        EXPECT_NE(run.out, "") << arguments;
        EXPECT_EQ(run.err, "") << arguments;
    }
}

// Every option of the dump command is accepted together: the run gets as far as the
// connection, which fails (exit 1), instead of stopping at the command line (exit 2).
TEST(CommandLineTest, AcceptsEveryDumpOption) {
    TKestoRun run =
        RunKesto("dump " + kNoServer +
                 " --user u --password p --database d --charset utf8mb4 --tables a,b --procs p1 --triggers t1"
                 " --objects database,users,procs,tables,data,views,triggers,events --no-header --no-drop "
                 "--quote-names"
                 " --complete-insert --no-lock --disable-keys --hex-blob --no-extended-insert --delayed "
                 "--commit-batch 10"
                 " --insert-type replace --fields-as-string --query 'SELECT 1 FROM a' --output /dev/null");
    // Exit 1 with a single "kesto: " line means parsing accepted the whole command line and the
    // run stopped at port 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.rfind("kesto: ", 0), 0u) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
}

// Each group heading must stand on a line of its own, and the headings must appear in this order:
// every position found has to lie past the one before it.
TEST(CommandLineTest, DumpHelpGroupsTheOptions) {
    TKestoRun run = RunKesto("dump --help");
    size_t previous = 0;
    for (const char* group : {"Connection:", "What to dump:", "Script form:", "Output:"}) {
        const size_t at = run.out.find(std::string("\n") + group + "\n");
        ASSERT_NE(at, std::string::npos) << group << "\n" << run.out;
        EXPECT_GT(at, previous) << group;
        previous = at;
    }
    // "-h,--host" checks that the short and long forms of the option are printed together.
    for (const char* option :
         {"-h,--host", "--databases", "--exclude-tables", "--where", "--compress", "--hex-blob"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// The connection, selection and output options of an operator's habits parse together too.
TEST(CommandLineTest, AcceptsEveryConnectionSelectionAndOutputOption) {
    // -pX passes the password attached directly to the short option.
    TKestoRun run = RunKesto("dump -h 127.0.0.1 -P 1 -u u -pX --ssl --ssl-ca /dev/null --ssl-capath /tmp"
                             " --ssl-cert c.pem --ssl-key k.pem --ssl-cipher AES256-SHA --tls-version TLSv1.2"
                             " --ssl-verify-server-cert --defaults-extra-file /dev/null --databases a,b"
                             " --exclude-tables 'x*,y?' --where 'a > 1' --compress zstd --output /dev/null");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
}

} // namespace
} // namespace kesto::test
