#pragma once
// The throwaway MariaDB server that ctest starts for the tests (fixture "mariadb").
// Its address comes from KESTO_TEST_HOST/PORT/USER/PASSWORD or from the env file the start
// script writes into KESTO_TEST_SERVER_DIR. A test that needs it fails when it is missing.

#include "platform/mysql/MyConnection.h"

#include <memory>
#include <string>

namespace kesto::test {

struct TestServer {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string socket;  // the server's local socket
    std::string sslCa;   // the CA that signed the server's TLS certificate
    std::string otherCa; // a CA that did not

    // Fails the calling test (fatal) when no server is known.
    static const TestServer& Get();

    // A new connection to the server, not yet open, with the given current database.
    std::unique_ptr<TMyConnection> NewConnection(const std::string& database = "") const;
    // A fresh database named after the running test, so tests can run in parallel processes.
    std::string TestDatabase() const;
    // Drops and creates a database; returns its name.
    std::string FreshDatabase(const std::string& name) const;
    // Runs SQL text through the stock mariadb client (optionally in a database); returns stdout.
    // Fails the test when the client exits with an error.
    std::string Client(const std::string& sql, const std::string& database = "",
                       const std::string& extraArgs = "") const;
    // The arguments that point a stock client (mariadb, mariadb-dump) at this server.
    std::string ClientArgs() const;
};

// The text in single quotes for a POSIX shell.
std::string ShellQuoted(const std::string& text);

// Runs a shell command; returns its standard output and sets exitCode.
std::string RunCommand(const std::string& command, int& exitCode);

// A unique path under the build tree for scratch files of one test.
std::string ScratchPath(const std::string& name);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace kesto::test
