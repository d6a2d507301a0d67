#pragma once
// A write-only stream that compresses what is written to it (gzip through zlib, zstd through
// libzstd) and hands the compressed bytes to another stream as it goes: memory stays the same
// whatever the amount of text. Blocks are compressed and written on a thread of their own while
// the writer fills the next one, so that compressing overlaps with fetching and formatting rows.
// Finish writes the end of the compressed data; a stream that was not finished is not a
// complete file.

#include "platform/Stream.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kesto {

enum class TCompression { None, Gzip, Zstd };

// "gzip", "zstd" or "none"; nothing for another word.
std::optional<TCompression> CompressionByName(const std::string& name);
// The compression a file name asks for by its ending: ".gz" gzip, ".zst" zstd, else none.
TCompression CompressionForFileName(const std::string& fileName);

class TCompressingStream final : public TStream {
  public:
    // target must outlive this stream and is written only by the stream's thread until Finish
    // returns. compression must not be None.
    TCompressingStream(TStream& target, TCompression compression);
    ~TCompressingStream() override;
    TCompressingStream(const TCompressingStream&) = delete;
    TCompressingStream& operator=(const TCompressingStream&) = delete;

    // Raises StreamReadError: the stream is only written.
    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    using TStream::Write;
    // The number of uncompressed bytes written so far.
    int64_t Position() const override { return written_; }
    // Raises AssertionFailure: compressed output cannot be repositioned.
    void SetPosition(int64_t position) override;
    int64_t Size() const override { return written_; }

    // Compresses what is pending and writes the end of the compressed data to the target.
    // Raises StreamWriteError when the compressor fails; nothing may be written afterwards.
    void Finish();

    class TEncoder;

  private:
    // Waits until the thread is free, then gives it the pending block; rethrows its failure.
    void HandOver(bool last);
    void WaitUntilFree(std::unique_lock<std::mutex>& lock);
    void CompressBlocks();

    TStream& target_;
    std::unique_ptr<TEncoder> encoder_;
    std::vector<char> pending_; // uncompressed bytes gathered into a block by the writer
    std::vector<char> handed_;  // the block the thread compresses
    std::vector<char> output_;  // compressed bytes on their way to the target
    int64_t written_ = 0;
    bool finished_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;       // the thread owns handed_
    bool handedLast_ = false; // handed_ ends the data
    bool abandoned_ = false;  // destroyed without Finish
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace kesto
