/*
 * Implements the newer MySQL dump component and its options. Each option setter stores a changed
 * value and pushes it by setting id through the component into an attached writer. AttachWriter
 * pushes the object flags and every option when a new writer arrives, so the writer sees current
 * values whatever order they were set in. SetConnection tracks the connection's destruction.
 * AcquireConnection holds the connection and may open a consistent snapshot, and ReleaseConnection
 * drops the row counter and the snapshot before releasing it.
 */
#include "dump/MyDump.h"

#include "dump/ConsistentSnapshot.h"
#include "dump/DumpHeader.h"
#include "dump/MyServices.h"
#include "dump/RowCounter.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "script/MySQLInfo.h"

namespace kesto {
namespace {

constexpr const char* kEngineVersion = "7.6.11";

} // namespace

// ---- options ----

TMyDumpOptions::TMyDumpOptions(TMyDump* owner) : TDADumpOptions(owner), dump_(owner) {}

// Options without an owner push nothing.
void TMyDumpOptions::Push(int id, TSettingValue value) const {
    if (dump_) dump_->PushSetting(id, value);
}

// An unchanged value returns early and pushes nothing: SetAddLock(true) on the default true sends
// no setting.
#define KESTO_PUSHED_SETTER(Name, member, id, make)                                                          \
    void TMyDumpOptions::Set##Name(decltype(member) value) {                                                 \
        if (member == value) return;                                                                         \
        member = value;                                                                                      \
        Push(id, make);                                                                                      \
    }

KESTO_PUSHED_SETTER(AddLock, addLock_, setting::AddLock, TSettingValue::Bool(value))
KESTO_PUSHED_SETTER(DisableKeys, disableKeys_, setting::DisableKeys, TSettingValue::Bool(value))
KESTO_PUSHED_SETTER(HexBlob, hexBlob_, setting::HexBlob, TSettingValue::Bool(value))
KESTO_PUSHED_SETTER(UseExtSyntax, useExtSyntax_, setting::UseExtSyntax, TSettingValue::Bool(value))
KESTO_PUSHED_SETTER(UseDelayedIns, useDelayedIns_, setting::UseDelayedIns, TSettingValue::Bool(value))
KESTO_PUSHED_SETTER(CommitBatchSize, commitBatchSize_, setting::CommitBatchSize, TSettingValue::Int(value))
KESTO_PUSHED_SETTER(InsertType, insertType_, setting::InsertType, TSettingValue::Int(value))
KESTO_PUSHED_SETTER(FieldsAsString, fieldsAsString_, setting::FieldsAsString, TSettingValue::Bool(value))
#undef KESTO_PUSHED_SETTER

void TMyDumpOptions::Assign(const TDADumpOptions& source) {
    // The base part is copied from any options; the MySQL-specific ones are copied only from
    // another TMyDumpOptions.
    TDADumpOptions::Assign(source);
    if (const auto* my = dynamic_cast<const TMyDumpOptions*>(&source)) {
        SingleTransaction = my->SingleTransaction;
        // Copying through the setters pushes every value that changes; SingleTransaction and
        // DumpHistory are assigned directly and are never pushed.
        SetAddLock(my->addLock_);
        SetDisableKeys(my->disableKeys_);
        SetHexBlob(my->hexBlob_);
        SetUseExtSyntax(my->useExtSyntax_);
        SetUseDelayedIns(my->useDelayedIns_);
        SetCommitBatchSize(my->commitBatchSize_);
        SetInsertType(my->insertType_);
        SetFieldsAsString(my->fieldsAsString_);
        DumpHistory = my->DumpHistory;
    }
}

// Unlike the setters, this pushes every value whether or not it changed.
void TMyDumpOptions::PushAll() const {
    Push(setting::AddLock, TSettingValue::Bool(addLock_));
    Push(setting::DisableKeys, TSettingValue::Bool(disableKeys_));
    Push(setting::HexBlob, TSettingValue::Bool(hexBlob_));
    Push(setting::UseExtSyntax, TSettingValue::Bool(useExtSyntax_));
    Push(setting::UseDelayedIns, TSettingValue::Bool(useDelayedIns_));
    Push(setting::CommitBatchSize, TSettingValue::Int(commitBatchSize_));
    Push(setting::InsertType, TSettingValue::Int(insertType_));
    Push(setting::FieldsAsString, TSettingValue::Bool(fieldsAsString_));
}

// ---- component ----

TMyDump::TMyDump() {
    CreateOptions();
}

TMyDump::~TMyDump() {
    // Unregisters, so that a connection destroyed later does not call back into a component that
    // no longer exists.
    if (connection_) connection_->RemoveDestroyListener(this);
}

void TMyDump::SetConnection(TMyConnection* connection) {
    // Setting the same connection again does nothing, so the listener is never registered twice.
    if (connection == connection_) return;
    if (connection_) connection_->RemoveDestroyListener(this);
    connection_ = connection;
    // If the connection is destroyed first, the callback clears the pointer and later calls see no
    // connection.
    if (connection_) connection_->AddDestroyListener(this, [this] { connection_ = nullptr; });
}

void TMyDump::SetObjects(TMyDumpObjects objects) {
    if (objects == objects_) return;
    objects_ = objects;
    // All three flags are pushed even if only one changed; doDatabase, doUsers and the other flags
    // have no setting id.
    PushSetting(setting::Tables, TSettingValue::Bool(objects_.Has(doTables)));
    PushSetting(setting::Views, TSettingValue::Bool(objects_.Has(doViews)));
    PushSetting(setting::Data, TSettingValue::Bool(objects_.Has(doData)));
}

std::string TMyDump::StoredProcNames() const {
    return MySQLInfo().JoinNameList(storedProcList_);
}
void TMyDump::SetStoredProcNames(const std::string& names) {
    MySQLInfo().SplitNameList(names, storedProcList_);
}
std::string TMyDump::TriggerNames() const {
    return MySQLInfo().JoinNameList(triggerList_);
}
void TMyDump::SetTriggerNames(const std::string& names) {
    MySQLInfo().SplitNameList(names, triggerList_);
}
std::string TMyDump::TableNames() const {
    return MySQLInfo().JoinNameList(TableList());
}
void TMyDump::SetTableNames(const std::string& names) {
    MySQLInfo().SplitNameList(names, TableList());
}

void TMyDump::Assign(const TDADump& source) {
    // The table names are copied from any TDADump; the connection, objects and routine and trigger
    // lists only from another TMyDump.
    SetTableNames(source.TableNames());
    if (const auto* my = dynamic_cast<const TMyDump*>(&source)) SetConnection(my->connection_);
    SetSQL(const_cast<TDADump&>(source).SQL());
    Debug = source.Debug;
    options_->Assign(const_cast<TDADump&>(source).BaseOptions());
    if (const auto* my = dynamic_cast<const TMyDump*>(&source)) {
        SetObjects(my->objects_);
        storedProcList_ = my->storedProcList_;
        triggerList_ = my->triggerList_;
    }
}

std::string TMyDump::HeaderText() {
    return DumpHeaderText(kEngineVersion, connection_);
}

const char* TMyDump::WriterClassName() const {
    return TMyDumpProcessor::kClassName;
}

std::unique_ptr<TDADumpProcessor> TMyDump::CreateWriter() {
    return std::make_unique<TMyDumpProcessor>(this);
}

void TMyDump::AttachWriter(std::unique_ptr<TDADumpProcessor> writer) {
    // The comparison is made before the move, because after the move the argument is empty.
    bool same = writer.get() == writer_.get();
    TDADump::AttachWriter(std::move(writer));
    // Reattaching the same writer, or attaching none, pushes nothing.
    if (same || !writer_) return;
    PushSetting(setting::Tables, TSettingValue::Bool(objects_.Has(doTables)));
    PushSetting(setting::Views, TSettingValue::Bool(objects_.Has(doViews)));
    PushSetting(setting::Data, TSettingValue::Bool(objects_.Has(doData)));
    // The object flags are pushed first, then every option, in id order.
    Options().PushAll();
}

void TMyDump::PushSetting(int id, TSettingValue value) {
    if (writer_) writer_->PutSetting(id, value);
}

std::unique_ptr<TDADumpOptions> TMyDump::MakeOptions() {
    return std::make_unique<TMyDumpOptions>(this);
}

void TMyDump::AcquireConnection() {
    // Fails before anything is held, so no Release is owed.
    if (!connection_) throw Error("Connection is not defined");
    connection_->Hold();
    if (!Options().SingleTransaction) return;
    try {
        // Begun before the writer lists the tables, so that the list and the rows agree.
        snapshot_ = std::make_unique<TConsistentSnapshot>(*connection_);
    } catch (...) {
        // The hold is undone when the snapshot cannot start, so a failed acquire leaves the
        // connection as it was.
        connection_->Release();
        throw;
    }
}

TRowCounter& TMyDump::RowCounter() {
    if (!connection_) throw Error("Connection is not defined");
    // Made lazily on the current connection; ReleaseConnection discards it, so each dump gets a
    // new counter.
    if (!rowCounter_) rowCounter_ = std::make_unique<TRowCounter>(*connection_);
    return *rowCounter_;
}

void TMyDump::ReleaseConnection() {
    // The counter and the snapshot were both built on the connection, so they are freed before it
    // is released.
    rowCounter_.reset();
    snapshot_.reset();
    // The pointer may have been cleared by the destroy callback while the dump ran.
    if (connection_) connection_->Release();
}

} // namespace kesto
