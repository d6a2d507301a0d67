#include "dump/BinaryLiterals.h"

#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"
#include "script/ScriptSplitter.h"

#include <vector>

namespace kesto {
namespace {

// Column types that read a string the same whatever its character set.
constexpr const char* kPlainTypes =
    "'tinyint','smallint','mediumint','int','bigint','decimal','float','double','bit',"
    "'date','datetime','timestamp','time','year',"
    "'binary','varbinary','tinyblob','blob','mediumblob','longblob'";
// Column types whose value is the string's bytes when the character sets agree.
constexpr const char* kTextTypes = "'char','varchar','tinytext','text','mediumtext','longtext','enum','set'";

bool IsPlainName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// A name in backquotes, a backquote in it doubled.
std::string QuotedName(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    return quoted + "`";
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The answer to a catalogue query; nothing when the server refuses it (the rows then simply
// go as they are written, and a lost connection shows with the next statement).
std::vector<std::string> AskOrNothing(TMyConnection& connection, const std::string& sql) {
    try {
        return connection.FirstColumn(sql);
    } catch (const DatabaseError&) {
        return {};
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte a "\xHH" escape at from stands for, when it is one of a byte from 0x80; else -1.
int EscapedHighByte(std::string_view text, size_t from) {
    if (from + 4 > text.size() || text[from] != '\\' || text[from + 1] != 'x') return -1;
    const int high = HexDigit(text[from + 2]);
    const int low = HexDigit(text[from + 3]);
    if (high < 8 || low < 0) return -1;
    return high * 16 + low;
}

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                              : lead >= 0xE0                ? 3
                              : lead >= 0xC2                ? 2
                                                            : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

} // namespace

std::string TBinaryLiterals::ReadableMessage(std::string_view message) {
    std::string readable;
    readable.reserve(message.size());
    for (size_t i = 0; i < message.size();) {
        std::string bytes;
        size_t end = i;
        for (int byte; (byte = EscapedHighByte(message, end)) >= 0; end += 4)
            bytes += static_cast<char>(byte);
        if (bytes.empty()) {
            readable += message[i++];
            continue;
        }
        if (IsUtf8(bytes))
            readable += bytes;
        else
            readable.append(message.substr(i, end - i));
        i = end;
    }
    return readable;
}

const char* TBinaryLiterals::SwitchToBinary() {
    return "SET character_set_client=binary, character_set_connection=binary";
}

void TBinaryLiterals::Forget() {
    sessionKnown_ = false;
    tableKnown_ = false;
}

bool TBinaryLiterals::Suits(const TScriptStatement& statement, const std::function<void()>& settle) {
    if (!sessionKnown_) {
        settle();
        ReadSession();
    }
    if (!sessionSuits_) return false;
    TRowsTarget target;
    size_t valuesAt = 0;
    if (!ReadRowsHead(statement.Text, target, valuesAt)) return false;
    if (!tableKnown_ || target.Database != table_.Database || target.Table != table_.Table) {
        settle();
        tableSuits_ = TableSuits(target);
        table_ = std::move(target);
        tableKnown_ = true;
    }
    // The values are read only for a table that takes them: for any other the answer is no already.
    return tableSuits_ &&
           RowsAreLiterals(std::string_view(statement.Text).substr(valuesAt), backslashEscapes_);
}

void TBinaryLiterals::ReadSession() {
    sessionKnown_ = true;
    sessionSuits_ = false;
    // What the server said last: nothing is in flight, so it is the mode the statements run under.
    backslashEscapes_ = connection_.ServerTakesBackslashEscapes();
    const std::vector<std::string> values = AskOrNothing(
        connection_,
        "SELECT CONCAT_WS(',', @@character_set_client, @@character_set_connection, @@collation_connection)");
    if (values.size() != 1) return;
    const std::vector<std::string> parts = SplitCommas(values[0]);
    if (parts.size() != 3) return;
    const std::string& client = parts[0];
    const std::string& collation = parts[2];
    if (client != parts[1] || (client != "utf8mb4" && client != "utf8mb3") || !IsPlainName(collation)) return;
    charset_ = client;
    switchBack_ = "SET character_set_client=" + client + ", collation_connection=" + collation;
    sessionSuits_ = true;
}

bool TBinaryLiterals::TableSuits(const TRowsTarget& target) {
    // The session may be under the binary character set already (rows of another table came
    // just before): the charset is named, not read from the session. Names are ASCII.
    const std::string schema =
        target.Database.empty() ? "DATABASE()" : connection_.QuoteString(target.Database);
    const std::string name = connection_.QuoteString(target.Table);
    const std::string where = " WHERE TABLE_SCHEMA = " + schema + " AND TABLE_NAME = " + name;
    const std::string unsuitable = " AND (IS_GENERATED <> 'NEVER' OR NOT (DATA_TYPE IN (" +
                                   std::string(kPlainTypes) + ") OR (DATA_TYPE IN (" + kTextTypes +
                                   ") AND CHARACTER_SET_NAME = '" + charset_ + "')))";
    // One row: the base tables of that name, their columns, the unsuitable ones, the triggers.
    std::string sql = "SELECT CONCAT_WS(',', ";
    sql += "(SELECT COUNT(*) FROM information_schema.TABLES" + where +
           " AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED')), ";
    sql += "(SELECT COUNT(*) FROM information_schema.COLUMNS" + where + "), ";
    sql += "(SELECT COUNT(*) FROM information_schema.COLUMNS" + where + unsuitable + "), ";
    sql += "(SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = " + schema +
           " AND EVENT_OBJECT_TABLE = " + name + "))";
    const std::vector<std::string> values = AskOrNothing(connection_, sql);
    if (values.size() != 1) return false;
    const std::vector<std::string> counts = SplitCommas(values[0]);
    if (counts.size() != 4 || counts[0] != "1" || counts[1] == "0" || counts[2] != "0" || counts[3] != "0")
        return false;
    // The catalogue knows nothing of the session's temporary tables, and one may stand in for the
    // base table of its name: the server's own description of the name tells.
    const std::string quoted = target.Database.empty()
                                   ? QuotedName(target.Table)
                                   : QuotedName(target.Database) + "." + QuotedName(target.Table);
    std::vector<std::string> create;
    try {
        create = connection_.Column("SHOW CREATE TABLE " + quoted, 1);
    } catch (const DatabaseError&) {
        return false;
    }
    return create.size() == 1 && create.front().starts_with("CREATE TABLE ");
}

} // namespace kesto
