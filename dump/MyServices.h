#pragma once
// The MySQL dump writers. TCustomMyDumpProcessor writes the session-setting prologue and
// epilogue, the tables and views and their rows; TMyDumpProcessor adds the database, user,
// routine, trigger and event sections around them.

#include "dump/DADumpProcessor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

class TRowProgress;

class TMyDump;
class TMyConnection;
class TMyQuery;
struct TCatalogueRow;

class TCustomMyDumpProcessor : public TDADumpProcessor {
  public:
    explicit TCustomMyDumpProcessor(TMyDump* owner);
    ~TCustomMyDumpProcessor() override;

    const char* ClassName() const override { return "TCustomMyDumpProcessor"; }
    bool PutSetting(int id, TSettingValue value) override;
    bool GetSetting(int id, TSettingValue& value) const override;

  protected:
    std::unique_ptr<TMyQuery> MakeQuery() override;
    void AttachQuery(TMyQuery& query) override;
    void EmitPrologue() override;
    void EmitEpilogue() override;
    void DumpObjects(const std::string& query) override;

    TMyConnection& Connection() const;
    TMyDump& Dump() const { return *dump_; }
    bool AnyTableSection() const { return tables_ || data_ || views_; }
    bool WritesHistory() const;

    void DumpTablesAndViews(const std::string& query);
    bool IsViewName(const std::string& name, const std::vector<std::string>* names);
    void DumpTable(const std::string& name, int objectNum, bool isView, const std::string& query);
    void DumpTableData(const std::string& name, int objectNum, int objectCount, const std::string& query);

    bool tables_ = false;
    bool views_ = false;
    bool data_ = true;
    bool addLock_ = false;
    bool disableKeys_ = false;
    bool hexBlob_ = false;
    bool useExtSyntax_ = false;
    bool useDelayedIns_ = false;
    int32_t commitBatchSize_ = 0;
    int insertType_ = itInsert;
    bool fieldsAsString_ = false;

  private:
    struct TTableStatus {
        std::string name;
        bool isView;
    };
    // The views' positions in `names`, in an order where each comes after the views it reads.
    std::vector<size_t> InCreationOrder(const std::vector<std::string>& names,
                                        const std::vector<size_t>& views);
    void LoadTableStatus(const std::string& database, const std::vector<std::string>* names);
    std::string InsertPrefix() const;
    void WriteRows(TMyQuery& query, const std::string& head, const std::vector<int>& columns,
                   TRowProgress& progress);

    TMyDump* dump_;
    std::string charsetName_;
    bool unicode_ = false;
    int objectCount_ = 0;
    std::optional<std::vector<TTableStatus>> tableStatus_;
};

class TMyDumpProcessor : public TCustomMyDumpProcessor {
  public:
    static constexpr const char* kClassName = "TMyDumpProcessor";
    explicit TMyDumpProcessor(TMyDump* owner) : TCustomMyDumpProcessor(owner) {}
    const char* ClassName() const override { return kClassName; }

  protected:
    void DumpObjects(const std::string& query) override;

    void DumpDatabase();
    void DumpUsers();
    void DumpStoredProcs();
    void DumpTriggers();
    void DumpEvents();

  private:
    void DumpRoutine(const std::string& name);
    // onlyTable: keep the rows of this table only (empty: every row).
    void DumpTriggerRows(const std::string& showTriggers, const std::string& onlyTable = "");
    // Columns 1 and 3 (trigger and table) of SHOW TRIGGERS in the connection's character set.
    void ReadNamesAndTables(const std::string& showTriggers, std::vector<std::string>& names,
                            std::vector<std::string>& tables);
    void DumpEvent(const std::string& name);
    // The settings the object was created under, its head line (when not empty) and CREATE text,
    // and the script's settings again; every statement ends in " $$".
    void EmitRecordedDefinition(const TCatalogueRow& row, const std::string& create, const std::string& head);

    std::string databaseCollation_; // of the dumped database, read at the start of each dump
};

} // namespace kesto
