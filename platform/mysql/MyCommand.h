#pragma once
// Executes one statement on a connection. The statement's bytes reach the server unchanged:
// the command knows no parameter markers. Whatever the statement returns is discarded.

#include <string>

namespace kesto {

class TMyConnection;

class TMyCommand {
  public:
    explicit TMyCommand(TMyConnection* connection = nullptr) : connection_(connection) {}

    TMyConnection* Connection() const { return connection_; }
    void SetConnection(TMyConnection* connection) { connection_ = connection; }

    std::string SQL;
    // Statement tracing: every statement is written to standard error before it runs.
    bool Debug = false;

    // Raises DatabaseError with the server's message; "Connection is not defined" without one.
    void Execute();

  private:
    TMyConnection* connection_;
};

} // namespace kesto
