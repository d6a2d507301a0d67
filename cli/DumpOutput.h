#pragma once
// Where kesto dump writes: a file (owner-only) or standard output, compressed or not. The
// dump goes into Stream(); Finish completes the compressed data and flushes, so that a full
// disk or a closed pipe is reported rather than lost in a destructor.

#include "platform/CompressingStream.h"
#include "platform/Stream.h"

#include <memory>
#include <string>

namespace kesto::cli {

class TDumpOutput {
  public:
    // An empty file name means standard output.
    TDumpOutput(const std::string& fileName, TCompression compression);
    ~TDumpOutput();
    TDumpOutput(const TDumpOutput&) = delete;
    TDumpOutput& operator=(const TDumpOutput&) = delete;

    TStream& Stream();
    void Finish();

  private:
    std::unique_ptr<TStream> sink_;
    std::unique_ptr<TCompressingStream> compressor_;
};

} // namespace kesto::cli
