/*
 * Reads catalogue rows with the server's result conversion switched off, picks the recorded
 * session settings out of them, and turns those settings into version-guarded statements that a
 * dump writes around one definition. ReadStoredTexts and RecordedSettingsOf supply a
 * TRecordedSettings. RecordedSettingStatements opens a definition and ScriptSettingStatements
 * closes it. The closing statements read the user variables the opening ones saved, so both must
 * be written in that order, from the same settings and collation.
 */
#include "dump/RecordedDefinition.h"

#include "platform/AsciiCase.h"
#include "platform/mysql/MyConnection.h"
#include "platform/mysql/MyQuery.h"

namespace kesto {
namespace {

// A setting value as a quoted literal. Modes, character sets, collations and time zones are made
// of these characters only; anything else is dropped, so no server text can break the statement.
std::string SettingLiteral(const std::string& value) {
    // Example: "STRICT_TRANS_TABLES,NO_ZERO_DATE" and "+00:00" pass unchanged, while "a'b c"
    // becomes 'abc'.
    std::string literal = "'";
    for (char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == ',' || c == '+' || c == '-' || c == ':' || c == '/' || c == '.';
        if (plain) literal += c;
    }
    return literal + "'";
}

std::string SessionValue(TMyConnection& connection, const std::string& variable) {
    // An empty result gives an empty string, which ReadStoredTexts turns into NULL when it puts
    // the setting back.
    auto values = connection.FirstColumn("SELECT @@" + variable);
    return values.empty() ? std::string() : values.front();
}

} // namespace

const std::string& TCatalogueRow::operator[](const std::string& name) const {
    // Static so the returned reference outlives the call; the search is linear, so on duplicate
    // names the first column wins.
    static const std::string kNone;
    for (size_t i = 0; i < names.size(); ++i)
        if (SameTextIgnoringCase(names[i], name)) return values[i];
    return kNone;
}

std::vector<TCatalogueRow> ReadStoredTexts(TMyConnection& connection, const std::string& sql) {
    // Saved before the switch so that both the failure path and the normal path can restore it.
    const std::string results = SessionValue(connection, "character_set_results");
    connection.ExecuteDirect("SET character_set_results = binary");
    std::vector<TCatalogueRow> rows;
    try {
        TMyQuery q(&connection);
        q.UseBinaryProtocol = false;
        q.SQL = sql;
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TCatalogueRow row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                row.names.push_back(q.Field(i).Name());
                row.values.emplace_back(q.Field(i).AsBytes());
            }
            rows.push_back(std::move(row));
        }
        q.Close();
    } catch (...) {
        // Restores the saved setting, then rethrows; an empty saved value is written back as NULL.
        connection.ExecuteDirect("SET character_set_results = " + (results.empty() ? "NULL" : results));
        throw;
    }
    connection.ExecuteDirect("SET character_set_results = " + (results.empty() ? "NULL" : results));
    return rows;
}

bool TRecordedSettings::BackslashEscapes() const {
    // The mode is lower-cased first, so the flag is found in any letter case; an empty mode means
    // escapes are on.
    return AsciiLowerCase(sqlMode).find("no_backslash_escapes") == std::string::npos;
}

TRecordedSettings RecordedSettingsOf(const TCatalogueRow& row) {
    // A column the row lacks leaves its setting empty; for example, a row without time_zone gives
    // no TIME_ZONE in either statement list.
    return {row["sql_mode"], row["character_set_client"], row["collation_connection"],
            row["Database Collation"], row["time_zone"]};
}

std::string CurrentDatabaseCollation(TMyConnection& connection) {
    auto values = connection.FirstColumn(
        "SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
        connection.QuoteString(connection.Database()));
    return values.empty() ? std::string() : values.front();
}

std::vector<std::string> RecordedSettingStatements(const TRecordedSettings& settings,
                                                   const std::string& databaseCollation) {
    // ScriptSettingStatements tests the same field, so @SAVED_TIME_ZONE is only read back when it
    // was saved here.
    const bool zone = !settings.timeZone.empty();
    std::vector<std::string> statements{
        "/*!50003 SET @SAVED_SQL_MODE=@@SQL_MODE, @SAVED_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, "
        "@SAVED_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS, "
        "@SAVED_COLLATION_CONNECTION=@@COLLATION_CONNECTION" +
            std::string(zone ? ", @SAVED_TIME_ZONE=@@TIME_ZONE" : "") + " */",
        "/*!50003 SET SQL_MODE=" + SettingLiteral(settings.sqlMode) +
            ", CHARACTER_SET_CLIENT=" + SettingLiteral(settings.characterSetClient) +
            ", CHARACTER_SET_RESULTS=" + SettingLiteral(settings.characterSetClient) +
            ", COLLATION_CONNECTION=" + SettingLiteral(settings.collationConnection) +
            (zone ? ", TIME_ZONE=" + SettingLiteral(settings.timeZone) : "") + " */"};
    // Example: recorded latin1_swedish_ci against a current utf8mb4_general_ci adds a third
    // statement; an empty recorded collation adds none.
    if (!settings.databaseCollation.empty() && settings.databaseCollation != databaseCollation)
        statements.push_back("/*!50003 ALTER DATABASE COLLATE " + SettingLiteral(settings.databaseCollation) +
                             " */");
    return statements;
}

std::vector<std::string> ScriptSettingStatements(const TRecordedSettings& settings,
                                                 const std::string& databaseCollation) {
    std::vector<std::string> statements;
    // Mirrors the test in RecordedSettingStatements and also needs a known current collation to
    // return to.
    if (!settings.databaseCollation.empty() && settings.databaseCollation != databaseCollation &&
        !databaseCollation.empty())
        statements.push_back("/*!50003 ALTER DATABASE COLLATE " + SettingLiteral(databaseCollation) + " */");
    statements.push_back(
        "/*!50003 SET SQL_MODE=@SAVED_SQL_MODE, CHARACTER_SET_CLIENT=@SAVED_CHARACTER_SET_CLIENT, "
        "CHARACTER_SET_RESULTS=@SAVED_CHARACTER_SET_RESULTS, "
        "COLLATION_CONNECTION=@SAVED_COLLATION_CONNECTION" +
        std::string(settings.timeZone.empty() ? "" : ", TIME_ZONE=@SAVED_TIME_ZONE") + " */");
    return statements;
}

} // namespace kesto
