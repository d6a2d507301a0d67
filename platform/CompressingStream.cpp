/*
 * The writer gathers bytes into pending_ until it holds kBlockSize. HandOver then swaps pending_
 * with handed_ and marks the worker busy. The worker thread (CompressBlocks) compresses handed_
 * outside the lock, writes the result to the target and clears busy_. A failure on the worker is
 * stored and rethrown to the writer at its next handover or at Finish. The destructor only stops
 * the worker; it never writes the end of the data.
 */
#include "platform/CompressingStream.h"

#include "platform/Errors.h"

#include <cstring>
#include <zlib.h>
#include <zstd.h>

namespace kesto {
namespace {

// Compressors work best on blocks; a dump writes line by line.
constexpr size_t kBlockSize = 256 * 1024;
constexpr int kZstdLevel = 3;            // the zstd tool's default: fast, and much smaller than gzip -6
constexpr int kGzipWindowBits = 15 + 16; // the largest window, with a gzip header and trailer

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

// One compressor: takes a block of input (all of it) and appends what it produces to output.
class TCompressingStream::TEncoder {
  public:
    virtual ~TEncoder() = default;
    virtual void Compress(const char* input, size_t size, bool last, std::vector<char>& output) = 0;
};

namespace {

class TGzipEncoder final : public TCompressingStream::TEncoder {
  public:
    TGzipEncoder() {
        // 8 is zlib's default memory level.
        if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw StreamWriteError("Cannot start the gzip compressor");
    }
    ~TGzipEncoder() override { deflateEnd(&stream_); }
    TGzipEncoder(const TGzipEncoder&) = delete;
    TGzipEncoder& operator=(const TGzipEncoder&) = delete;

    void Compress(const char* input, size_t size, bool last, std::vector<char>& output) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
        stream_.avail_in = static_cast<uInt>(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        // Each round offers kBlockSize more bytes of output space and keeps only what deflate
        // filled.
        for (;;) {
            const size_t used = output.size();
            output.resize(used + kBlockSize);
            stream_.next_out = reinterpret_cast<Bytef*>(output.data() + used);
            stream_.avail_out = static_cast<uInt>(kBlockSize);
            const int result = deflate(&stream_, flush);
            output.resize(output.size() - stream_.avail_out);
            if (result == Z_STREAM_ERROR) throw StreamWriteError("The gzip compressor failed");
            // Without finishing, the loop stops once all input is taken and deflate left space
            // unused, so no output is still held back. Finishing stops only at Z_STREAM_END, after
            // the gzip trailer is out.
            if (last ? result == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0) return;
        }
    }

  private:
    z_stream stream_{};
};

class TZstdEncoder final : public TCompressingStream::TEncoder {
  public:
    TZstdEncoder() : context_(ZSTD_createCCtx()) {
        if (!context_ ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, kZstdLevel)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1)))
            throw StreamWriteError("Cannot start the zstd compressor");
    }
    ~TZstdEncoder() override { ZSTD_freeCCtx(context_); }
    TZstdEncoder(const TZstdEncoder&) = delete;
    TZstdEncoder& operator=(const TZstdEncoder&) = delete;

    void Compress(const char* input, size_t size, bool last, std::vector<char>& output) override {
        ZSTD_inBuffer in{input, size, 0};
        const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
        for (;;) {
            const size_t used = output.size();
            output.resize(used + kBlockSize);
            ZSTD_outBuffer out{output.data() + used, kBlockSize, 0};
            const size_t remaining = ZSTD_compressStream2(context_, &out, &in, mode);
            output.resize(used + out.pos);
            if (ZSTD_isError(remaining))
                throw StreamWriteError(std::string("The zstd compressor failed: ") +
                                       ZSTD_getErrorName(remaining));
            // ZSTD_e_continue is done once all input is consumed. ZSTD_e_end is done when the call
            // reports 0 bytes left to flush, meaning the frame is complete.
            if (last ? remaining == 0 : in.pos == in.size) return;
        }
    }

  private:
    ZSTD_CCtx* context_;
};

} // namespace

std::optional<TCompression> CompressionByName(const std::string& name) {
    if (name == "gzip") return TCompression::Gzip;
    if (name == "zstd") return TCompression::Zstd;
    if (name == "none") return TCompression::None;
    return std::nullopt;
}

TCompression CompressionForFileName(const std::string& fileName) {
    if (EndsWith(fileName, ".gz")) return TCompression::Gzip;
    if (EndsWith(fileName, ".zst")) return TCompression::Zstd;
    return TCompression::None;
}

TCompressingStream::TCompressingStream(TStream& target, TCompression compression) : target_(target) {
    if (compression == TCompression::Gzip)
        encoder_ = std::make_unique<TGzipEncoder>();
    else if (compression == TCompression::Zstd)
        encoder_ = std::make_unique<TZstdEncoder>();
    else
        FailAssertion("A compressing stream needs a compression");
    // Reserving here, and swapping rather than copying in HandOver, lets the block buffers keep
    // their capacity for the whole stream.
    pending_.reserve(kBlockSize);
    handed_.reserve(kBlockSize);
    output_.reserve(2 * kBlockSize);
    // Started last, so the encoder and buffers exist before the thread first runs.
    thread_ = std::thread([this] { CompressBlocks(); });
}

TCompressingStream::~TCompressingStream() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker's wait cannot miss it. A worker that is compressing a
        // block finishes it, then sees abandoned_ with busy_ false and returns.
        abandoned_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

int64_t TCompressingStream::Read(void*, int64_t) {
    throw StreamReadError("A compressing stream cannot be read");
}

void TCompressingStream::SetPosition(int64_t) {
    FailAssertion("A compressing stream cannot be repositioned");
}

void TCompressingStream::Write(const void* buffer, int64_t count) {
    if (finished_) FailAssertion("Write after the end of the compressed data");
    const char* bytes = static_cast<const char*>(buffer);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        // Takes only what fits in the block. With 262000 bytes pending and 300 written, 144 fill
        // the block of 262144 and are handed over, and the other 156 start the next one.
        const size_t part = std::min(left, kBlockSize - pending_.size());
        pending_.insert(pending_.end(), bytes, bytes + part);
        bytes += part;
        left -= part;
        if (pending_.size() == kBlockSize) HandOver(false);
    }
    written_ += count;
}

void TCompressingStream::Finish() {
    if (finished_) return;
    // Set before HandOver, so a failure rethrown there still forbids later writes.
    finished_ = true;
    // An empty pending block is still handed over, because the encoder must write the end of the
    // compressed data.
    HandOver(true);
    std::unique_lock lock(mutex_);
    WaitUntilFree(lock);
}

void TCompressingStream::WaitUntilFree(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
    if (failure_) std::rethrow_exception(failure_);
}

void TCompressingStream::HandOver(bool last) {
    {
        std::unique_lock lock(mutex_);
        WaitUntilFree(lock);
        // Safe without copying: WaitUntilFree has confirmed the worker no longer touches handed_.
        std::swap(pending_, handed_);
        handedLast_ = last;
        busy_ = true;
    }
    changed_.notify_all();
    pending_.clear();
}

void TCompressingStream::CompressBlocks() {
    for (;;) {
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return busy_ || abandoned_; });
            if (!busy_) return; // abandoned with nothing handed over
            last = handedLast_;
        }
        try {
            output_.clear();
            // handed_ is read without the lock: while busy_ is true the writer does not swap it.
            encoder_->Compress(handed_.data(), handed_.size(), last, output_);
            if (!output_.empty()) target_.Write(output_.data(), static_cast<int64_t>(output_.size()));
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            // A failed worker stops for good. The writer's next WaitUntilFree finds busy_ false
            // and rethrows failure_.
            last = true;
        }
        {
            std::lock_guard lock(mutex_);
            handed_.clear();
            busy_ = false;
        }
        changed_.notify_all();
        if (last) return;
    }
}

} // namespace kesto
