#pragma once
// Standard input as a read-only stream, so that a restore can read a pipe
// (zcat shop.sql.gz | kesto restore -). It reads forward only and its size is unknown.

#include "platform/Stream.h"

namespace kesto::cli {

class TStandardInputStream final : public TStream {
  public:
    explicit TStandardInputStream(int fd = 0) : fd_(fd) {}

    // Raises StreamReadError with the system's reason.
    int64_t Read(void* buffer, int64_t count) override;
    // Raises StreamWriteError: standard input is never written.
    void Write(const void* buffer, int64_t count) override;
    using TStream::Write;
    // The number of bytes read so far.
    int64_t Position() const override { return read_; }
    // Only the current position is allowed: a pipe cannot be repositioned.
    void SetPosition(int64_t position) override;
    // Unknown: -1.
    int64_t Size() const override { return -1; }

  private:
    int fd_;
    int64_t read_ = 0;
};

} // namespace kesto::cli
