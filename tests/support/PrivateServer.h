#pragma once
// A MariaDB server of one test's own, for what the shared server must never see: a restart,
// changed GLOBAL variables. Started under the build tree by scripts/mariadb-server.sh (a
// restart keeps its port); stopped when the object goes.

#include "tests/support/TestServer.h"

#include <string>

namespace kesto::test {

class PrivateServer {
  public:
    // Starts a server in a new folder named after the running test; fails the test on error.
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    void Start();
    void Stop();
    // Its address, user and password, in the shape of the shared server's.
    const TestServer& Server() const { return server_; }

  private:
    std::string folder_;
    TestServer server_;
    bool running_ = false;
};

} // namespace kesto::test
