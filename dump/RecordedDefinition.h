#pragma once
// Routines, triggers and events keep the session settings they were created under: the SQL mode
// decides how their bodies parse and behave, the client character set how their bytes read. A
// dump reads their texts as the server stored them and re-creates each under its own settings,
// putting the script's settings back afterwards.

#include <string>
#include <vector>

namespace kesto {

class TMyConnection;

// One row of a catalogue statement, its columns by name.
struct TCatalogueRow {
    std::vector<std::string> names;
    std::vector<std::string> values;
    // The value of the column (compared without regard to letter case); empty when it is missing.
    const std::string& operator[](const std::string& name) const;
};

// Every row of the statement, read with character_set_results = binary so that texts arrive in
// the bytes they were created with (their recorded client character set). The connection's own
// setting is put back afterwards, also on failure.
std::vector<TCatalogueRow> ReadStoredTexts(TMyConnection& connection, const std::string& sql);

struct TRecordedSettings {
    std::string sqlMode;
    std::string characterSetClient;
    std::string collationConnection;
    std::string databaseCollation;
    std::string timeZone; // events only
    bool BackslashEscapes() const;
};

// The settings recorded in a SHOW CREATE (or SHOW TRIGGERS) row.
TRecordedSettings RecordedSettingsOf(const TCatalogueRow& row);

// The default collation of the connection's current database.
std::string CurrentDatabaseCollation(TMyConnection& connection);

// The statements (without terminator) that save the script's settings and set the recorded ones,
// and those that put the script's back. The database collation is switched only where it
// differs from `databaseCollation`, the dumped database's own.
std::vector<std::string> RecordedSettingStatements(const TRecordedSettings& settings,
                                                   const std::string& databaseCollation);
std::vector<std::string> ScriptSettingStatements(const TRecordedSettings& settings,
                                                 const std::string& databaseCollation);

} // namespace kesto
