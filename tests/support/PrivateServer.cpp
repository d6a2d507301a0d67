/*
 * Runs one MariaDB server per PrivateServer object through scripts/mariadb-server.sh, in a folder
 * under the build tree named after the process and a counter. Start calls the script with start,
 * then reads host, port, user and password from the env file the script leaves in that folder.
 * Stop calls the script with stop only while the server is marked running. The destructor stops
 * the server and deletes its folder.
 */
#include "tests/support/PrivateServer.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace kesto::test {
namespace {

std::string ServerScript(const std::string& action, const std::string& folder) {
    // stderr is merged into the output, so the error for a failed start carries the script's
    // messages.
    return std::string(KESTO_SOURCE_DIR) + "/scripts/mariadb-server.sh " + action + " " +
           ShellQuoted(folder) + " 2>&1";
}

// Returns the value of the first line of the form name=value, or empty when the file or the line
// is missing.
std::string EnvValue(const std::string& envFile, const std::string& name) {
    std::ifstream in(envFile);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    return {};
}

// A short path: the server's socket lives in the folder, and socket paths are short.
std::string NewServerFolder() {
    // The process id and a per-process counter keep folders apart across test processes and across
    // servers within one process.
    static int counter = 0;
    return std::string(KESTO_BUILD_DIR) + "/private-server-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

} // namespace

PrivateServer::PrivateServer() : folder_(NewServerFolder()) {
    Start();
}

PrivateServer::~PrivateServer() {
    // Errors are swallowed, since a destructor that throws would end the program.
    try {
        Stop();
        std::filesystem::remove_all(folder_); // its redo log alone is 256 MB
    } catch (...) {
    }
}

void PrivateServer::Start() {
    int code = 0;
    const std::string out = RunCommand(ServerScript("start", folder_), code);
    if (code != 0) throw std::runtime_error("private server did not start: " + out);
    running_ = true;
    const std::string env = folder_ + "/env";
    server_.host = EnvValue(env, "KESTO_TEST_HOST");
    server_.port = std::stoi(EnvValue(env, "KESTO_TEST_PORT"));
    server_.user = EnvValue(env, "KESTO_TEST_USER");
    server_.password = EnvValue(env, "KESTO_TEST_PASSWORD");
}

void PrivateServer::Stop() {
    if (!running_) return;
    int code = 0;
    RunCommand(ServerScript("stop", folder_), code);
    running_ = false;
}

} // namespace kesto::test
