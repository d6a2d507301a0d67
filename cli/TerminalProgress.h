#pragma once
// Progress of a long operation on one line of a terminal: "[3/12] orders 45%  12.5 MB/s  0:07 left"
// (the rate of the bytes written or read so far, the time left of the object or of the whole
// at the pace it has gone so far). The line is
// redrawn only when what it shows changes, so a dump that reports every row costs a
// comparison per row, not a write per row. Used only when the target is a terminal:
// redirected to a file or a pipe, progress text would corrupt logs that cron mails.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto::cli {

class TTerminalProgress {
  public:
    explicit TTerminalProgress(int fd = 2);
    // Erases the line, so that a message written afterwards starts at the left margin.
    ~TTerminalProgress();
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    static bool IsTerminal(int fd);

    // objectNum is 0-based, as the dump component counts; shown 1-based. bytesDone (negative:
    // unknown) gives the rate; the time left is the current object's.
    void ShowObject(int objectNum, int objectCount, std::string_view objectName, int percent,
                    int64_t bytesDone = -1);
    // The percent of the whole; the time left is the whole's.
    void ShowPercent(int percent, int64_t bytesDone = -1);
    void Erase();

  private:
    using TClock = std::chrono::steady_clock;

    void Draw(const std::string& text);
    std::string Pace(TClock::time_point since, int percent, int64_t bytesDone) const;
    size_t Columns() const;

    int fd_;
    int objectNum_ = -1;
    int objectCount_ = -1;
    int percent_ = -1;
    std::string objectName_;
    bool drawn_ = false;
    TClock::time_point started_ = TClock::now();
    TClock::time_point objectStarted_ = started_;
};

// "12.5 MB/s" for bytes in seconds (empty when either is not yet known).
std::string RateText(int64_t bytes, double seconds);
// "1:05 left" (or "2:01:05 left") at the pace of percent done in seconds; empty before 1%.
std::string TimeLeftText(double seconds, int percent);

} // namespace kesto::cli
