#include "sentrel/BackupFile.h"

namespace kesto {

std::string BackupFileName(const std::string& programFolder, const std::string& database,
                           const TDateTime& time) {
    return programFolder + database + FormatDateTime("yyy-mm-dd_HHMM", time) + ".sql";
}

} // namespace kesto
