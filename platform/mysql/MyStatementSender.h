#pragma once
// Sends one statement at a time and reads its results later, so that the client can prepare the
// next statement while the server executes this one. A text may hold several statements (the
// session's multi-statements setting permitting): all of their results are read, and the first
// failure is raised.

#include <cstdint>
#include <string_view>

namespace kesto {

class TMyConnection;

class TMyStatementSender {
  public:
    explicit TMyStatementSender(TMyConnection& connection) : connection_(connection) {}

    // Raises DatabaseError when the statement cannot be sent. The previous statement's results
    // must have been read.
    void Send(std::string_view sql);
    // Waits for the results of the statement sent and reads them all; raises DatabaseError
    // with the server's message when one of its statements failed. The server runs none of
    // the statements after a failing one; succeeded (when given) receives how many of the
    // text's statements succeeded before the failure, or all of them.
    void Finish(int64_t* succeeded = nullptr);
    bool Pending() const { return pending_; }
    // Reads whatever results are still due and drops their errors: for clean-up after a failure.
    void Drain() noexcept;

    // Turns the session's multi-statements setting on or off.
    void SetMultiStatements(bool on);

  private:
    TMyConnection& connection_;
    bool pending_ = false;
};

} // namespace kesto
