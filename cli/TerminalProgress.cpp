/*
 * Draws a one-line progress display on a terminal. ShowObject and ShowPercent skip the redraw when
 * nothing they show has changed, and add a pace made of a rate over the whole run and an estimate
 * of the time left. Draw erases the line and writes the new text, cut to the terminal width; Erase
 * clears the line only when something was drawn.
 */
#include "cli/TerminalProgress.h"

#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kesto::cli {
namespace {

// A carriage return, then the ANSI sequence that erases to the end of the line.
constexpr std::string_view kEraseLine = "\r\x1b[K";
constexpr size_t kDefaultColumns = 80;
constexpr double kSettleSeconds = 0.25;

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return; // progress is a courtesy: a terminal that went away stops nothing
        text.remove_prefix(static_cast<size_t>(done));
    }
}

} // namespace

std::string RateText(int64_t bytes, double seconds) {
    // Negative bytes mean unknown, and zero seconds would divide by zero; 25,000,000 bytes in 2 s
    // gives "12.5 MB/s".
    if (bytes < 0 || seconds <= 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB/s", static_cast<double>(bytes) / 1e6 / seconds);
    return text;
}

std::string TimeLeftText(double seconds, int percent) {
    if (percent < 1 || percent >= 100 || seconds < 0) return {};
    // The elapsed time is scaled by the share not yet done and rounded: 60 s at 25% gives 60 × 75
    // / 25 = 180 s, shown as "3:00 left".
    const auto left = static_cast<long long>(seconds * (100 - percent) / percent + 0.5);
    char text[48];
    if (left >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", left / 3600, left / 60 % 60, left % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld left", left / 60, left % 60);
    return text;
}

TTerminalProgress::TTerminalProgress(int fd) : fd_(fd) {}

TTerminalProgress::~TTerminalProgress() {
    Erase();
}

bool TTerminalProgress::IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

void TTerminalProgress::ShowObject(int objectNum, int objectCount, std::string_view objectName, int percent,
                                   int64_t bytesDone) {
    if (objectNum == objectNum_ && objectCount == objectCount_ && percent == percent_ &&
        objectName == objectName_)
        return;
    // The object clock restarts only for a new object, so the object's time left is measured from
    // when that object began.
    if (objectNum != objectNum_ || objectName != objectName_) objectStarted_ = TClock::now();
    objectNum_ = objectNum;
    objectCount_ = objectCount;
    percent_ = percent;
    objectName_.assign(objectName);
    Draw("[" + std::to_string(objectNum + 1) + "/" + std::to_string(objectCount) + "] " + objectName_ + " " +
         std::to_string(percent) + "%" + Pace(objectStarted_, percent, bytesDone));
}

void TTerminalProgress::ShowPercent(int percent, int64_t bytesDone) {
    if (percent == percent_) return;
    percent_ = percent;
    Draw(std::to_string(percent) + "%" + Pace(started_, percent, bytesDone));
}

std::string TTerminalProgress::Pace(TClock::time_point since, int percent, int64_t bytesDone) const {
    const auto now = TClock::now();
    // A rate over the first moments says more about start-up than about the pace.
    const double running = std::chrono::duration<double>(now - started_).count();
    std::string pace;
    for (const std::string& part :
         {RateText(bytesDone, running < kSettleSeconds ? 0 : running),
          TimeLeftText(std::chrono::duration<double>(now - since).count(), percent)})
        if (!part.empty()) pace += "  " + part;
    return pace;
}

void TTerminalProgress::Erase() {
    if (!drawn_) return;
    WriteAll(fd_, kEraseLine);
    drawn_ = false;
}

void TTerminalProgress::Draw(const std::string& text) {
    // A line longer than the terminal wraps, and "\r" would then rewrite only its last part.
    std::string line(kEraseLine);
    // At most Columns() - 1 characters are kept, leaving the last column free; a count past the
    // end of the text takes only what there is.
    line.append(text, 0, Columns() - 1);
    WriteAll(fd_, line);
    drawn_ = true;
}

size_t TTerminalProgress::Columns() const {
    winsize size{};
    // A width of 0 or 1 from the ioctl counts as unknown and falls back to 80.
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return kDefaultColumns;
}

} // namespace kesto::cli
