#pragma once
// The database-neutral dump component: options, name list, output sink, progress events and
// the dump operations. Its MySQL form is TMyDump.

#include "dump/DumpTypes.h"
#include "platform/Stream.h"
#include "platform/StringList.h"

#include <memory>
#include <string>

namespace kesto {

class TDADump;
class TDADumpProcessor;

class TDADumpOptions {
  public:
    explicit TDADumpOptions(TDADump* owner) : owner_(owner) {}
    virtual ~TDADumpOptions() = default;

    bool GenerateHeader = true;
    // The closing "-- Dump completed" comment (written with the header). Off for all but the last
    // of several dumps into one script, so that only the script's true end says it is whole.
    bool CompletionLine = true;
    bool AddDrop = true;
    bool QuoteNames = false;
    bool CompleteInsert = false;

    virtual void Assign(const TDADumpOptions& source);
    TDADump* Owner() const { return owner_; }

  private:
    TDADump* owner_;
};

class TDADump {
  public:
    TDADump();
    virtual ~TDADump();
    TDADump(const TDADump&) = delete;
    TDADump& operator=(const TDADump&) = delete;

    // Names of the tables and views to dump, comma separated; empty: all of the database.
    virtual std::string TableNames() const;
    virtual void SetTableNames(const std::string& names);

    TStringList& SQL() { return sql_; }
    // Copies the lines when their text differs, inside one update bracket.
    void SetSQL(const TStringList& lines);

    bool Debug = false;
    TDABackupProgressEvent OnBackupProgress;
    TDARestoreProgressEvent OnRestoreProgress;

    TDADumpOptions& BaseOptions() { return *options_; }

    // A dump into SQL (replacing its lines), into a stream at its current position, or into a
    // new file (created readable by its owner only, replacing a file of that name).
    void DumpToScript(const std::string& query = "");
    void DumpToStream(TStream& stream, const std::string& query = "");
    void DumpToFile(const std::string& fileName, const std::string& query = "");

    // Copies TableNames, the SQL text, Debug and the options (TMyDump adds its own).
    virtual void Assign(const TDADump& source);

    // The writer's side of the component.
    void EmitLine(std::string_view line);
    const std::vector<std::string>& TableList() const { return tableList_; }
    std::vector<std::string>& TableList() { return tableList_; }
    virtual std::string HeaderText() = 0;
    TDADumpProcessor* Writer() const { return writer_.get(); }

  protected:
    virtual const char* WriterClassName() const;
    virtual std::unique_ptr<TDADumpProcessor> CreateWriter();
    virtual void AttachWriter(std::unique_ptr<TDADumpProcessor> writer);
    virtual std::unique_ptr<TDADumpOptions> MakeOptions();
    virtual void AcquireConnection() = 0;
    virtual void ReleaseConnection() = 0;
    // Called from constructors of derived classes, once their MakeOptions can run.
    void CreateOptions();

    std::unique_ptr<TDADumpProcessor> writer_;
    std::unique_ptr<TDADumpOptions> options_;

  private:
    void EnsureWriter();

    TStringList sql_;
    TStream* output_ = nullptr;
    std::vector<std::string> tableList_;
};

} // namespace kesto
