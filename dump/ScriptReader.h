#pragma once
// Reads a restore's input from its first byte, through gzip or zstd when it is compressed, in
// fixed chunks fed to a statement splitter, and hands out the statements one at a time. A UTF-8
// byte-order mark at the start is skipped: editors on Windows put one there, and sent along it
// would stick to the first statement and make it fail.

#include "platform/DecompressingStream.h"
#include "script/ScriptSplitter.h"

#include <cstdint>
#include <string>

namespace kesto {

class TStream;

class TScriptReader {
  public:
    TScriptReader(TStream& stream, TScriptSplitter& splitter);

    // Bytes of the input as stored (compressed or not): the whole that progress is a share of.
    int64_t SourceSize() const { return input_.SourceSize(); }
    // The input is stored as plain text, so statement offsets are offsets in the stored bytes.
    bool Plain() const { return plain_; }

    // The next statement, its offsets counted in the input (the byte-order mark included), and
    // how much of the stored input it consumed; false when the input holds no further statement.
    bool Next(TScriptStatement& statement, int64_t& consumed);

  private:
    TDecompressingStream input_;
    TScriptSplitter& splitter_;
    bool plain_;
    std::string chunk_;
    int64_t skipped_ = 0; // the byte-order mark, not fed to the splitter
    bool first_ = true;
};

} // namespace kesto
