#include "cli/CreateDatabaseCommand.h"

#include "cli/ConnectionSettings.h"
#include "platform/mysql/MyConnection.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace kesto::cli {
namespace {

struct TCreateDatabaseSettings {
    TConnectionSettings connection;
    std::string name;
};

void RunCreateDatabase(const TCreateDatabaseSettings& settings) {
    TMyConnection connection;
    Configure(connection, settings.connection);
    connection.Open();
    // The name goes in as typed, as the manager sends it: an operator who needs a quoted name
    // types the backquotes, and a name the server rejects fails with the server's message.
    connection.ExecuteDirect("create database " + settings.name);
}

} // namespace

TCommand AddCreateDatabaseCommand(CLI::App& kesto) {
    auto settings = std::make_shared<TCreateDatabaseSettings>();
    CLI::App* command = kesto.add_subcommand("create-database", "Create a new, empty database");
    AddConnectionOptions(*command, settings->connection, DatabaseOption::Absent);
    command->add_option("NAME", settings->name, "Name of the database")->required();
    return {command, [settings] { RunCreateDatabase(*settings); }};
}

} // namespace kesto::cli
