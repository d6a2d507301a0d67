#pragma once
// The database-neutral base of the dump writer: the line sink, text splitting, progress and the
// frame of one dump. The MySQL writers fill in the sections.

#include "dump/DumpTypes.h"
#include "platform/mysql/MyQuery.h"

#include <memory>
#include <string>
#include <string_view>

namespace kesto {

class TDADump;

class TDADumpProcessor {
  public:
    explicit TDADumpProcessor(TDADump* owner) : owner_(owner) {}
    virtual ~TDADumpProcessor();
    TDADumpProcessor(const TDADumpProcessor&) = delete;
    TDADumpProcessor& operator=(const TDADumpProcessor&) = delete;

    virtual const char* ClassName() const { return "TDADumpProcessor"; }

    // One whole dump: header, prologue, sections, epilogue.
    void RunDump(const std::string& query);

    void EmitLine(std::string_view line);
    // Splits the text at CR LF, lone CR and lone LF and emits each line; a line break at the very
    // end starts no further line, a NUL byte ends the text, an empty text emits nothing.
    void EmitText(std::string_view text);
    // A server's CREATE text split as EmitText does, except that line breaks inside its quoted
    // strings and names stay as they are (`backslashEscapes`: the text's own SQL mode has them).
    void EmitDefinition(std::string_view text, bool backslashEscapes = true);
    // The template's "%s" filled with the text, then emitted as EmitText does.
    void EmitFormatted(std::string_view templateText, std::string_view text);
    void ReportProgress(const std::string& objectName, int objectNum, int objectCount, int percent);

    // The name unchanged when it is empty, or when neither QuoteNames is set nor the name needs
    // quoting; otherwise in backquotes.
    std::string QuoteForScript(const std::string& name) const;

    virtual bool PutSetting(int id, TSettingValue value);
    virtual bool GetSetting(int id, TSettingValue& value) const;

    TDADump* Owner() const { return owner_; }
    // True when someone listens to the progress.
    bool ProgressWatched() const;

  protected:
    virtual void CheckDumpQuery(const std::string& query);
    virtual std::unique_ptr<TMyQuery> MakeQuery() = 0;
    virtual void EmitPrologue() {}
    virtual void EmitEpilogue() {}
    virtual void DumpObjects(const std::string& query) = 0;

    // The writer's one query: made on first use, attached again to the current connection.
    TMyQuery& PrepareQuery();
    virtual void AttachQuery(TMyQuery& query) = 0;

    TDADump* owner_;
    std::unique_ptr<TMyQuery> query_;
};

// Leading and trailing blanks and control characters removed.
std::string TrimQuery(std::string_view query);

} // namespace kesto
