#pragma once
// Which columns of a table a dump writes. SELECT * leaves out INVISIBLE columns, and a value
// given for a generated column is a warning in MariaDB and an error in strict mode and MySQL 8;
// a table with either is read with a column list and its INSERT names its columns. With history,
// a system-versioned table is read at every time, its row start and row end included.

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class TMyConnection;

struct TDumpColumns {
    std::vector<std::string> names;     // the columns whose values are written, in table order
    std::vector<std::string> generated; // computed by the server: never written
    bool listed = false;                // SELECT * would not give exactly `names`
    bool allTimes = false;              // rows of every time: FOR SYSTEM_TIME ALL

    bool IsGenerated(std::string_view column) const;
    // What follows the table's name in the statements that read it.
    std::string TimeClause() const { return allTimes ? " FOR SYSTEM_TIME ALL" : ""; }
    // "SELECT * FROM " + table, or the column list in backquotes, with the time clause.
    std::string SelectStatement(const std::string& table) const;
};

// table: the name as the script writes it (quoted where needed, perhaps with its database).
// withHistory: a system-versioned table is read with its history rows.
TDumpColumns ReadDumpColumns(TMyConnection& connection, const std::string& table, bool withHistory);

} // namespace kesto
