/*
 * Reads a password on the controlling terminal. TTerminal opens /dev/tty and TEchoOff switches
 * echo off on it while it lives; then the prompt is written and one line is read byte by byte.
 * Both guards undo their work in reverse order, whether the function returns or throws.
 */
#include "cli/PasswordPrompt.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kesto::cli {
namespace {

// The terminal's settings are put back however the read ends.
class TEchoOff {
  public:
    explicit TEchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor moves on after Enter while the password
        // stays hidden.
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    ~TEchoOff() {
        // TCSAFLUSH also discards typed input not yet read before the old settings come back.
        if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

class TTerminal {
  public:
    TTerminal() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0)
            throw Error(std::string("Cannot ask for the password: no terminal (") + std::strerror(errno) +
                        ")");
    }
    ~TTerminal() { ::close(fd_); }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input, or an error other than EINTR, ends the line with what was read so far; a
        // carriage return is dropped, so CRLF input gives the same password.
        if (n <= 0 || c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

} // namespace

std::string ReadPasswordFromTerminal(const std::string& prompt) {
    TTerminal terminal;
    // Echo goes off before the prompt shows, so that nothing typed after it can appear.
    TEchoOff echoOff(terminal.Fd());
    (void)!::write(terminal.Fd(), prompt.data(), prompt.size());
    return ReadLine(terminal.Fd());
}

} // namespace kesto::cli
