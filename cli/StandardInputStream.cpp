/*
 * Reads standard input with plain read calls and counts the bytes read as the position;
 * SetPosition accepts only the current position, and Write always raises.
 */
#include "cli/StandardInputStream.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kesto::cli {

int64_t TStandardInputStream::Read(void* buffer, int64_t count) {
    for (;;) {
        // A read interrupted by a signal is retried; a result of 0 means end of input and is
        // returned as is.
        const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
        if (n >= 0) {
            read_ += n;
            return n;
        }
        if (errno != EINTR)
            throw StreamReadError(std::string("Cannot read standard input: ") + std::strerror(errno));
    }
}

void TStandardInputStream::Write(const void*, int64_t) {
    throw StreamWriteError("Standard input cannot be written");
}

void TStandardInputStream::SetPosition(int64_t position) {
    if (position != read_) throw StreamReadError("Standard input cannot be repositioned");
}

} // namespace kesto::cli
