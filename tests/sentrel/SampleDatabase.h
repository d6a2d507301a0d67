#pragma once
// A small database for Sentrel's backups, and the check that a backup file restores it.

#include <string>

namespace kesto::test {

// Creates (or recreates) the database: two tables of assorted values and a view.
void CreateSampleDatabase(const std::string& database);
// The tables and views of the sample database.
inline constexpr int kSampleObjectCount = 3;

// Restores the file with the stock mariadb client into a fresh database and expects every table
// and view to hold what the source holds (structure and rows).
void ExpectRestoresToSameContent(const std::string& dumpFile, const std::string& sourceDatabase);

} // namespace kesto::test
