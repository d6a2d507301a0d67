/*
 * TFileStream wraps a POSIX file descriptor. Writes collect in a 256 KiB pending buffer that Flush
 * hands to WriteThrough. Read, SetPosition, Sync and the destructor all flush first, so the file
 * and filePosition_ agree before the descriptor is used. TMemoryStream keeps its bytes in a
 * vector, with one position for both reading and writing. ReadBuffer on the base class reads until
 * the count is met or raises.
 */
#include "platform/Stream.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesto {
namespace {

constexpr size_t kWriteBufferSize = 256 * 1024;

std::string SystemReason(int error) {
    return std::strerror(error);
}

} // namespace

// Raises when the stream yields nothing before count bytes are in, so a short stream is an error
// rather than a partial read.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        int64_t got = Read(out + done, count - done);
        if (got <= 0) throw StreamReadError("Stream read error");
        done += got;
    }
}

TFileStream::TFileStream(const std::string& fileName, FileMode mode)
    : fileName_(fileName), reportedName_(fileName) {
    if (mode == FileMode::Create || mode == FileMode::CreateNew) {
        const int replace = mode == FileMode::Create ? O_TRUNC : O_EXCL;
        // Create truncates an existing file, while CreateNew fails with EEXIST when one exists; a
        // new file gets owner-only read and write.
        fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | replace | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd_ < 0) throw FileCreateError(fileName, SystemReason(errno));
        // An existing file keeps its mode through O_TRUNC; a dump holds every row, so narrow it.
        // A device or a pipe (/dev/null, a FIFO) is only written through, never narrowed.
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd_, S_IRUSR | S_IWUSR);
        pending_.reserve(kWriteBufferSize);
    } else {
        fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw FileOpenError(fileName, SystemReason(errno));
        struct stat info {};
        // Opening a folder for reading can succeed, so it is rejected here; the descriptor is
        // closed first because a constructor that raises never runs its destructor.
        if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd_);
            throw FileOpenError(fileName, SystemReason(EISDIR));
        }
    }
}

TFileStream::~TFileStream() {
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report; callers that care call Flush first.
    }
    ::close(fd_);
}

void TFileStream::WriteThrough(const char* data, int64_t count) {
    // write may take fewer bytes than asked, so this loops and retries on EINTR; filePosition_
    // grows with each piece written.
    while (count > 0) {
        ssize_t written = ::write(fd_, data, static_cast<size_t>(count));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw StreamWriteError("Stream write error: " + reportedName_ + ": " + SystemReason(errno));
        }
        data += written;
        count -= written;
        filePosition_ += written;
    }
}

void TFileStream::Flush() {
    if (pending_.empty()) return;
    std::vector<char> bytes;
    // The buffer is swapped out before writing, so when WriteThrough raises, the pending bytes are
    // already gone and a later Flush will not write them again.
    bytes.swap(pending_);
    pending_.reserve(kWriteBufferSize);
    WriteThrough(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TFileStream::Sync() {
    Flush();
    if (::fsync(fd_) != 0)
        throw StreamWriteError("Stream write error: " + reportedName_ + ": " + SystemReason(errno));
}

void TFileStream::Write(const void* buffer, int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    // With 200 KiB pending, a 100 KiB write flushes first and is then buffered; a write of 256 KiB
    // or more goes straight to the file after the flush, so the bytes stay in order.
    if (pending_.size() + static_cast<size_t>(count) > kWriteBufferSize) {
        Flush();
        if (static_cast<size_t>(count) >= kWriteBufferSize) {
            WriteThrough(bytes, count);
            return;
        }
    }
    pending_.insert(pending_.end(), bytes, bytes + count);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    Flush();
    for (;;) {
        // A result of 0 at the end of the file is passed back to the caller unchanged.
        ssize_t got = ::read(fd_, buffer, static_cast<size_t>(count));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw StreamReadError("Stream read error: " + reportedName_ + ": " + SystemReason(errno));
        filePosition_ += got;
        return got;
    }
}

int64_t TFileStream::Position() const {
    // Pending bytes count as written, so the position moves with every Write even before anything
    // reaches the file.
    return filePosition_ + static_cast<int64_t>(pending_.size());
}

void TFileStream::SetPosition(int64_t position) {
    Flush();
    off_t at = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
    if (at < 0) throw StreamReadError("Stream seek error: " + reportedName_ + ": " + SystemReason(errno));
    filePosition_ = at;
}

int64_t TFileStream::Size() const {
    struct stat info {};
    // 0 when fstat fails; otherwise the larger of the file's size and the position, so bytes still
    // pending count toward the size.
    if (::fstat(fd_, &info) != 0) return 0;
    return std::max<int64_t>(info.st_size, Position());
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // A position beyond the data gives zero bytes, not a negative count.
    int64_t available = std::max<int64_t>(0, Size() - position_);
    int64_t n = std::min(count, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, int64_t count) {
    auto end = static_cast<size_t>(position_ + count);
    // Writing past the end grows the vector, and resize fills any gap before the position with
    // zeros.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
}

} // namespace kesto
