#pragma once
// One backup of Sentrel's database, as the window's timer and button and `--backup-now` make
// it: check the connection (opening it again when the server dropped it), dump into a file that
// takes its name only once complete, delete backups older than the kept days, and log the
// outcome. It never raises: the outcome says what happened.

#include "sentrel/BackupLog.h"

#include <functional>
#include <string>

namespace kesto {

class TMyConnection;
class TMyDump;
struct TSentrelSettings;

TBackupOutcome BackUpDatabase(TMyConnection& connection, TMyDump& dump, const TSentrelSettings& settings,
                              const std::string& programFolder, const std::function<TDateTime()>& now);

} // namespace kesto
