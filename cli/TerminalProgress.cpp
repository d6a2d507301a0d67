#include "cli/TerminalProgress.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kesto::cli {
namespace {

constexpr std::string_view kEraseLine = "\r\x1b[K";
constexpr size_t kDefaultColumns = 80;

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return; // progress is a courtesy: a terminal that went away stops nothing
        text.remove_prefix(static_cast<size_t>(done));
    }
}

} // namespace

TTerminalProgress::TTerminalProgress(int fd) : fd_(fd) {}

TTerminalProgress::~TTerminalProgress() {
    Erase();
}

bool TTerminalProgress::IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

void TTerminalProgress::ShowObject(int objectNum, int objectCount, std::string_view objectName, int percent) {
    if (objectNum == objectNum_ && objectCount == objectCount_ && percent == percent_ &&
        objectName == objectName_)
        return;
    objectNum_ = objectNum;
    objectCount_ = objectCount;
    percent_ = percent;
    objectName_.assign(objectName);
    Draw("[" + std::to_string(objectNum + 1) + "/" + std::to_string(objectCount) + "] " + objectName_ + " " +
         std::to_string(percent) + "%");
}

void TTerminalProgress::ShowPercent(int percent) {
    if (percent == percent_) return;
    percent_ = percent;
    Draw(std::to_string(percent) + "%");
}

void TTerminalProgress::Erase() {
    if (!drawn_) return;
    WriteAll(fd_, kEraseLine);
    drawn_ = false;
}

void TTerminalProgress::Draw(const std::string& text) {
    // A line longer than the terminal wraps, and "\r" would then rewrite only its last part.
    std::string line(kEraseLine);
    line.append(text, 0, Columns() - 1);
    WriteAll(fd_, line);
    drawn_ = true;
}

size_t TTerminalProgress::Columns() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return kDefaultColumns;
}

} // namespace kesto::cli
