#pragma once
// The connection options every subcommand shares: where the server is, who logs in, which
// database is current and which character set the session uses.

#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace kesto {
class TMyConnection;
} // namespace kesto

namespace kesto::cli {

struct TConnectionSettings {
    std::string host; // empty: the local host
    int port = 3306;
    std::string user = "root";
    std::string password;
    std::string database;
    std::string charset;
};

enum class DatabaseOption { Required, Optional, Absent };

// Registers --host, --port, --user, --password (or MYSQL_PWD), --charset and, as asked,
// --database on the subcommand; the values land in settings while the command line is parsed.
void AddConnectionOptions(CLI::App& command, TConnectionSettings& settings, DatabaseOption database);

// Points a connection (not yet open) at the server the settings name.
void Configure(TMyConnection& connection, const TConnectionSettings& settings);

} // namespace kesto::cli
