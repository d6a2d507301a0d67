#pragma once
// Where one backup goes: the program's folder, the database's name and the minute of the
// backup, so that every day's file stands beside the others and sorts by date; compressed when
// the settings ask for it.

#include "platform/CompressingStream.h"
#include "platform/DateTimeText.h"

#include <string>

namespace kesto {

class TDADump;
class TStream;

// "<folder><database><yyyy-mm-dd_HHMM>.sql", with no separator between database and date, and
// ".zst" or ".gz" after it when compressed. Two backups in the same minute get the same name,
// and the later one replaces the earlier.
std::string BackupFileName(const std::string& programFolder, const std::string& database,
                           const TDateTime& time, TCompression compression = TCompression::None);

// The compression a compress setting names ("zstd", "gzip"); none for anything else.
TCompression BackupCompression(const std::string& setting);

// The file list's mask: the plain backups, and the compressed ones when backups are compressed.
std::string BackupFileMask(TCompression compression);

// Writes the dump into the backup file's stream, compressed as asked.
void WriteBackup(TDADump& dump, TStream& file, TCompression compression);

} // namespace kesto
