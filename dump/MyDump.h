#pragma once
// The MySQL dump component: the newer generation, which writes through TMyDumpProcessor.

#include "dump/DADump.h"

#include <memory>
#include <string>
#include <vector>

namespace kesto {

class TConsistentSnapshot;
class TRowCounter;
class TMyConnection;
class TMyDump;

class TMyDumpOptions : public TDADumpOptions {
  public:
    explicit TMyDumpOptions(TMyDump* owner);

    bool AddLock() const { return addLock_; }
    void SetAddLock(bool value);
    bool DisableKeys() const { return disableKeys_; }
    void SetDisableKeys(bool value);
    bool HexBlob() const { return hexBlob_; }
    void SetHexBlob(bool value);
    bool UseExtSyntax() const { return useExtSyntax_; }
    void SetUseExtSyntax(bool value);
    bool UseDelayedIns() const { return useDelayedIns_; }
    void SetUseDelayedIns(bool value);
    int32_t CommitBatchSize() const { return commitBatchSize_; }
    void SetCommitBatchSize(int32_t value);
    TMyInsertType InsertType() const { return insertType_; }
    void SetInsertType(TMyInsertType value);
    bool FieldsAsString() const { return fieldsAsString_; }
    void SetFieldsAsString(bool value);
    // Rows of system-versioned tables at every time, with their row start and row end; off:
    // the current rows only. Read by the writer when it writes a table's rows.
    bool DumpHistory = false;

    // Read every table inside one consistent snapshot (TConsistentSnapshot), so that the rows
    // of all tables belong to one moment. Read by the component, not pushed into the writer.
    bool SingleTransaction = false;

    void Assign(const TDADumpOptions& source) override;
    // Pushes every setting into the component's writer, in id order.
    void PushAll() const;

  private:
    void Push(int id, TSettingValue value) const;

    TMyDump* dump_;
    bool addLock_ = true;
    bool disableKeys_ = false;
    bool hexBlob_ = false;
    bool useExtSyntax_ = true;
    bool useDelayedIns_ = false;
    int32_t commitBatchSize_ = 0;
    TMyInsertType insertType_ = itInsert;
    bool fieldsAsString_ = false;
};

class TMyDump : public TDADump {
  public:
    TMyDump();
    ~TMyDump() override;

    TMyConnection* Connection() const { return connection_; }
    // Registers for the connection's destruction, so the reference is cleared when it goes.
    void SetConnection(TMyConnection* connection);

    TMyDumpObjects Objects() const { return objects_; }
    void SetObjects(TMyDumpObjects objects);

    std::string TableNames() const override;
    void SetTableNames(const std::string& names) override;
    std::string StoredProcNames() const;
    void SetStoredProcNames(const std::string& names);
    std::string TriggerNames() const;
    void SetTriggerNames(const std::string& names);
    const std::vector<std::string>& StoredProcList() const { return storedProcList_; }
    const std::vector<std::string>& TriggerList() const { return triggerList_; }
    // A condition for the rows of every dumped table (the text after WHERE); empty: all rows.
    const std::string& RowFilter() const { return rowFilter_; }
    void SetRowFilter(const std::string& condition) { rowFilter_ = condition; }

    TMyDumpOptions& Options() { return static_cast<TMyDumpOptions&>(*options_); }
    const TMyDumpOptions& Options() const { return static_cast<const TMyDumpOptions&>(*options_); }
    void SetOptions(const TMyDumpOptions& options) { options_->Assign(options); }

    void Assign(const TDADump& source) override;
    std::string HeaderText() override;

    // Counts tables' rows on a second session for the progress, while a dump runs (see
    // TRowCounter); made on first use.
    TRowCounter& RowCounter();

    // Used by the options to push a changed setting into an attached writer.
    void PushSetting(int id, TSettingValue value);

  protected:
    const char* WriterClassName() const override;
    std::unique_ptr<TDADumpProcessor> CreateWriter() override;
    void AttachWriter(std::unique_ptr<TDADumpProcessor> writer) override;
    std::unique_ptr<TDADumpOptions> MakeOptions() override;
    void AcquireConnection() override;
    void ReleaseConnection() override;

  private:
    TMyConnection* connection_ = nullptr;
    TMyDumpObjects objects_{doTables, doData, doViews};
    std::vector<std::string> storedProcList_;
    std::vector<std::string> triggerList_;
    std::string rowFilter_;
    std::unique_ptr<TConsistentSnapshot> snapshot_; // for the length of one dump
    std::unique_ptr<TRowCounter> rowCounter_;       // for the length of one dump
};

} // namespace kesto
