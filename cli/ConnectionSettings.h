#pragma once
// The connection options every subcommand shares: where the server is (host and port, or a
// local socket), who logs in, TLS, which option files complete them, which database is
// current and which character set the session uses.

#include "platform/mysql/MyConnection.h"

#include <optional>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace kesto::cli {

struct TConnectionSettings {
    std::string host;                    // empty: the option files', else the local host
    int port = 0;                        // 0: the option files', else 3306
    std::string user;                    // empty: the option files', else root
    std::optional<std::string> password; // unset: the option files', else MYSQL_PWD
    bool askPassword = false;            // -p without a value: ask on the terminal
    std::string socket;
    std::string database;
    std::string charset;
    TMyTlsOptions tls;
    std::string defaultsFile;
    std::string defaultsExtraFile;
    bool noDefaults = false;
};

enum class DatabaseOption { Required, Optional, Absent };

// The help group of the connection options, for subcommands that group theirs.
inline constexpr const char* kConnectionGroup = "Connection";

// Registers the connection options (-h, -P, -u, -p, -S, TLS, option files, --charset and, as
// asked, --database) on the subcommand; the values land in settings while the command line
// is parsed. The subcommand's help flag becomes --help alone: -h is the host.
void AddConnectionOptions(CLI::App& command, TConnectionSettings& settings, DatabaseOption database);

// Points a connection (not yet open) at the server the settings name; asks for the password
// on the terminal when the command line said -p without one.
void Configure(TMyConnection& connection, const TConnectionSettings& settings);

// The command line's bare "-p" (a password to be asked for) in the form the parser takes: a
// short option with a value would otherwise swallow the next argument as the password.
inline constexpr const char* kAskPasswordFlag = "--ask-password";
void MarkPasswordPrompts(int argc, char** argv);

} // namespace kesto::cli
