#include "cli/DumpOutput.h"

#include "cli/StandardOutputStream.h"

namespace kesto::cli {

TDumpOutput::TDumpOutput(const std::string& fileName, TCompression compression) {
    if (fileName.empty())
        sink_ = std::make_unique<TStandardOutputStream>();
    else
        sink_ = std::make_unique<TFileStream>(fileName, FileMode::Create);
    if (compression != TCompression::None)
        compressor_ = std::make_unique<TCompressingStream>(*sink_, compression);
}

TDumpOutput::~TDumpOutput() = default;

TStream& TDumpOutput::Stream() {
    return compressor_ ? static_cast<TStream&>(*compressor_) : *sink_;
}

void TDumpOutput::Finish() {
    if (compressor_) compressor_->Finish();
    if (auto* file = dynamic_cast<TFileStream*>(sink_.get()))
        file->Flush();
    else
        static_cast<TStandardOutputStream&>(*sink_).Flush();
}

} // namespace kesto::cli
