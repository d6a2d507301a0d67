/*
 * Implements the manager's dump component: name-list accessors, copying, line output, and the dump
 * and restore entry points. A dump goes through RunDump, which connects if needed, clears the SQL
 * list and lets TManagerDumpWriter hand every line back through EmitLine. EmitLine writes to the
 * stream set by DumpToStream when there is one, and otherwise appends to the SQL list. Restores
 * run through TDumpRestore and keep its failed-statement count, even when it throws.
 */
#include "dump/ManagerDump.h"

#include "dump/DumpRestore.h"
#include "dump/ManagerDumpWriter.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "platform/mysql/MyConnection.h"
#include "script/ManagerNameRules.h"

namespace kesto::manager {

std::string TMyDump::TableNames() const {
    return JoinNameList(tableList_);
}

void TMyDump::SetTableNames(const std::string& names) {
    SplitNameList(names, tableList_);
}

std::string TMyDump::StoredProcNames() const {
    return JoinNameList(storedProcList_);
}

void TMyDump::SetStoredProcNames(const std::string& names) {
    SplitNameList(names, storedProcList_);
}

void TMyDump::Assign(const TMyDump& source) {
    connection_ = source.connection_;
    // The text is replaced only when it differs, so an identical list is left untouched.
    if (sql_.Text() != source.sql_.Text()) sql_.Assign(source.sql_);
    Debug = source.Debug;
    objects_ = source.objects_;
    options_.Assign(source.options_);
    tableList_ = source.tableList_;
    storedProcList_ = source.storedProcList_;
}

void TMyDump::EmitLine(std::string_view line) {
    if (output_) {
        output_->Write(line);
        // Each line ends in CR LF; an empty line becomes a bare line end, which is how the header
        // gets its blank line.
        output_->Write("\r\n", 2);
    } else {
        sql_.Add(std::string(line));
    }
}

void TMyDump::RunDump() {
    if (!connection_) throw DatabaseError("Connection is not defined.");
    // An unconnected connection is connected and stays so: the manager keeps using it.
    if (!connection_->Connected()) connection_->Open();
    sql_.BeginUpdate();
    try {
        // The list is cleared even for a stream dump, so after DumpToStream the SQL list is left
        // empty.
        sql_.Clear();
        TManagerDumpWriter(*this, *connection_).Run();
    } catch (...) {
        // EndUpdate is paired with BeginUpdate on both the failing and the normal path.
        sql_.EndUpdate();
        throw;
    }
    sql_.EndUpdate();
}

void TMyDump::DumpToStream(TStream& stream) {
    output_ = &stream;
    try {
        RunDump();
    } catch (...) {
        // The stream is reset on every exit, so a later dump into the SQL list does not write to a
        // stream that may already be gone.
        output_ = nullptr;
        throw;
    }
    output_ = nullptr;
}

void TMyDump::DumpToFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::Create);
    DumpToStream(file);
    file.Flush();
}

void TMyDump::RestoreFromDumpStream(TStream& stream) {
    TDumpRestore restore(connection_, Debug);
    // The restore's own callback is wrapped so that listeners receive this component as the
    // sender; it is installed only when a handler is set.
    if (OnRestoreProgress) restore.OnProgress = [this](int percent) { OnRestoreProgress(*this, percent); };
    restoreFailures_ = 0;
    try {
        restore.Run(stream);
    } catch (...) {
        // The count is stored before rethrowing, so RestoreFailures is still accurate after an
        // aborted restore.
        restoreFailures_ = restore.FailedStatements();
        throw;
    }
    restoreFailures_ = restore.FailedStatements();
}

void TMyDump::RestoreFromDumpFile(const std::string& fileName) {
    TFileStream file(fileName, FileMode::OpenRead);
    RestoreFromDumpStream(file);
}

} // namespace kesto::manager
