// How kesto finds and reaches the server, as an operator used to the stock client tools
// expects: option files below the command line, a password asked for on the terminal, a local
// socket, and TLS that refuses a server whose certificate does not verify.

#include "tests/cli/KestoProcess.h"
#include "tests/support/TestServer.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesto::test {
namespace {

// Option-file text with the test server's address: {host}, {port}, {user}, {password} and the
// two CAs ({ca}, {otherca}) are filled in.
std::string Filled(std::string text) {
    const TestServer& server = TestServer::Get();
    const std::pair<std::string, std::string> fields[] = {
        {"{host}", server.host}, {"{port}", std::to_string(server.port)},
        {"{user}", server.user}, {"{password}", server.password},
        {"{ca}", server.sslCa},  {"{otherca}", server.otherCa},
    };
    // Each field is searched for again from the start after every replacement, so a field named
    // twice, as {port} may be, is filled everywhere.
    for (const auto& [field, value] : fields)
        for (size_t at; (at = text.find(field)) != std::string::npos;)
            text.replace(at, field.size(), value);
    return text;
}

// A home folder of its own, so that the machine's ~/.my.cnf plays no part unless a case puts one there.
std::string FreshHome(const std::string& myCnf) {
    const std::string home = ScratchPath("home");
    std::filesystem::create_directories(home);
    // An empty text writes no ~/.my.cnf, so the case runs with no user option file at all.
    if (!myCnf.empty()) WriteFileBytes(home + "/.my.cnf", Filled(myCnf));
    return home;
}

struct TOptionFileCase {
    const char* what;
    std::string myCnf;     // ~/.my.cnf
    std::string file;      // the file the arguments name as {file}
    std::string arguments; // after "kesto databases"
    // Variable assignments placed on the command line after HOME and filled like the option texts,
    // e.g. MYSQL_PWD={password}.
    std::string environment;
    std::string error; // empty: the listing succeeds
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TOptionFileCase& c, std::ostream* out) {
    *out << c.what;
}

class OptionFileTest : public ::testing::TestWithParam<TOptionFileCase> {};

TEST_P(OptionFileTest, ConnectsAsTheLayersSay) {
    const TOptionFileCase& c = GetParam();
    const std::string file = ScratchPath("options.cnf");
    WriteFileBytes(file, Filled(c.file));
    std::string arguments = Filled(c.arguments);
    // Only the first {file} is replaced; 6 is the length of "{file}".
    if (auto at = arguments.find("{file}"); at != std::string::npos)
        arguments.replace(at, 6, ShellQuoted(file));
    const std::string environment = "HOME=" + ShellQuoted(FreshHome(c.myCnf)) + " " + Filled(c.environment);
    // env -u drops any MYSQL_PWD inherited from the test's own environment, so a password can come
    // only from the case's files, arguments or environment text, which env sets after the removal.
    TKestoRun run = RunKestoWithEnvironment("env -u MYSQL_PWD " + environment, "databases " + arguments);
    // A listing counts as successful when it names information_schema; a failing case must exit
    // with status 1 and carry the expected text on standard error.
    if (c.error.empty()) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("information_schema"), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

// Host, port and user only: each case adds the password where it wants it, or leaves it out.
const std::string kServerInClient = "[client]\nhost={host}\nport={port}\nuser={user}\n";

// Several cases plant a value that would break the connection if read: in
// DefaultsFileAloneIgnoresMyCnf ~/.my.cnf sets port=1, so a successful listing shows that file
// went unread; in UsersOwnFileWinsOverExtraFile the wrong password in ~/.my.cnf must be the one
// used, giving Access denied.
INSTANTIATE_TEST_SUITE_P(
    Layers, OptionFileTest,
    ::testing::Values(
        TOptionFileCase{"PasswordOnlyInDefaultsFile", "", kServerInClient + "[kesto]\npassword={password}\n",
                        "--defaults-file {file}", "", ""},
        TOptionFileCase{"DefaultsFileAloneIgnoresMyCnf", "[client]\nport=1\n",
                        kServerInClient + "password={password}\n", "--defaults-file {file}", "", ""},
        TOptionFileCase{"CommandLineWinsOverFile", "", "[client]\nhost={host}\nport=1\nuser=nobody\n",
                        "--defaults-file {file} -P {port} -u {user} -p{password}", "", ""},
        TOptionFileCase{"FileWinsOverBuiltInDefault", "", "[kesto]\nuser=kesto_no_such_user\n",
                        "--defaults-file {file} -h {host} -P {port}", "",
                        "Access denied for user 'kesto_no_such_user'"},
        TOptionFileCase{"FileWinsOverMysqlPwd", "", kServerInClient + "password={password}\n",
                        "--defaults-file {file}", "MYSQL_PWD=wrong", ""},
        TOptionFileCase{"MysqlPwdWhenNoFileHasOne", "", kServerInClient, "--defaults-file {file}",
                        "MYSQL_PWD={password}", ""},
        TOptionFileCase{"UsersOwnFileIsRead", kServerInClient + "password={password}\n", "", "", "", ""},
        TOptionFileCase{"ExtraFileBesideTheStandardOnes", "[client]\npassword={password}\n", kServerInClient,
                        "--defaults-extra-file {file}", "", ""},
        TOptionFileCase{"UsersOwnFileWinsOverExtraFile", "[client]\npassword=wrong\n",
                        kServerInClient + "password={password}\n", "--defaults-extra-file {file}", "",
                        "Access denied"},
        TOptionFileCase{"NoDefaultsReadsNothing", kServerInClient + "password=wrong\n", "",
                        "--no-defaults -h {host} -P {port} -u {user}", "MYSQL_PWD={password}", ""},
        TOptionFileCase{"CommandLineCaWinsOverFileCa", "",
                        kServerInClient + "password={password}\nssl-ca={otherca}\n",
                        "--defaults-file {file} --ssl-ca {ca}", "", ""},
        TOptionFileCase{"WrongCaInFileIsRefused", "",
                        kServerInClient + "password={password}\nssl-ca={otherca}\n",
                        "--defaults-file {file} --ssl", "", "refused"}),
    [](const ::testing::TestParamInfo<TOptionFileCase>& c) { return c.param.what; });

// A case with connects false expects exit status 1, the refusal message on standard error and
// nothing on standard output.
struct TTlsCase {
    const char* what;
    std::string arguments;
    bool connects;
};

TEST(KestoConnectionTest, TlsAcceptsTheServersCaAndRefusesAnother) {
    const TestServer& server = TestServer::Get();
    // Plain --ssl encrypts without checking the certificate and connects; asking for verification
    // with no CA to check against is refused like a wrong CA.
    const TTlsCase cases[] = {
        {"right CA", "--ssl-ca " + ShellQuoted(server.sslCa), true},
        {"right CA, server named localhost", "--ssl-ca " + ShellQuoted(server.sslCa) + " --host localhost",
         true},
        {"encryption without verification", "--ssl", true},
        {"wrong CA", "--ssl-ca " + ShellQuoted(server.otherCa), false},
        {"verification without a CA", "--ssl-verify-server-cert", false},
    };
    for (const auto& c : cases) {
        TKestoRun run = RunKestoOnServer("databases", c.arguments);
        if (c.connects) {
            EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.what;
            EXPECT_NE(run.err.find("The server was refused"), std::string::npos) << c.what << ": " << run.err;
            EXPECT_EQ(run.out, "") << c.what;
        }
    }
}

TEST(KestoConnectionTest, LocalSocketNeedsNoHost) {
    const TestServer& server = TestServer::Get();
    ASSERT_FALSE(server.socket.empty());
    for (const std::string socket : {"-S ", "--socket "}) {
        // The host name ends in .invalid and cannot resolve, so success shows that the socket, in
        // either spelling, takes the place of the host.
        TKestoRun run =
            RunKestoWithEnvironment("MYSQL_PWD=" + ShellQuoted(server.password),
                                    "databases --no-defaults --host no.such.host.invalid -u " +
                                        ShellQuoted(server.user) + " " + socket + ShellQuoted(server.socket));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("information_schema"), std::string::npos);
    }
}

// What a terminal user sees and the exit status, when kesto runs on a pseudo-terminal and the
// answer is typed after the prompt.
struct TTerminalSession {
    // Everything read from the terminal's master side, in order: the prompt, kesto's output and
    // anything echoed.
    std::string screen;
    int exitCode = -1;
};

// Appends to screen until it holds wanted; with wanted empty it reads until the child closes the
// terminal. It also stops after 20 seconds without output, leaving the caller to fail on what was
// seen. The text is checked before each read, so a prompt already on screen returns at once.
std::string ReadUntil(int fd, const std::string& wanted, std::string& screen) {
    char buffer[4096];
    for (;;) {
        if (!wanted.empty() && screen.find(wanted) != std::string::npos) return screen;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20000) <= 0) return screen; // no answer in 20 s: the test fails on the screen
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return screen; // EIO: the child closed the terminal
        screen.append(buffer, static_cast<size_t>(n));
    }
}

TTerminalSession TypePasswordAtPrompt(const std::string& arguments, const std::string& typed) {
    const std::string command = std::string(KESTO_COMMAND) + " " + arguments;
    int terminal = -1;
    // forkpty gives the child a pseudo-terminal as its controlling terminal, so kesto has a
    // terminal to prompt on and can switch echo off; the parent reads and writes the master side
    // through terminal.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // The child runs the command through sh with MYSQL_PWD unset, so the prompt is the only way to
    // a password; 127 reports a failed exec.
    if (child == 0) {
        ::unsetenv("MYSQL_PWD");
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    TTerminalSession session;
    // fork failed: the empty screen and exit status -1 make every check of the case fail.
    if (child < 0) return session;
    // The answer is written only once the prompt shows, since text typed earlier could be echoed
    // by the terminal before kesto turns echo off.
    ReadUntil(terminal, "Enter password: ", session.screen);
    const std::string line = typed + "\n";
    (void)!::write(terminal, line.data(), line.size());
    // Reads to the end so the screen holds the whole session, including any error kesto prints.
    ReadUntil(terminal, "", session.screen);
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // 128 stands for a child that did not exit normally, such as one ended by a signal.
    session.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return session;
}

TEST(KestoConnectionTest, BarePAsksOnTheTerminalWithoutEcho) {
    const TestServer& server = TestServer::Get();
    const std::string address = "databases --no-defaults -h " + server.host + " -P " +
                                std::to_string(server.port) + " -u " + ShellQuoted(server.user);
    struct {
        const char* what;
        std::string arguments;
        std::string typed;
        bool connects;
    } cases[] = {
        {"right password", address + " -p", server.password, true},
        {"wrong password", address + " -p", "not-the-password", false},
        // -p before another argument takes nothing from it: the file name stays the restore's.
        {"-p ahead of the subcommand's argument",
         "create-database --no-defaults -h " + server.host + " -P " + std::to_string(server.port) + " -u " +
             ShellQuoted(server.user) + " -p kesto_cli_prompted",
         server.password, true},
    };
    for (const auto& c : cases) {
        TTerminalSession session = TypePasswordAtPrompt(c.arguments, c.typed);
        EXPECT_NE(session.screen.find("Enter password: "), std::string::npos)
            << c.what << ": " << session.screen;
        // The pseudo-terminal echoes what is typed unless echo is off, so the typed answer
        // appearing on screen means it was echoed.
        EXPECT_EQ(session.screen.find(c.typed), std::string::npos)
            << c.what << ": echoed: " << session.screen;
        EXPECT_EQ(session.exitCode, c.connects ? 0 : 1) << c.what << ": " << session.screen;
    }
    // The third case created this database, so kesto_cli_prompted was taken as create-database's
    // argument and not as the password.
    EXPECT_NE(server.Client("SHOW DATABASES LIKE 'kesto_cli_prompted';").find("kesto_cli_prompted"),
              std::string::npos);
    // Leaves the server without the database the third case made.
    server.Client("DROP DATABASE IF EXISTS kesto_cli_prompted;");
}

} // namespace
} // namespace kesto::test
