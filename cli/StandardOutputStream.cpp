/*
 * Gathers writes to a file descriptor in a 256 KiB vector and passes them on in large write calls.
 * Flush empties the buffer, WriteThrough loops until every byte is taken, and the destructor
 * flushes whatever is left but drops any error.
 */
#include "cli/StandardOutputStream.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kesto::cli {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

} // namespace

TStandardOutputStream::TStandardOutputStream(int fd) : fd_(fd) {
    pending_.reserve(kBufferSize);
}

TStandardOutputStream::~TStandardOutputStream() {
    try {
        Flush();
    } catch (...) {
        // The caller flushes explicitly when it can still report; here the error has no reader.
    }
}

int64_t TStandardOutputStream::Read(void*, int64_t) {
    throw StreamReadError("Standard output cannot be read");
}

void TStandardOutputStream::SetPosition(int64_t) {
    FailAssertion("Standard output cannot be repositioned");
}

void TStandardOutputStream::Write(const void* buffer, int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    const auto size = static_cast<size_t>(count);
    // When the new bytes would overflow the buffer, the buffer goes out first, and a piece of at
    // least the buffer size then skips the buffer. Example: 200 KiB pending plus 100 KiB flushes
    // the 200 KiB, then buffers the 100 KiB.
    if (pending_.size() + size > kBufferSize) {
        Flush();
        if (size >= kBufferSize) {
            WriteThrough(bytes, count);
            written_ += count;
            return;
        }
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
    written_ += count;
}

void TStandardOutputStream::Flush() {
    if (pending_.empty()) return;
    // Emptied first: after a failed write the same bytes must not be tried again by the destructor.
    std::vector<char> bytes;
    bytes.swap(pending_);
    pending_.reserve(kBufferSize);
    WriteThrough(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TStandardOutputStream::WriteThrough(const char* bytes, int64_t count) {
    while (count > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was done.
        ssize_t done = ::write(fd_, bytes, static_cast<size_t>(count));
        if (done < 0) {
            if (errno == EINTR) continue;
            throw StreamWriteError(std::string("Cannot write to standard output: ") + std::strerror(errno));
        }
        bytes += done;
        count -= done;
    }
}

} // namespace kesto::cli
