/*
 * Puts the connection options shared by the subcommands on a CLI11 parser and turns the parsed
 * values into a TMyConnection. MarkPasswordPrompts has to rewrite argv before parsing.
 * AddConnectionOptions binds the options to a TConnectionSettings that parsing fills, and
 * Configure runs later, when the command acts. While option files are read, an empty or zero value
 * is passed on unchanged so the files can supply it; with --no-defaults, the built-in port and
 * user apply instead.
 */
#include "cli/ConnectionSettings.h"

#include "cli/PasswordPrompt.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <cstring>

namespace kesto::cli {
namespace {

// Passed first in OptionFiles by Configure.
constexpr const char* kOptionGroup = "kesto"; // read beside [client] in the option files
constexpr int kDefaultPort = 3306;
constexpr const char* kDefaultUser = "root";

void AddServerOptions(CLI::App& command, TConnectionSettings& settings) {
    command.add_option("-h,--host", settings.host, "Server host name or address (default: the local host)")
        ->group(kConnectionGroup);
    // The range keeps 0 free as the "not given" mark that Configure tests.
    command.add_option("-P,--port", settings.port, "Server TCP port (default: 3306)")
        ->check(CLI::Range(1, 65535))
        ->group(kConnectionGroup);
    command.add_option("-S,--socket", settings.socket, "Local socket file of the server, instead of TCP/IP")
        ->group(kConnectionGroup);
    command.add_option("-u,--user", settings.user, "User name (default: root)")->group(kConnectionGroup);
    // A password on the command line is visible to every user of the machine; -p alone asks
    // for it, and MYSQL_PWD or an option file keep it off the command line too.
    command
        .add_option_function<std::string>(
            "-p,--password", [&settings](const std::string& password) { settings.password = password; },
            "Password; -p alone asks for it on the terminal (default: the option files, then MYSQL_PWD)")
        ->group(kConnectionGroup);
    // The value of -p lands through a function, so the optional is engaged only when a value is
    // given; -p "" still sets an empty password. This flag takes the bare -p that
    // MarkPasswordPrompts rewrites, and its empty group keeps it out of the help.
    command.add_flag(kAskPasswordFlag, settings.askPassword)->group("");
}

void AddTlsOptions(CLI::App& command, TMyTlsOptions& tls) {
    command.add_flag("--ssl", tls.Required, "Require an encrypted (TLS) connection")->group(kConnectionGroup);
    // The paths table and the help table are paired by index, so an option added to one needs its
    // text at the same place in the other.
    const std::pair<const char*, std::string*> paths[] = {
        {"--ssl-ca", &tls.Ca},   {"--ssl-capath", &tls.CaPath}, {"--ssl-cert", &tls.Cert},
        {"--ssl-key", &tls.Key}, {"--ssl-cipher", &tls.Cipher}, {"--tls-version", &tls.Version},
    };
    const char* help[] = {
        "File of the certificate authority that signed the server's certificate (turns on its verification)",
        "Folder of certificate authority files (turns on verification)",
        "Client certificate file",
        "Client key file",
        "Permitted TLS ciphers",
        "Permitted TLS versions, e.g. TLSv1.2,TLSv1.3",
    };
    for (size_t i = 0; i < std::size(paths); ++i)
        command.add_option(paths[i].first, *paths[i].second, help[i])->group(kConnectionGroup);
    // The flag only ever sets VerifyServerCert to 1; without it, the value in tls stays as it was.
    command
        .add_flag_function(
            "--ssl-verify-server-cert", [&tls](int64_t) { tls.VerifyServerCert = 1; },
            "Verify the server's certificate and name (on when a CA is given)")
        ->group(kConnectionGroup);
}

void AddOptionFileOptions(CLI::App& command, TConnectionSettings& settings) {
    auto* file = command
                     .add_option("--defaults-file", settings.defaultsFile,
                                 "Read only this option file ([client] and [kesto] groups)")
                     ->check(CLI::ExistingFile)
                     ->group(kConnectionGroup);
    auto* extra = command
                      .add_option("--defaults-extra-file", settings.defaultsExtraFile,
                                  "Read this option file too, after the system-wide ones")
                      ->check(CLI::ExistingFile)
                      ->group(kConnectionGroup);
    // Naming --no-defaults together with either file option is a usage error.
    command.add_flag("--no-defaults", settings.noDefaults, "Read no option file")
        ->excludes(file)
        ->excludes(extra)
        ->group(kConnectionGroup);
}

std::string PasswordOf(const TConnectionSettings& settings) {
    // Order of sources: the terminal prompt, then the value of -p, then MYSQL_PWD, then an empty
    // password.
    if (settings.askPassword) return ReadPasswordFromTerminal("Enter password: ");
    if (settings.password) return *settings.password;
    const char* environment = std::getenv("MYSQL_PWD");
    return environment ? environment : "";
}

} // namespace

void AddConnectionOptions(CLI::App& command, TConnectionSettings& settings, DatabaseOption database) {
    // Comes before the server options, because CLI11's default help flag also claims -h, which is
    // the host here.
    command.set_help_flag("--help", "Print this help message and exit");
    AddServerOptions(command, settings);
    AddTlsOptions(command, settings.tls);
    AddOptionFileOptions(command, settings);
    command.add_option("--charset", settings.charset, "Character set of the session, as SET NAMES takes it")
        ->group(kConnectionGroup);
    if (database == DatabaseOption::Absent) return;
    auto* option = command.add_option("--database", settings.database, "Database to work in");
    if (database == DatabaseOption::Required) option->required();
}

void Configure(TMyConnection& connection, const TConnectionSettings& settings) {
    const bool files = !settings.noDefaults;
    connection.SetServer(settings.host);
    // With option files, 0 is passed on for them to fill; with --no-defaults and no -P it becomes
    // 3306. -P 3307 gives 3307 either way.
    connection.SetPort(settings.port != 0 || files ? settings.port : kDefaultPort);
    // The user follows the same rule as the port, with root as the fallback. On the next line,
    // --no-defaults always sets a password, possibly the empty one, and the -p prompt happens
    // there, after parsing has succeeded.
    connection.SetUsername(!settings.user.empty() || files ? settings.user : kDefaultUser);
    // Left unset, the option files' password applies, and libmariadb falls back to MYSQL_PWD.
    if (!files || settings.password || settings.askPassword) connection.SetPassword(PasswordOf(settings));
    connection.SetDatabase(settings.database);
    connection.Options.Charset = settings.charset;
    connection.Options.Socket = settings.socket;
    connection.Options.Tls = settings.tls;
    // With --no-defaults, OptionFiles is left as it was.
    if (files)
        connection.Options.OptionFiles = {kOptionGroup, settings.defaultsFile, settings.defaultsExtraFile};
}

void MarkPasswordPrompts(int argc, char** argv) {
    // Static, so the pointer stored into argv stays valid for as long as argv is parsed.
    static std::string askPassword = kAskPasswordFlag;
    for (int i = 1; i < argc; ++i) {
        // Arguments after -- are left alone, and only a bare -p is rewritten; -psecret and
        // --password keep their form. For example, dump -p -u bob becomes dump --ask-password -u
        // bob, where -u would otherwise be taken as the password.
        if (std::strcmp(argv[i], "--") == 0) return;
        if (std::strcmp(argv[i], "-p") == 0) argv[i] = askPassword.data();
    }
}

} // namespace kesto::cli
