#pragma once
// The script writer of the manager's generation: header, database, user, routine and table
// sections, with every line handed to the component.

#include "dump/ManagerDump.h"
#include "dump/RowBuffer.h"
#include "dump/SqlLiteral.h"

#include <memory>
#include <string>
#include <vector>

namespace kesto {
class TMyQuery;
class TMyField;
} // namespace kesto

namespace kesto::manager {

// The manager's literal for the field's current value: dates and times in its date-time form,
// everything else as the newer generation writes it with backslash escapes.
void AppendManagerLiteral(TRowBuffer& out, const TMyField& field, const TLiteralRules& rules);

class TManagerDumpWriter {
  public:
    TManagerDumpWriter(TMyDump& dump, TMyConnection& connection);
    ~TManagerDumpWriter();

    void Run();

  private:
    void EmitText(std::string_view text);
    void EmitBanner(std::string_view templateText, std::string_view name);
    void ReportProgress(const std::string& name, int num, int count, int percent);

    void DumpHeader();
    void DumpDatabase();
    void DumpUsers();
    void DumpStoredProcs();
    void DumpRoutine(const std::string& name);
    void DumpTables();
    struct TView {
        std::string name;
        int num;
        std::string create;
    };
    // Dumps a table; a view is only remembered, to be created after every table it may read.
    void DumpTable(const std::string& name, int num, int count, std::vector<TView>& views);
    void DumpStructure(const std::string& name, int num, int count, const std::string& create,
                       bool isView = false);
    bool IsView(const std::string& name);
    void DumpTableData(const std::string& name, int num, int count);
    void WriteRows(const std::string& name, int num, int count, int64_t rowCount);

    TMyDump& dump_;
    TMyConnection& connection_;
    const TMyDumpOptions& options_;
    std::unique_ptr<TMyQuery> query_;
    std::string databaseCollation_; // of the dumped database, for its routines
};

} // namespace kesto::manager
