// kesto: the command-line front end to the dump engine, for operators, cron jobs and the
// end-to-end tests. Exit status: 0 done, 1 the work failed, 2 the command line was wrong.

#include "cli/Command.h"
#include "cli/ConnectionSettings.h"
#include "cli/CreateDatabaseCommand.h"
#include "cli/DatabasesCommand.h"
#include "cli/DumpCommand.h"
#include "cli/RestoreCommand.h"
#include "cli/TablesCommand.h"
#include "platform/ExceptionHandler.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Server messages may span lines; a cron mail or a log reader expects one line per error.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void PrintError(const std::exception& error) {
    std::fprintf(stderr, "kesto: %s\n", OneLine(error.what()).c_str());
}

// "A subcommand is required" would hide a mistyped one; name what was typed instead.
std::string UsageErrorText(const CLI::App& kesto, const CLI::ParseError& error) {
    const std::vector<std::string> unused = kesto.remaining();
    if (kesto.get_subcommands().empty() && !unused.empty())
        return "unknown command \"" + unused.front() + "\"";
    return OneLine(error.what());
}

int ReportParseError(const CLI::App& kesto, const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return kesto.exit(error); // --help, --version
    std::fprintf(stderr, "kesto: %s (see kesto --help)\n", UsageErrorText(kesto, error).c_str());
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kesto::cli;
    kesto::SetExceptionHandler(PrintError);
    // Past a file size limit the write is to fail with EFBIG and be reported, not kill kesto
    // and leave a partial file behind.
    std::signal(SIGXFSZ, SIG_IGN);

    CLI::App kesto{"Dumps MySQL and MariaDB databases to SQL scripts.", "kesto"};
    kesto.set_version_flag("--version", "kesto " KESTO_VERSION);
    kesto.require_subcommand(1);
    // The last of a repeated option wins, so that a wrapper script can override its defaults.
    kesto.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    const std::vector<TCommand> commands{
        AddDumpCommand(kesto),           AddDatabasesCommand(kesto), AddTablesCommand(kesto),
        AddCreateDatabaseCommand(kesto), AddRestoreCommand(kesto),
    };

    MarkPasswordPrompts(argc, argv);
    try {
        kesto.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return ReportParseError(kesto, error);
    }
    try {
        for (const auto& command : commands)
            if (command.parser->parsed()) command.run();
    } catch (const std::exception& error) {
        kesto::HandleException(error);
        return kFailed;
    }
    return 0;
}
