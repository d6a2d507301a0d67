/*
 * Finds the shared test server once, from environment variables that override the env file in
 * KESTO_TEST_SERVER_DIR, and hands it out through Get, which throws when no port is known. The
 * TestServer members open connections or run the stock mariadb client through the shell. Client
 * writes the SQL to a scratch file, redirects it into the client and removes the file again.
 * RunCommand, ShellQuoted and ScratchPath are the shell and file helpers the other test support
 * code shares.
 */
#include "tests/support/TestServer.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace kesto::test {
namespace {

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // Splits at the first '=', so a value may itself contain '='. A repeated key keeps its
        // last value, and an unreadable file gives an empty map.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string Setting(const std::map<std::string, std::string>& file, const char* name) {
    // A set environment variable wins even when empty; the file is then not consulted.
    if (const char* value = std::getenv(name)) return value;
    auto it = file.find(name);
    return it == file.end() ? std::string() : it->second;
}

TestServer Load() {
    std::map<std::string, std::string> file;
    if (const char* dir = std::getenv("KESTO_TEST_SERVER_DIR")) file = ReadEnvFile(std::string(dir) + "/env");
    TestServer server;
    server.host = Setting(file, "KESTO_TEST_HOST");
    std::string port = Setting(file, "KESTO_TEST_PORT");
    // An unset port leaves 0, which Get reports as no server; a non-numeric port makes stoi throw.
    server.port = port.empty() ? 0 : std::stoi(port);
    server.user = Setting(file, "KESTO_TEST_USER");
    server.password = Setting(file, "KESTO_TEST_PASSWORD");
    server.socket = Setting(file, "KESTO_TEST_SOCKET");
    server.sslCa = Setting(file, "KESTO_TEST_SSL_CA");
    server.otherCa = Setting(file, "KESTO_TEST_OTHER_CA");
    return server;
}

} // namespace

const TestServer& TestServer::Get() {
    // Loaded once, on the first call; the port check runs on every call, so each caller sees the
    // error.
    static const TestServer server = Load();
    if (server.port == 0) {
        // Never skip: a test that needs the server must fail when it is not there.
        throw std::runtime_error(
            "no test server: run the tests through ctest (fixture mariadb) "
            "or set KESTO_TEST_HOST, KESTO_TEST_PORT, KESTO_TEST_USER, KESTO_TEST_PASSWORD");
    }
    return server;
}

std::unique_ptr<TMyConnection> TestServer::NewConnection(const std::string& database) const {
    auto connection = std::make_unique<TMyConnection>();
    connection->SetServer(host);
    connection->SetPort(port);
    connection->SetUsername(user);
    connection->SetPassword(password);
    connection->SetDatabase(database);
    return connection;
}

std::string TestServer::FreshDatabase(const std::string& name) const {
    // Dropping first discards whatever an earlier run left under the same name.
    Client("DROP DATABASE IF EXISTS `" + name + "`; CREATE DATABASE `" + name + "`;");
    return name;
}

std::string TestServer::TestDatabase() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "kesto_test";
    // Every byte that is not a letter or digit becomes _ and the name is cut to 64 characters,
    // MariaDB's identifier limit: suite Backup with test All/1 gives Backup_All_1. Outside a test,
    // the name is kesto_test.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return FreshDatabase(name.substr(0, 64));
}

std::string TestServer::ClientArgs() const {
    // The password is attached directly to -p, since the client reads a separate word as a
    // database name.
    return "--no-defaults --protocol=tcp -h " + host + " -P " + std::to_string(port) + " -u " +
           ShellQuoted(user) + " -p" + ShellQuoted(password);
}

std::string TestServer::Client(const std::string& sql, const std::string& database,
                               const std::string& extraArgs) const {
    // The SQL goes through a file and input redirection, so none of its bytes need shell quoting.
    std::string path = ScratchPath("client.sql");
    WriteFileBytes(path, sql);
    int code = 0;
    std::string command = "mariadb " + ClientArgs() + " --batch --skip-column-names " + extraArgs + " " +
                          (database.empty() ? "" : ShellQuoted(database)) + " < " + ShellQuoted(path) +
                          " 2>&1";
    std::string out = RunCommand(command, code);
    // The file is removed before the exit code is checked, so it is gone on failure too.
    std::filesystem::remove(path);
    if (code != 0) throw std::runtime_error("mariadb client failed (" + std::to_string(code) + "): " + out);
    return out;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // A quote closes the quoted text, adds an escaped quote and reopens it: it's gives
        // 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string RunCommand(const std::string& command, int& exitCode) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::array<char, 65536> buffer{};
    size_t n;
    // Reads until end of file in 64 KiB pieces, so output of any size is kept whole.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // An exit by signal has no exit status and is reported as 128.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return output;
}

std::string ScratchPath(const std::string& name) {
    static int counter = 0;
    const char* base = std::getenv("KESTO_BINARY_DIR");
    // KESTO_BINARY_DIR, when set, replaces the compiled-in build directory.
    std::filesystem::path dir = std::filesystem::path(base ? base : KESTO_BUILD_DIR) / "test-scratch";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    // Parameterized test names contain '/', which would otherwise create subfolders.
    for (char& c : prefix)
        if (c == '/') c = '_';
    // The process id and a counter make each path unique: the second call in test Suite.Case of
    // process 42 gives Suite.Case.42.1.name.
    return (dir / (prefix + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." + name))
        .string();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // trunc replaces any earlier content, and binary mode writes the bytes unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kesto::test
