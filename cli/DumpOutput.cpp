/*
 * Builds the chain a dump is written through: a pending file or standard output as the sink, with
 * a compressing stream on top when compression is asked for.
 */
#include "cli/DumpOutput.h"

namespace kesto::cli {

TDumpOutput::TDumpOutput(const std::string& fileName, TCompression compression) {
    if (fileName.empty())
        standardOutput_ = std::make_unique<TStandardOutputStream>();
    else
        file_ = std::make_unique<TPendingFile>(fileName);
    TStream& sink = file_ ? static_cast<TStream&>(file_->Stream()) : *standardOutput_;
    if (compression != TCompression::None)
        compressor_ = std::make_unique<TCompressingStream>(sink, compression);
}

TDumpOutput::~TDumpOutput() = default;

TStream& TDumpOutput::Stream() {
    if (compressor_) return *compressor_;
    if (file_) return file_->Stream();
    return *standardOutput_;
}

void TDumpOutput::Finish() {
    // The compressor is finished first, so its last bytes reach the sink before the file is
    // committed or the output is flushed.
    if (compressor_) compressor_->Finish();
    if (file_)
        file_->Commit();
    else
        standardOutput_->Flush();
}

} // namespace kesto::cli
