/*
 * Registers the databases subcommand without a --database option. The parser and the returned
 * action share the settings; the action configures and opens a connection, then prints each name
 * from GetDatabaseNames through PrintLines.
 */
#include "cli/DatabasesCommand.h"

#include "cli/ConnectionSettings.h"
#include "cli/ListingOutput.h"
#include "platform/mysql/MyConnection.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace kesto::cli {
namespace {

void RunDatabases(const TConnectionSettings& settings) {
    TMyConnection connection;
    Configure(connection, settings);
    connection.Open();
    PrintLines(connection.GetDatabaseNames());
}

} // namespace

TCommand AddDatabasesCommand(CLI::App& kesto) {
    auto settings = std::make_shared<TConnectionSettings>();
    CLI::App* command = kesto.add_subcommand("databases", "List the server's databases");
    AddConnectionOptions(*command, *settings, DatabaseOption::Absent);
    return {command, [settings] { RunDatabases(*settings); }};
}

} // namespace kesto::cli
