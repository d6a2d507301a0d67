#pragma once
// Progress of a long operation on one line of a terminal: "[3/12] orders 45%". The line is
// redrawn only when what it shows changes, so a dump that reports every row costs a
// comparison per row, not a write per row. Used only when the target is a terminal:
// redirected to a file or a pipe, progress text would corrupt logs that cron mails.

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

    // objectNum is 0-based, as the dump component counts; shown 1-based.
    void ShowObject(int objectNum, int objectCount, std::string_view objectName, int percent);
    void ShowPercent(int percent);
    void Erase();

  private:
    void Draw(const std::string& text);
    size_t Columns() const;

    int fd_;
    int objectNum_ = -1;
    int objectCount_ = -1;
    int percent_ = -1;
    std::string objectName_;
    bool drawn_ = false;
};

} // namespace kesto::cli
