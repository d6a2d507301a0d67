#pragma once
// Reads a stream that may be compressed and hands out its plain bytes as they stream: gzip and
// zstd input is recognised by its first bytes (concatenated members and frames included); any
// other input passes as it is. Only forward reading is possible.

#include "platform/Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kesto {

class TDecompressingStream final : public TStream {
  public:
    enum class Format { Plain, Gzip, Zstd };

    // Reads the source from its current position; the source is not owned.
    explicit TDecompressingStream(TStream& source);
    ~TDecompressingStream() override;
    TDecompressingStream(const TDecompressingStream&) = delete;
    TDecompressingStream& operator=(const TDecompressingStream&) = delete;

    // Raises StreamReadError for damaged or truncated compressed input.
    int64_t Read(void* buffer, int64_t count) override;
    // Raises StreamWriteError: the stream only reads.
    void Write(const void* buffer, int64_t count) override;
    using TStream::Write;
    // Plain bytes handed out so far.
    int64_t Position() const override { return position_; }
    // Only the current position is allowed (a forward-only stream cannot move).
    void SetPosition(int64_t position) override;
    // The plain size where it is known (plain input); -1 otherwise.
    int64_t Size() const override;

    Format Detected();
    // Bytes of the source consumed so far and the source's size: the share of the work done.
    int64_t SourcePosition() const { return sourceConsumed_; }
    int64_t SourceSize() const { return source_.Size(); }

  private:
    struct Decoder;

    bool FillInput();
    void Detect();
    int64_t ReadPlain(char* out, int64_t count);

    TStream& source_;
    std::vector<char> input_;
    size_t inputBegin_ = 0;
    size_t inputEnd_ = 0;
    bool sourceEnded_ = false;
    bool detected_ = false;
    Format format_ = Format::Plain;
    std::unique_ptr<Decoder> decoder_;
    int64_t position_ = 0;
    int64_t sourceStart_ = 0;
    int64_t sourceConsumed_ = 0;
};

} // namespace kesto
