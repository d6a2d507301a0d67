#pragma once
// Where kesto dump writes: a file (owner-only, under its name only once complete) or standard
// output, compressed or not. The dump goes into Stream(); Finish completes the compressed data,
// flushes and gives the file its name, so that a full disk or a closed pipe is reported rather
// than lost in a destructor. Without Finish no file is left behind.

#include "cli/StandardOutputStream.h"
#include "platform/CompressingStream.h"
#include "platform/PendingFile.h"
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
    std::unique_ptr<TPendingFile> file_;
    std::unique_ptr<TStandardOutputStream> standardOutput_;
    std::unique_ptr<TCompressingStream> compressor_; // destroyed first: it may still write
};

} // namespace kesto::cli
