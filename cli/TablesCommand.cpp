/*
 * Registers the tables subcommand, whose connection options require a database; the action
 * connects and prints the table names.
 */
#include "cli/TablesCommand.h"

#include "cli/ConnectionSettings.h"
#include "cli/ListingOutput.h"
#include "platform/mysql/MyConnection.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace kesto::cli {
namespace {

void RunTables(const TConnectionSettings& settings) {
    TMyConnection connection;
    Configure(connection, settings);
    connection.Open();
    PrintLines(connection.GetTableNames());
}

} // namespace

TCommand AddTablesCommand(CLI::App& kesto) {
    // The settings are held in a shared_ptr so that the action lambda, run after parsing, still
    // sees what the options filled in.
    auto settings = std::make_shared<TConnectionSettings>();
    CLI::App* command = kesto.add_subcommand("tables", "List the tables and views of a database");
    AddConnectionOptions(*command, *settings, DatabaseOption::Required);
    return {command, [settings] { RunTables(*settings); }};
}

} // namespace kesto::cli
