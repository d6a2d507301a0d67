/*
 * Wraps a source stream and hands out its plain bytes as they are decoded. Detect runs on the
 * first Read or Detected call. It fills the input buffer until four bytes are at hand or the
 * source ends, compares them with the gzip and zstd magic numbers and sets up the matching
 * decoder; any other input passes through ReadPlain unchanged. FillInput keeps the unread bytes
 * input_[inputBegin_, inputEnd_) at the buffer's front and appends what the source gives.
 * position_ counts plain bytes handed out, and sourceConsumed_ counts source bytes taken from the
 * buffer.
 */
#include "platform/DecompressingStream.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>
#include <zstd.h>

namespace kesto {
namespace {

// Size of the input buffer, allocated in the constructor; FillInput never reads past its end.
constexpr size_t kInputBytes = 64 * 1024;
constexpr unsigned char kGzipMagic[] = {0x1F, 0x8B};
constexpr unsigned char kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};

// True when the unread bytes in [begin, end) start with the size bytes of magic; fewer unread
// bytes than that never match, so a very short input is taken as plain.
bool StartsWith(const std::vector<char>& bytes, size_t begin, size_t end, const unsigned char* magic,
                size_t size) {
    return end - begin >= size && std::memcmp(bytes.data() + begin, magic, size) == 0;
}

} // namespace

// The state of the one decoder the input needs.
struct TDecompressingStream::Decoder {
    z_stream gzip{};
    // Set only after inflateInit2 succeeded, so the destructor calls inflateEnd only on an
    // initialised stream.
    bool gzipOpen = false;
    bool gzipMemberEnded = false; // the last member ended; another may follow
    ZSTD_DStream* zstd = nullptr;
    // Stays true until a decompress call reports an unfinished frame; each call then sets it from
    // whether the frame finished.
    bool zstdFrameEnded = true;

    ~Decoder() {
        if (gzipOpen) inflateEnd(&gzip);
        if (zstd) ZSTD_freeDStream(zstd);
    }
};

// Remembers where the source stands now, so Size of plain input counts only the bytes from here: a
// 1000-byte source opened at 200 gives 800.
TDecompressingStream::TDecompressingStream(TStream& source)
    : source_(source), input_(kInputBytes), sourceStart_(source.Position()) {}

TDecompressingStream::~TDecompressingStream() = default;

void TDecompressingStream::Write(const void*, int64_t) {
    throw StreamWriteError("A decompressing stream cannot be written");
}

// Asking for the current position does nothing, so a caller that seeks to where it already is
// still works; any other position raises.
void TDecompressingStream::SetPosition(int64_t position) {
    if (position != position_) throw StreamReadError("A decompressing stream cannot move");
}

// Before detection the format is unknown, so even plain input reports -1; a negative source size
// is passed on as -1.
int64_t TDecompressingStream::Size() const {
    if (detected_ && format_ == Format::Plain) {
        const int64_t size = source_.Size();
        return size >= 0 ? size - sourceStart_ : -1;
    }
    return -1;
}

TDecompressingStream::Format TDecompressingStream::Detected() {
    Detect();
    return format_;
}

// Slides the unread bytes to the buffer's front before reading, so all free space is at the end:
// 10 unread bytes at offset 65530 move to 0. Once the source gives zero or fewer bytes, the source
// counts as ended and later calls return false without reading.
bool TDecompressingStream::FillInput() {
    if (sourceEnded_) return false;
    if (inputBegin_ > 0) {
        std::memmove(input_.data(), input_.data() + inputBegin_, inputEnd_ - inputBegin_);
        inputEnd_ -= inputBegin_;
        inputBegin_ = 0;
    }
    const int64_t read =
        source_.Read(input_.data() + inputEnd_, static_cast<int64_t>(input_.size() - inputEnd_));
    if (read <= 0) {
        sourceEnded_ = true;
        return false;
    }
    inputEnd_ += static_cast<size_t>(read);
    return true;
}

// The flag is set first, so the check runs only once, even when starting a decoder raises. The
// loop keeps reading because a source may hand out the first four bytes in smaller pieces.
void TDecompressingStream::Detect() {
    if (detected_) return;
    detected_ = true;
    while (inputEnd_ < sizeof kZstdMagic && FillInput()) {
    }
    // Created for every format; plain input never uses it.
    decoder_ = std::make_unique<Decoder>();
    if (StartsWith(input_, inputBegin_, inputEnd_, kGzipMagic, sizeof kGzipMagic)) {
        format_ = Format::Gzip;
        // 15 window bits plus 16: a gzip header is expected and checked.
        if (inflateInit2(&decoder_->gzip, 15 + 16) != Z_OK)
            throw StreamReadError("Cannot start gzip decompression");
        decoder_->gzipOpen = true;
    } else if (StartsWith(input_, inputBegin_, inputEnd_, kZstdMagic, sizeof kZstdMagic)) {
        format_ = Format::Zstd;
        decoder_->zstd = ZSTD_createDStream();
        if (!decoder_->zstd) throw StreamReadError("Cannot start zstd decompression");
    }
}

// Hands out the buffered bytes first, including those read during detection, and refills only when
// the buffer is empty; a call returns at most what the buffer holds, so it may return fewer than
// count.
int64_t TDecompressingStream::ReadPlain(char* out, int64_t count) {
    if (inputBegin_ == inputEnd_ && !FillInput()) return 0;
    const auto n = std::min<int64_t>(count, static_cast<int64_t>(inputEnd_ - inputBegin_));
    std::memcpy(out, input_.data() + inputBegin_, static_cast<size_t>(n));
    inputBegin_ += static_cast<size_t>(n);
    sourceConsumed_ += n;
    return n;
}

// Loops until at least one plain byte is produced, since a call may take compressed input, such as
// a header, without giving output. When the source runs out, it returns 0 only if the last gzip
// member or zstd frame finished; otherwise it raises for truncated input.
int64_t TDecompressingStream::Read(void* buffer, int64_t count) {
    Detect();
    auto* out = static_cast<char*>(buffer);
    // Checked after Detect, so even a zero-byte read settles the format.
    if (count <= 0) return 0;
    if (format_ == Format::Plain) {
        const int64_t n = ReadPlain(out, count);
        position_ += n;
        return n;
    }
    int64_t produced = 0;
    while (produced == 0) {
        if (inputBegin_ == inputEnd_ && !FillInput()) {
            const bool ended = format_ == Format::Gzip ? decoder_->gzipMemberEnded : decoder_->zstdFrameEnded;
            if (!ended) throw StreamReadError("The compressed input ends early: it is truncated");
            return 0;
        }
        const size_t available = inputEnd_ - inputBegin_;
        size_t used = 0;
        if (format_ == Format::Gzip) {
            z_stream& z = decoder_->gzip;
            if (decoder_->gzipMemberEnded) {
                // After Z_STREAM_END, the next bytes are decoded as a new gzip member by the same
                // stream.
                inflateReset(&z); // the next member of a concatenated file
                decoder_->gzipMemberEnded = false;
            }
            z.next_in = reinterpret_cast<Bytef*>(input_.data() + inputBegin_);
            z.avail_in = static_cast<uInt>(available);
            z.next_out = reinterpret_cast<Bytef*>(out);
            // avail_out is an unsigned int, so one request is capped at 2^30 bytes, and the caller
            // then gets fewer bytes than asked.
            z.avail_out = static_cast<uInt>(std::min<int64_t>(count, 1 << 30));
            const int result = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with the bytes at hand; the loop
            // answers by reading more.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                throw StreamReadError(std::string("The gzip input is damaged: ") +
                                      (z.msg ? z.msg : "inflate failed"));
            // The bytes inflate took from the buffer, used below to advance inputBegin_ and
            // sourceConsumed_.
            used = available - z.avail_in;
            produced = static_cast<int64_t>(reinterpret_cast<char*>(z.next_out) - out);
            if (result == Z_STREAM_END) decoder_->gzipMemberEnded = true;
        } else {
            ZSTD_inBuffer in{input_.data() + inputBegin_, available, 0};
            ZSTD_outBuffer outBuffer{out, static_cast<size_t>(count), 0};
            const size_t result = ZSTD_decompressStream(decoder_->zstd, &outBuffer, &in);
            if (ZSTD_isError(result))
                throw StreamReadError(std::string("The zstd input is damaged: ") + ZSTD_getErrorName(result));
            used = in.pos;
            produced = static_cast<int64_t>(outBuffer.pos);
            // ZSTD_decompressStream returns 0 only when a frame is fully decoded and flushed; any
            // other value means more of the frame is still due.
            decoder_->zstdFrameEnded = result == 0;
        }
        inputBegin_ += used;
        sourceConsumed_ += static_cast<int64_t>(used);
    }
    position_ += produced;
    return produced;
}

} // namespace kesto
