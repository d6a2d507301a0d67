/*
 * Feeds the decompressed input to the splitter in fixed chunks until the splitter yields a
 * statement. It then shifts that statement's offsets by any byte-order mark it stripped, so the
 * offsets count from the stored input's start.
 */
#include "dump/ScriptReader.h"

#include "dump/DumpRestore.h"
#include "platform/Stream.h"

#include <string_view>

namespace kesto {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Rewinds the stream before the decompressing stream is built on it, so format detection starts at
// byte 0.
TStream& FromItsStart(TStream& stream) {
    stream.SetPosition(0);
    return stream;
}

} // namespace

TScriptReader::TScriptReader(TStream& stream, TScriptSplitter& splitter)
    : input_(FromItsStart(stream)), splitter_(splitter),
      plain_(input_.Detected() == TDecompressingStream::Format::Plain),
      chunk_(static_cast<size_t>(kRestoreChunkBytes), '\0') {}

bool TScriptReader::Next(TScriptStatement& statement, int64_t& consumed) {
    for (;;) {
        if (splitter_.Next(statement)) {
            // Plain input maps statement ends to stored bytes directly. Compressed input has no
            // such mapping, so the stored stream's read position is used instead.
            consumed = plain_ ? statement.EndOffset + skipped_ : input_.SourcePosition();
            statement.Offset += skipped_;
            statement.EndOffset += skipped_;
            return true;
        }
        if (splitter_.Finished()) return false;
        const int64_t read = input_.Read(chunk_.data(), kRestoreChunkBytes);
        // At end of input, Finish lets the splitter give out what it still holds, and the loop
        // returns false once it reports Finished.
        if (read <= 0) {
            splitter_.Finish();
            continue;
        }
        std::string_view bytes(chunk_.data(), static_cast<size_t>(read));
        // Only the first chunk is checked. Example: a three-byte mark turns a statement at fed
        // offset 0 into offset 3.
        if (first_ && bytes.starts_with(kUtf8ByteOrderMark)) {
            bytes.remove_prefix(kUtf8ByteOrderMark.size());
            skipped_ = static_cast<int64_t>(kUtf8ByteOrderMark.size());
        }
        first_ = false;
        splitter_.Feed(bytes);
    }
}

} // namespace kesto
