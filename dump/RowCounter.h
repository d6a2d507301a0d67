#pragma once
// A table's row count, read on a second session while the dump's own session reads the rows.
// The count only measures the dump's progress, and on a large table it costs the server a scan
// of its own: in series with the rows it made a dump a fifth slower than the server can send.
//
// The second session is opened like the dump's on first use and kept for the length of one dump.
// When it cannot be opened (a limit on connections, say), Start says so and the caller counts on
// its own session. A count that fails leaves the progress to the rows actually read; the rows
// themselves never depend on it.
//
// The dump waits for the count at the end of each table, so the count must never wait long for
// a lock. It could: inside a consistent snapshot the dump's session holds the table's metadata
// lock to the end, an ALTER TABLE from elsewhere waits for it, and the count would queue behind
// the ALTER, a deadlock the server cannot see. The count's session therefore gives up on locks
// after kLockWaitSeconds, and a count still running when the counter goes (a dump that failed)
// is killed rather than waited for.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kesto {

class TMyConnection;

class TRowCounter {
  public:
    static constexpr int kLockWaitSeconds = 2;

    explicit TRowCounter(const TMyConnection& like) : like_(like) {}
    ~TRowCounter();
    TRowCounter(const TRowCounter&) = delete;
    TRowCounter& operator=(const TRowCounter&) = delete;

    // Starts the count (a statement whose first value is the count) in the database given;
    // false when there is no second session to run it.
    bool Start(const std::string& database, const std::string& sql);
    // True once the count started last has come in or failed.
    bool Ready() const { return ready_.load(std::memory_order_acquire); }
    // Waits for the count started last; nothing when it failed.
    std::optional<int64_t> Wait();

  private:
    void Count(const std::string& database, const std::string& sql);
    void Join();
    // Stops the count in progress from another session, as far as the server lets it.
    void KillCount() noexcept;

    const TMyConnection& like_;
    std::unique_ptr<TMyConnection> session_;
    std::string sessionId_; // the server's id of the session, for KILL QUERY
    bool unavailable_ = false;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::optional<int64_t> count_;
};

// The progress of a table's rows, in percent of its count. When the count comes in later, the
// rows begun before it are reported once it is there, in order and as they would have been: the
// reports are late, never different.
class TRowProgress {
  public:
    using Report = std::function<void(int percent)>;
    // The count is known.
    TRowProgress(Report report, int64_t count) : report_(std::move(report)), count_(count), known_(true) {}
    // The count comes from the counter.
    TRowProgress(Report report, TRowCounter& counter) : report_(std::move(report)), counter_(&counter) {}
    // Nobody watches: nothing is reported.
    TRowProgress() = default;

    // Row n (from 1) begins.
    void Row(int64_t n);
    // Every row has begun: waits for the count, if need be, and reports those still pending.
    void Finish();

  private:
    void Settle(std::optional<int64_t> count);
    void ReportUpTo(int64_t n);

    Report report_;
    TRowCounter* counter_ = nullptr;
    int64_t count_ = 0;
    bool known_ = false;
    int64_t reported_ = 0; // rows reported so far
    int64_t begun_ = 0;    // rows begun so far
};

} // namespace kesto
