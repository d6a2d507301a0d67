/*
 * Builds shell command lines for the kesto binary and runs them through RunCommand, sending
 * standard error to a scratch file so that output and errors come back apart. The server variants
 * put the password in MYSQL_PWD and then add host, port and user from the shared TestServer, ahead
 * of the caller's arguments, which are appended as they are. Standard input is /dev/null unless a
 * file is named, so a command that reads input sees end of file at once.
 */
#include "tests/cli/KestoProcess.h"

#include "tests/support/TestServer.h"

#include <filesystem>

namespace kesto::test {

namespace {

std::string ServerCommandLine(const std::string& command, const std::string& arguments) {
    const TestServer& server = TestServer::Get();
    return "MYSQL_PWD=" + ShellQuoted(server.password) + " " + KESTO_COMMAND + " " + command + " --host " +
           server.host + " --port " + std::to_string(server.port) + " --user " + ShellQuoted(server.user) +
           " " + arguments;
}

// The error file is read only after the command has ended, and then removed.
TKestoRun RunShellCommand(const std::string& commandLine, const std::string& inputPath = "/dev/null") {
    const std::string errPath = ScratchPath("stderr");
    TKestoRun run;
    run.out =
        RunCommand(commandLine + " 2>" + ShellQuoted(errPath) + " <" + ShellQuoted(inputPath), run.exitCode);
    run.err = ReadFileBytes(errPath);
    std::filesystem::remove(errPath);
    return run;
}

} // namespace

TKestoRun RunKesto(const std::string& arguments) {
    return RunShellCommand(std::string(KESTO_COMMAND) + " " + arguments);
}

TKestoRun RunKestoWithEnvironment(const std::string& assignments, const std::string& arguments) {
    return RunShellCommand(assignments + " " + KESTO_COMMAND + " " + arguments);
}

TKestoRun RunKestoOnServer(const std::string& command, const std::string& arguments) {
    return RunShellCommand(ServerCommandLine(command, arguments));
}

TKestoRun RunKestoOnServerReading(const std::string& inputPath, const std::string& command,
                                  const std::string& arguments) {
    return RunShellCommand(ServerCommandLine(command, arguments), inputPath);
}

// Standard error is not redirected here, so both streams arrive mixed as the terminal showed them.
// script writes its own record to /dev/null, and the exit code is thrown away.
std::string RunKestoOnServerTerminal(const std::string& command, const std::string& arguments) {
    int exitCode = 0;
    // script(1) gives the child a pseudo-terminal and copies what it shows to our pipe.
    return RunCommand("script -qefc " + ShellQuoted(ServerCommandLine(command, arguments)) + " /dev/null",
                      exitCode);
}

} // namespace kesto::test
