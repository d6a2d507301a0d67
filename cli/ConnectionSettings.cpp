#include "cli/ConnectionSettings.h"

#include "platform/mysql/MyConnection.h"

#include <CLI/CLI.hpp>

namespace kesto::cli {

void AddConnectionOptions(CLI::App& command, TConnectionSettings& settings, DatabaseOption database) {
    command.add_option("--host", settings.host, "Server host name or address (empty: the local host)");
    command.add_option("--port", settings.port, "Server TCP port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    command.add_option("--user", settings.user, "User name")->capture_default_str();
    // A password on the command line is visible to every user of the machine; MYSQL_PWD is not.
    command
        .add_option("--password", settings.password, "Password (default: the MYSQL_PWD environment variable)")
        ->envname("MYSQL_PWD");
    command.add_option("--charset", settings.charset, "Character set of the session, as SET NAMES takes it");
    if (database == DatabaseOption::Absent) return;
    auto* option = command.add_option("--database", settings.database, "Database to work in");
    if (database == DatabaseOption::Required) option->required();
}

void Configure(TMyConnection& connection, const TConnectionSettings& settings) {
    connection.SetServer(settings.host);
    connection.SetPort(settings.port);
    connection.SetUsername(settings.user);
    connection.SetPassword(settings.password);
    connection.SetDatabase(settings.database);
    connection.Options.Charset = settings.charset;
}

} // namespace kesto::cli
