/*
 * Manages one libmariadb session. The identity setters close an open session when a value really
 * changes, so the next Open uses the new settings. Open builds a fresh handle, applies protocol,
 * timeout, character set, TLS and the option-file defaults and overrides, and keeps the handle
 * only once it has connected. Queries reach the server through Handle, which opens on demand.
 * ExecuteDirect and Column consume every result set so the session can take the next statement.
 * Hold and Release count running operations so that EnsureAlive never pings and closes a session
 * in use.
 */
#include "platform/mysql/MyConnection.h"

#include "platform/Errors.h"

#include <mysql.h>

namespace kesto {
namespace {

constexpr unsigned kDefaultPort = 3306;
constexpr const char* kDefaultUser = "root";

// An empty setting is passed as null, so libmariadb treats that argument as not given.
const char* OrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

void ApplyTls(MYSQL* mysql, const TMyTlsOptions& tls) {
    // Without any TLS setting, nothing is applied and the connection stays unencrypted.
    if (!tls.Requested()) return;
    const std::pair<mysql_option, const std::string*> paths[] = {
        {MYSQL_OPT_SSL_CA, &tls.Ca},         {MYSQL_OPT_SSL_CAPATH, &tls.CaPath},
        {MYSQL_OPT_SSL_CERT, &tls.Cert},     {MYSQL_OPT_SSL_KEY, &tls.Key},
        {MYSQL_OPT_SSL_CIPHER, &tls.Cipher}, {MYSQL_OPT_TLS_VERSION, &tls.Version},
    };
    for (const auto& [option, value] : paths)
        if (!value->empty()) mysql_optionsv(mysql, option, value->c_str());
    // Any requested TLS enforces encryption, so a server without TLS is refused rather than used
    // in plain text.
    my_bool enforce = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
    my_bool verify = tls.Verifies() ? 1 : 0;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
}

// libmariadb says only "certificate verify failed" or the like; the operator needs to know
// that the server was refused, not merely unreachable.
std::string ConnectErrorText(MYSQL* mysql, const TMyTlsOptions& tls) {
    std::string text = mysql_error(mysql);
    const unsigned code = mysql_errno(mysql);
    // A failure counts as TLS-related either by its error code or by the words TLS, SSL or
    // certificate in the message. It is rewritten only when TLS was requested, so ordinary
    // failures keep the library's text.
    const bool tlsFailure = code == 2026 || text.find("TLS") != std::string::npos ||
                            text.find("SSL") != std::string::npos ||
                            text.find("certificate") != std::string::npos;
    if (tls.Requested() && tlsFailure)
        return "The server was refused: its TLS connection could not be set up or its certificate did not "
               "verify (" +
               text + ")";
    return text;
}

} // namespace

bool TMyTlsOptions::Requested() const {
    // VerifyServerCert of 0 or the default -1 alone does not request TLS; only a positive value
    // does.
    return Required || !Ca.empty() || !CaPath.empty() || !Cert.empty() || !Key.empty() || !Cipher.empty() ||
           !Version.empty() || VerifyServerCert > 0;
}

bool TMyTlsOptions::Verifies() const {
    // An explicit value wins (0 off, positive on). With -1, verification follows the CA settings:
    // for example, with only Cert set, Verifies is false.
    if (VerifyServerCert >= 0) return VerifyServerCert > 0;
    return !Ca.empty() || !CaPath.empty();
}

TMyConnection::~TMyConnection() {
    // Listeners may remove themselves while being called.
    auto listeners = std::move(destroyListeners_);
    for (auto& [key, listener] : listeners)
        listener();
    // Listeners run before the close, so they still see the session open.
    Close();
}

void TMyConnection::CloseIfChanged(bool changed) {
    if (changed) Close();
}

void TMyConnection::SetServer(const std::string& server) {
    // The comparison uses the old value, before assignment, so a repeated identical setting keeps
    // the session open.
    CloseIfChanged(server != server_);
    server_ = server;
}

void TMyConnection::SetPort(int port) {
    CloseIfChanged(port != port_);
    port_ = port;
}

void TMyConnection::SetUsername(const std::string& username) {
    CloseIfChanged(username != username_);
    username_ = username;
}

// Each setter closes the session only on a real difference. SetDatabase on an open session selects
// the other database at once. The copied Options take effect at the next Open.
void TMyConnection::CopySettings(const TMyConnection& other) {
    SetServer(other.server_);
    SetPort(other.port_);
    SetUsername(other.username_);
    if (other.passwordSet_) {
        SetPassword(other.password_);
    } else {
        // A password that is set differs from an absent one, even if empty, so dropping it closes
        // the session.
        CloseIfChanged(passwordSet_);
        password_.clear();
        passwordSet_ = false;
    }
    SetDatabase(other.database_);
    Options = other.Options;
}

void TMyConnection::SetPassword(const std::string& password) {
    // Setting a password for the first time closes even when the text is unchanged. With option
    // files read, an unset password connects with null and an empty one does not.
    CloseIfChanged(password != password_ || !passwordSet_);
    password_ = password;
    passwordSet_ = true;
}

void TMyConnection::SetDatabase(const std::string& database) {
    // Only an open session switches at once, and only to a different, non-empty name. An empty
    // name just forgets the current one.
    if (mysql_ && database != database_ && !database.empty()) {
        // RaiseError throws before database_ is assigned, so a failed switch keeps the old name.
        if (mysql_select_db(mysql_, database.c_str()) != 0) RaiseError();
    }
    database_ = database;
}

void TMyConnection::Open() {
    if (mysql_) return;
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql) throw DatabaseError("Out of memory while connecting");
    unsigned protocol = Options.Socket.empty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    // Connecting gives up after 10 seconds.
    unsigned timeout = 10;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (!Options.Charset.empty()) mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, Options.Charset.c_str());
    ApplyTls(mysql, Options.Tls);
    bool connected = false;
    // Any exception from the block frees the handle before being rethrown, since mysql_ is not yet
    // set.
    try {
        const bool files = ReadsOptionFiles();
        if (files) ApplyDefaultsBelowFiles(mysql);
        // The reading object is constructed before mysql_real_connect and lives to the end of the
        // try block.
        TMyOptionFileReading reading(mysql, Options.OptionFiles,
                                     files ? OverridesOfFiles() : TMyOptionOverrides{});
        // An empty server means this machine, reached over TCP/IP like any other (unless the
        // option files name one); a socket is always this machine's.
        std::string host = server_.empty() && !files ? "localhost" : server_;
        // A socket always means this machine, whatever server_ says.
        if (!Options.Socket.empty()) host = "localhost";
        // With option files, an empty user name is left open for the files. Without them, the
        // empty name is sent as it is.
        const char* user = files ? OrNull(username_) : username_.c_str();
        const char* password = files && !passwordSet_ ? nullptr : password_.c_str();
        const char* db = database_.empty() ? nullptr : database_.c_str();
        // CLIENT_MULTI_RESULTS lets statements such as procedure calls return several result sets,
        // which ExecuteDirect and Column then consume.
        connected = mysql_real_connect(mysql, OrNull(host), user, password, db, static_cast<unsigned>(port_),
                                       OrNull(Options.Socket), CLIENT_MULTI_RESULTS) != nullptr;
    } catch (...) {
        mysql_close(mysql);
        throw;
    }
    if (!connected) {
        // The message and code live on the handle, so they are taken before mysql_close frees it.
        DatabaseError error(ConnectErrorText(mysql, Options.Tls), mysql_errno(mysql));
        mysql_close(mysql);
        throw error;
    }
    mysql_ = mysql;
    // A new session may have another SQL mode, so BackslashEscapes must query it again.
    backslashState_ = -1;
}

// The built-in defaults, set before the files are read so that the files override them.
void TMyConnection::ApplyDefaultsBelowFiles(MYSQL* mysql) const {
    mysql_optionsv(mysql, MARIADB_OPT_USER, kDefaultUser);
    unsigned port = kDefaultPort;
    mysql_optionsv(mysql, MARIADB_OPT_PORT, &port);
}

// libmariadb applies the files over options set beforehand: the program's own choices are
// handed to it once more, after the files.
TMyOptionOverrides TMyConnection::OverridesOfFiles() const {
    // For example, Charset "utf8mb4" plus a Ca with VerifyServerCert -1 gives
    // default-character-set, ssl-ca, ssl-enforce=1 and ssl-verify-server-cert=1.
    TMyOptionOverrides overrides;
    const TMyTlsOptions& tls = Options.Tls;
    const std::pair<const char*, const std::string*> values[] = {
        {"default-character-set", &Options.Charset},
        {"ssl-ca", &tls.Ca},
        {"ssl-capath", &tls.CaPath},
        {"ssl-cert", &tls.Cert},
        {"ssl-key", &tls.Key},
        {"ssl-cipher", &tls.Cipher},
        {"tls-version", &tls.Version},
    };
    for (const auto& [key, value] : values)
        if (!value->empty()) overrides.emplace_back(key, *value);
    if (tls.Requested()) overrides.emplace_back("ssl-enforce", "1");
    if (tls.Requested() && tls.Verifies()) overrides.emplace_back("ssl-verify-server-cert", "1");
    return overrides;
}

void TMyConnection::Close() {
    if (!mysql_) return;
    mysql_close(mysql_);
    mysql_ = nullptr;
    // Holds belong to the closed session, so a reopened one starts unheld.
    holds_ = 0;
}

void TMyConnection::EnsureAlive() {
    // While any hold is outstanding there is no ping, so an operation in progress never loses its
    // session here. Open then does nothing when the session is still there.
    if (mysql_ && holds_ == 0 && mysql_ping(mysql_) != 0) Close();
    Open();
}

void TMyConnection::Hold() {
    // If reconnecting raises, the hold is not counted.
    EnsureAlive();
    ++holds_;
}

void TMyConnection::Release() {
    // Extra releases never drive the count below zero.
    if (holds_ > 0) --holds_;
}

st_mysql* TMyConnection::Handle() {
    Open();
    return mysql_;
}

void TMyConnection::RaiseError() const {
    if (!mysql_) throw DatabaseError("Not connected");
    throw DatabaseError(mysql_error(mysql_), mysql_errno(mysql_));
}

void TMyConnection::ExecuteDirect(std::string_view sql) {
    MYSQL* mysql = Handle();
    if (mysql_real_query(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0) RaiseError();
    // mysql_next_result answers 0 for another result, -1 for none and a positive value for an
    // error. Every result is freed so the session can accept its next command.
    for (;;) {
        if (MYSQL_RES* result = mysql_use_result(mysql)) mysql_free_result(result);
        int next = mysql_next_result(mysql);
        if (next > 0) RaiseError();
        if (next < 0) break;
    }
}

std::string TMyConnection::QuoteString(std::string_view value) {
    MYSQL* mysql = Handle();
    // Room for the opening quote, up to two bytes per input byte, the terminator and the closing
    // quote. For example "a'b" (3 bytes) gets 9. It escapes to a\'b (n = 4), is cut to 5 and ends
    // as 'a\'b'. With NO_BACKSLASH_ESCAPES on the session, libmariadb doubles the quote instead.
    std::string quoted(value.size() * 2 + 3, '\0');
    quoted[0] = '\'';
    unsigned long n = mysql_real_escape_string(mysql, quoted.data() + 1, value.data(),
                                               static_cast<unsigned long>(value.size()));
    quoted.resize(n + 1);
    quoted += '\'';
    return quoted;
}

std::vector<std::string> TMyConnection::FirstColumn(std::string_view sql) {
    return Column(sql, 0);
}

std::vector<std::string> TMyConnection::Column(std::string_view sql, unsigned index) {
    MYSQL* mysql = Handle();
    if (mysql_real_query(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0) RaiseError();
    MYSQL_RES* result = mysql_store_result(mysql);
    // No result with no error means the statement returned no rows set, which gives an empty list.
    if (!result) {
        if (mysql_errno(mysql) != 0) RaiseError();
        return {};
    }
    std::vector<std::string> values;
    // A missing column is checked once; then every row yields the empty text, as a NULL does.
    const bool present = index < mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        unsigned long* lengths = mysql_fetch_lengths(result);
        values.emplace_back(present && row[index] ? std::string(row[index], lengths[index]) : std::string());
    }
    mysql_free_result(result);
    // Remaining result sets are stored and freed so the session is ready for its next statement.
    while (mysql_next_result(mysql) == 0) {
        if (MYSQL_RES* more = mysql_store_result(mysql)) mysql_free_result(more);
    }
    return values;
}

std::vector<std::string> TMyConnection::GetDatabaseNames() {
    return FirstColumn("SHOW DATABASES");
}

std::vector<std::string> TMyConnection::GetTableNames() {
    // Without a current database, no statement is sent and the list is empty.
    if (database_.empty()) return {};
    return FirstColumn("SHOW TABLES");
}

std::vector<std::string> TMyConnection::GetStoredProcNames() {
    if (database_.empty()) return {};
    // Functions first: a procedure may call them, and both are created in this order on restore.
    return FirstColumn("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                       QuoteString(database_) + " ORDER BY ROUTINE_TYPE, ROUTINE_NAME");
}

std::vector<std::string> TMyConnection::GetTriggerNames() {
    if (database_.empty()) return {};
    // The action order keeps several triggers of one table and event firing in their order.
    return FirstColumn("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                       QuoteString(database_) +
                       " ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER");
}

std::string TMyConnection::ServerVersion() const {
    return mysql_ ? mysql_get_server_info(mysql_) : "";
}

std::string TMyConnection::ClientVersion() const {
    return mysql_get_client_info();
}

int TMyConnection::ServerMajorVersion() const {
    // The library reports the version as major × 10000 + minor × 100 + patch; 100611 gives 10.
    return mysql_ ? static_cast<int>(mysql_get_server_version(mysql_) / 10000) : 0;
}

bool TMyConnection::ServerTakesBackslashEscapes() const {
    // The flag comes from the status of the server's last reply on this handle.
    return !mysql_ || (mysql_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
}

bool TMyConnection::BackslashEscapes() {
    // The answer is cached per session: the first call runs one query, and Open resets it. An
    // empty reply counts as backslashes on.
    if (!Options.CheckBackslashes) return true;
    if (backslashState_ < 0) {
        auto mode = FirstColumn("SELECT @@SESSION.sql_mode");
        backslashState_ =
            (!mode.empty() && mode[0].find("NO_BACKSLASH_ESCAPES") != std::string::npos) ? 0 : 1;
    }
    return backslashState_ == 1;
}

void TMyConnection::AddDestroyListener(const void* key, std::function<void()> listener) {
    // A second listener under the same key replaces the first.
    destroyListeners_[key] = std::move(listener);
}

void TMyConnection::RemoveDestroyListener(const void* key) {
    destroyListeners_.erase(key);
}

} // namespace kesto
