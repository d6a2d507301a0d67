#pragma once
// Runs the built kesto binary as a child process, the way operators and cron run it, and
// collects its exit status, standard output and standard error apart.

#include <string>

namespace kesto::test {

struct TKestoRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs kesto with the arguments (shell syntax, already quoted where needed). Standard error is
// a file, never a terminal.
TKestoRun RunKesto(const std::string& arguments);

// Runs kesto with environment assignments ahead of it ("HOME=/x MYSQL_PWD=y"), nothing of the
// test server on the command line.
TKestoRun RunKestoWithEnvironment(const std::string& assignments, const std::string& arguments);

// Runs a kesto subcommand against the test server: its address and user go on the command
// line, its password travels in MYSQL_PWD, as a cron job would pass it.
TKestoRun RunKestoOnServer(const std::string& command, const std::string& arguments);

// The same with standard input read from the file.
TKestoRun RunKestoOnServerReading(const std::string& inputPath, const std::string& command,
                                  const std::string& arguments);

// The same inside a pseudo-terminal; answers everything the terminal showed.
std::string RunKestoOnServerTerminal(const std::string& command, const std::string& arguments);

} // namespace kesto::test
