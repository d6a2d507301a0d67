#pragma once
// Standard output as a write-only stream, so that a dump can go down a pipe (kesto dump | gzip).
// Lines arrive one by one; they are gathered into large writes because a write system call
// per line would cost more than formatting the rows.

#include "platform/Stream.h"

#include <vector>

namespace kesto::cli {

class TStandardOutputStream final : public TStream {
  public:
    explicit TStandardOutputStream(int fd = 1);
    // Writes what is still buffered; a failure here can no longer be reported.
    ~TStandardOutputStream() override;
    TStandardOutputStream(const TStandardOutputStream&) = delete;
    TStandardOutputStream& operator=(const TStandardOutputStream&) = delete;

    // Raises StreamReadError: standard output is never read back.
    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    using TStream::Write;
    // The number of bytes written so far; a pipe has no other position.
    int64_t Position() const override { return written_; }
    // Raises AssertionFailure: a pipe cannot be repositioned.
    void SetPosition(int64_t position) override;
    int64_t Size() const override { return written_; }

    // Hands the buffered bytes to the system; raises StreamWriteError on failure.
    void Flush();

  private:
    void WriteThrough(const char* bytes, int64_t count);

    int fd_;
    int64_t written_ = 0;
    std::vector<char> pending_;
};

} // namespace kesto::cli
