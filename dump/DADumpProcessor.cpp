/*
 * Runs the frame of one dump for a writer derived from TDADumpProcessor. RunDump trims and checks
 * the query, then empties the owner's SQL list inside an update bracket. It then emits the header,
 * the prologue, the objects the derived class writes and the epilogue. The completion line comes
 * last. Every Emit helper goes through the owner's EmitLine, so the owner decides whether lines go
 * to its list or to its stream. Progress goes to the owner's OnBackupProgress handler, and
 * PrepareQuery reuses a single query across dumps.
 */
#include "dump/DADumpProcessor.h"

#include "dump/DADump.h"
#include "dump/ScriptLines.h"
#include "platform/DateTimeText.h"
#include "platform/Errors.h"
#include "platform/mysql/MyQuery.h"
#include "script/MySQLInfo.h"

namespace kesto {

TDADumpProcessor::~TDADumpProcessor() = default;

// Each byte at or below 32 counts as a blank, so "\t SELECT 1\r\n" becomes "SELECT 1". An
// all-blank query becomes empty, which means no query.
std::string TrimQuery(std::string_view query) {
    size_t begin = 0, end = query.size();
    while (begin < end && static_cast<unsigned char>(query[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(query[end - 1]) <= 32)
        --end;
    return std::string(query.substr(begin, end - begin));
}

void TDADumpProcessor::RunDump(const std::string& rawQuery) {
    const std::string query = TrimQuery(rawQuery);
    CheckDumpQuery(query);
    TStringList& sql = owner_->SQL();
    // The list is cleared even when lines go to a stream, and EndUpdate runs on both paths to keep
    // the bracket balanced.
    sql.BeginUpdate();
    try {
        sql.Clear();
        if (owner_->BaseOptions().GenerateHeader) EmitText(owner_->HeaderText());
        EmitPrologue();
        DumpObjects(query);
        EmitEpilogue();
        // Last of all, so that a copy cut short anywhere can be told from a whole script.
        if (owner_->BaseOptions().GenerateHeader && owner_->BaseOptions().CompletionLine)
            EmitLine("-- Dump completed " + HeaderDateTimeText(NowLocal()));
    } catch (...) {
        sql.EndUpdate();
        throw;
    }
    sql.EndUpdate();
}

void TDADumpProcessor::CheckDumpQuery(const std::string& query) {
    // An empty query passes whatever the table count; a query needs at most one table.
    if (!query.empty() && owner_->TableList().size() > 1)
        throw Error("To execute BackupQuery TableNames must have not more than one table");
}

void TDADumpProcessor::EmitLine(std::string_view line) {
    owner_->EmitLine(line);
}

void TDADumpProcessor::EmitText(std::string_view text) {
    ForEachScriptLine(text, [this](std::string_view line) { EmitLine(line); });
}

void TDADumpProcessor::EmitDefinition(std::string_view text, bool backslashEscapes) {
    ForEachDefinitionLine(text, backslashEscapes, [this](std::string_view line) { EmitLine(line); });
}

void TDADumpProcessor::EmitFormatted(std::string_view templateText, std::string_view text) {
    std::string filled(templateText);
    // Only the first "%s" is filled, so "DROP TABLE %s;" with "t" gives "DROP TABLE t;".
    if (auto at = filled.find("%s"); at != std::string::npos) filled.replace(at, 2, text);
    EmitText(filled);
}

bool TDADumpProcessor::ProgressWatched() const {
    return static_cast<bool>(owner_->OnBackupProgress);
}

void TDADumpProcessor::ReportProgress(const std::string& objectName, int objectNum, int objectCount,
                                      int percent) {
    if (owner_->OnBackupProgress)
        owner_->OnBackupProgress(*owner_, objectName, objectNum, objectCount, percent);
}

std::string TDADumpProcessor::QuoteForScript(const std::string& name) const {
    const auto& rules = MySQLInfo();
    if (name.empty() || (!owner_->BaseOptions().QuoteNames && !rules.NameNeedsQuoting(name))) return name;
    return rules.QuoteName(name);
}

bool TDADumpProcessor::PutSetting(int id, TSettingValue) {
    // The base writer knows no setting and fails with the id as its message.
    FailAssertion(std::to_string(id));
}

bool TDADumpProcessor::GetSetting(int id, TSettingValue&) const {
    FailAssertion(std::to_string(id));
}

TMyQuery& TDADumpProcessor::PrepareQuery() {
    // The first call makes the query; later calls attach it again, since each dump acquires the
    // connection anew.
    if (!query_)
        query_ = MakeQuery();
    else
        AttachQuery(*query_);
    return *query_;
}

} // namespace kesto
