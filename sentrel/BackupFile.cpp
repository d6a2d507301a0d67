/*
 * Builds the names and file-list mask for backups and writes a dump into a backup stream.
 * CompressedEnding supplies the same ending to both the file name and the mask, so the list shows
 * the files the backup writes.
 */
#include "sentrel/BackupFile.h"

#include "dump/DADump.h"
#include "platform/Stream.h"

namespace kesto {
namespace {

std::string CompressedEnding(TCompression compression) {
    switch (compression) {
    case TCompression::Zstd:
        return ".zst";
    case TCompression::Gzip:
        return ".gz";
    case TCompression::None:
        break;
    }
    return "";
}

} // namespace

std::string BackupFileName(const std::string& programFolder, const std::string& database,
                           const TDateTime& time, TCompression compression) {
    return programFolder + database + FormatDateTime("yyy-mm-dd_HHMM", time) + ".sql" +
           CompressedEnding(compression);
}

TCompression BackupCompression(const std::string& setting) {
    return CompressionByName(setting).value_or(TCompression::None);
}

std::string BackupFileMask(TCompression compression) {
    if (compression == TCompression::None) return "*.sql";
    return "*.sql;*.sql" + CompressedEnding(compression);
}

void WriteBackup(TDADump& dump, TStream& file, TCompression compression) {
    // An uncompressed dump goes straight to the file. Otherwise the file is wrapped in a
    // compressing stream, and Finish runs only once the whole dump has passed through it.
    if (compression == TCompression::None) return dump.DumpToStream(file);
    TCompressingStream compressed(file, compression);
    dump.DumpToStream(compressed);
    compressed.Finish();
}

} // namespace kesto
