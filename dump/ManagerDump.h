#pragma once
// The manager's generation of the dump component: an older, smaller engine that writes the
// script itself. Six options, five sections, no session-setting prologue or epilogue, routines
// without DELIMITER, names quoted only where they need it, and its own forms of dates and times.
// It alone restores.

#include "dump/DumpTypes.h"
#include "platform/StringList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {
class TMyConnection;
class TStream;
} // namespace kesto

namespace kesto::manager {

class TMyDump;

struct TMyDumpOptions {
    bool AddDrop = true;
    bool AddLock = true;
    bool DisableKeys = false;
    bool UseExtSyntax = true;
    bool UseDelayedIns = false;
    bool GenerateHeader = true;

    void Assign(const TMyDumpOptions& source) { *this = source; }
};

using TMyBackupProgressEvent = std::function<void(TMyDump& sender, const std::string& tableName, int tableNum,
                                                  int tableCount, int percent)>;
using TMyRestoreProgressEvent = std::function<void(TMyDump& sender, int percent)>;

class TMyDump {
  public:
    TMyDump() = default;
    TMyDump(const TMyDump&) = delete;
    TMyDump& operator=(const TMyDump&) = delete;

    TMyConnection* Connection() const { return connection_; }
    void SetConnection(TMyConnection* connection) { connection_ = connection; }

    // doDatabase, doUsers, doStoredProcs, doTables and doData; others are ignored.
    TMyDumpObjects Objects() const { return objects_; }
    void SetObjects(TMyDumpObjects objects) { objects_ = objects; }

    TMyDumpOptions& Options() { return options_; }
    const TMyDumpOptions& Options() const { return options_; }

    // Comma-separated names; empty: every table (and view) or routine of the database.
    std::string TableNames() const;
    void SetTableNames(const std::string& names);
    std::string StoredProcNames() const;
    void SetStoredProcNames(const std::string& names);
    const std::vector<std::string>& TableList() const { return tableList_; }
    const std::vector<std::string>& StoredProcList() const { return storedProcList_; }

    TStringList& SQL() { return sql_; }
    bool Debug = false;
    TMyBackupProgressEvent OnBackupProgress;
    TMyRestoreProgressEvent OnRestoreProgress;

    // A dump into a stream at its current position, or into a new file.
    void DumpToStream(TStream& stream);
    void DumpToFile(const std::string& fileName);

    // Executes the dump script the stream or file holds on the connection's current database.
    // A failing statement goes to the application-wide exception handler and the restore goes
    // on; RestoreFailures tells afterwards how many failed.
    void RestoreFromDumpStream(TStream& stream);
    void RestoreFromDumpFile(const std::string& fileName);
    int64_t RestoreFailures() const { return restoreFailures_; }

    // Copies the connection, the SQL text, Debug, Objects, the options and the name lists.
    void Assign(const TMyDump& source);

    // The writer's side: every line of a dump passes through here.
    void EmitLine(std::string_view line);

  private:
    void RunDump();

    TMyConnection* connection_ = nullptr;
    TMyDumpObjects objects_{doTables, doData};
    TMyDumpOptions options_;
    std::vector<std::string> tableList_;
    std::vector<std::string> storedProcList_;
    TStringList sql_;
    TStream* output_ = nullptr;
    int64_t restoreFailures_ = 0;
};

} // namespace kesto::manager
