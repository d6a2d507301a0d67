#pragma once
// The MySQL connection: one libmariadb session over TCP/IP or a local socket, optionally
// encrypted, optionally completed from the standard option files.

#include "platform/mysql/MyOptionFiles.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace kesto {

// TLS through libmariadb. Any setting asks for an encrypted connection; a server that cannot
// give one, or whose certificate does not verify, is refused.
struct TMyTlsOptions {
    bool Required = false;
    std::string Ca, CaPath, Cert, Key, Cipher, Version;
    int VerifyServerCert = -1; // -1: verify exactly when a CA (file or path) is given

    bool Requested() const;
    bool Verifies() const;
};

struct TMyConnectionOptions {
    std::string Charset;           // character set of the session; empty: the server's default
    bool UseUnicode = false;       // dumps name "utf8" as the script's character set
    bool CheckBackslashes = false; // read the session's SQL mode for NO_BACKSLASH_ESCAPES
    std::string Socket;            // a local socket instead of TCP/IP; the server name is then unused
    TMyTlsOptions Tls;
    // With a group named, the files fill in what is left open here: an empty server or user
    // name, a port of 0 and a password never set (falling back to root, 3306 and MYSQL_PWD).
    TMyOptionFiles OptionFiles;
};

class TMyConnection {
  public:
    TMyConnection() = default;
    ~TMyConnection();
    TMyConnection(const TMyConnection&) = delete;
    TMyConnection& operator=(const TMyConnection&) = delete;

    // Changing a server, port, user name or password that differs from the present one closes
    // an open connection. An empty server means the local host.
    const std::string& Server() const { return server_; }
    void SetServer(const std::string& server);
    int Port() const { return port_; }
    void SetPort(int port);
    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& username);
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& password);
    // The current database. On an open connection, switching it selects the database at once.
    const std::string& Database() const { return database_; }
    void SetDatabase(const std::string& database);

    TMyConnectionOptions Options;

    // Takes every setting of another connection (server, port, user, password or its absence,
    // database, options), to open a second session like it.
    void CopySettings(const TMyConnection& other);

    void Open();
    void Close();
    bool Connected() const { return mysql_ != nullptr; }
    // Opens a closed connection; an open one is pinged and, when the server has dropped it (idle
    // timeout, restart, KILL), opened anew with the same settings. Raises when that fails.
    void EnsureAlive();

    // Holds the connection open for one operation, connecting when needed (and again when the
    // server has dropped it); Release drops the hold and leaves the connection open.
    void Hold();
    void Release();

    // Catalogue lists, bare names in a stable order.
    std::vector<std::string> GetDatabaseNames();
    std::vector<std::string> GetTableNames(); // tables and views of the current database
    std::vector<std::string> GetStoredProcNames();
    std::vector<std::string> GetTriggerNames();

    std::string ServerVersion() const;
    std::string ClientVersion() const;
    int ServerMajorVersion() const;
    // True unless CheckBackslashes is set and the session's SQL mode has NO_BACKSLASH_ESCAPES.
    bool BackslashEscapes();
    // What the server said with its last reply: false while the session's SQL mode has
    // NO_BACKSLASH_ESCAPES (true when not connected). Costs no statement.
    bool ServerTakesBackslashEscapes() const;

    // Executes one statement and discards whatever it returns.
    void ExecuteDirect(std::string_view sql);
    // The value as an SQL string literal in quotes, escaped for this session.
    std::string QuoteString(std::string_view value);
    // The first column of every row of a statement, as text (NULL gives the empty text).
    std::vector<std::string> FirstColumn(std::string_view sql);
    // Column index (from 0) of every row, likewise; the empty text when the rows have no such column.
    std::vector<std::string> Column(std::string_view sql, unsigned index);

    // Raises DatabaseError with the session's last error.
    [[noreturn]] void RaiseError() const;
    st_mysql* Handle();

    // Called when the connection is destroyed, so that components clear their reference.
    void AddDestroyListener(const void* key, std::function<void()> listener);
    void RemoveDestroyListener(const void* key);

  private:
    void CloseIfChanged(bool changed);
    bool ReadsOptionFiles() const { return !Options.OptionFiles.Group.empty(); }
    void ApplyDefaultsBelowFiles(st_mysql* mysql) const;
    TMyOptionOverrides OverridesOfFiles() const;

    std::string server_;
    int port_ = 3306;
    std::string username_;
    std::string password_;
    bool passwordSet_ = false;
    std::string database_;
    st_mysql* mysql_ = nullptr;
    int holds_ = 0;
    int backslashState_ = -1; // -1 unknown, 0 off, 1 on
    std::map<const void*, std::function<void()>> destroyListeners_;
};

} // namespace kesto
