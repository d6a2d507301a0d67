/*
 * Runs a dump through a writer and sends each line it produces either into the SQL list or into an
 * output stream. DumpToFile opens the file and calls DumpToStream, which points output_ at the
 * stream for the length of the call. DumpToStream then calls DumpToScript, which holds the
 * connection while EnsureWriter supplies a writer and that writer runs. The writer sends its lines
 * back through EmitLine. TableNames and the writer class must come from a derived class, since the
 * base versions fail an assertion.
 */
#include "dump/DADump.h"

#include "dump/DADumpProcessor.h"
#include "platform/Errors.h"

namespace kesto {

// CompletionLine is not among the flags copied here, so it keeps this object's own value.
void TDADumpOptions::Assign(const TDADumpOptions& source) {
    GenerateHeader = source.GenerateHeader;
    AddDrop = source.AddDrop;
    QuoteNames = source.QuoteNames;
    CompleteInsert = source.CompleteInsert;
}

TDADump::TDADump() = default;

TDADump::~TDADump() = default;

void TDADump::CreateOptions() {
    options_ = MakeOptions();
}

std::unique_ptr<TDADumpOptions> TDADump::MakeOptions() {
    return std::make_unique<TDADumpOptions>(this);
}

std::string TDADump::TableNames() const {
    FailAssertion("TableNames is not implemented");
}

void TDADump::SetTableNames(const std::string&) {
    FailAssertion("TableNames is not implemented");
}

void TDADump::SetSQL(const TStringList& lines) {
    if (lines.Text() == sql_.Text()) return;
    sql_.Assign(lines);
}

const char* TDADump::WriterClassName() const {
    FailAssertion("WriterClass is not defined");
}

std::unique_ptr<TDADumpProcessor> TDADump::CreateWriter() {
    FailAssertion("WriterClass is not defined");
}

void TDADump::AttachWriter(std::unique_ptr<TDADumpProcessor> writer) {
    // When the same writer comes back, the incoming pointer gives up ownership so that it is not
    // destroyed while writer_ still holds it.
    if (writer.get() == writer_.get()) {
        writer.release();
        return;
    }
    writer_ = std::move(writer);
}

void TDADump::EnsureWriter() {
    // A writer is kept only while its ClassName matches WriterClassName; otherwise the old one is
    // destroyed before the new one is made.
    if (writer_ && std::string_view(writer_->ClassName()) == WriterClassName()) return;
    writer_.reset();
    AttachWriter(CreateWriter());
}

// The connection is released on both paths, and a failure is passed on after the release.
void TDADump::DumpToScript(const std::string& query) {
    AcquireConnection();
    try {
        EnsureWriter();
        writer_->RunDump(query);
    } catch (...) {
        ReleaseConnection();
        throw;
    }
    ReleaseConnection();
}

void TDADump::DumpToStream(TStream& stream, const std::string& query) {
    // output_ is cleared on both paths, so EmitLine falls back to the SQL list once the call ends.
    output_ = &stream;
    try {
        DumpToScript(query);
    } catch (...) {
        output_ = nullptr;
        throw;
    }
    output_ = nullptr;
}

void TDADump::DumpToFile(const std::string& fileName, const std::string& query) {
    TFileStream file(fileName, FileMode::Create);
    DumpToStream(file, query);
    file.Flush();
}

void TDADump::EmitLine(std::string_view line) {
    // Lines in a stream end with CR LF; lines in the SQL list carry no terminator.
    if (output_) {
        output_->Write(line);
        output_->Write("\r\n", 2);
    } else {
        sql_.Add(std::string(line));
    }
}

void TDADump::Assign(const TDADump& source) {
    SetTableNames(source.TableNames());
    SetSQL(source.sql_);
    Debug = source.Debug;
    options_->Assign(*source.options_);
}

} // namespace kesto
