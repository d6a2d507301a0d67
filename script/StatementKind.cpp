#include "script/StatementKind.h"

#include "platform/AsciiCase.h"

#include <initializer_list>

namespace kesto {
namespace {

// Reads the head of a statement word by word: blanks and plain comments are skipped, the
// opening of an executable comment ("/*!", "/*M!" and its version digits) is read past.
class HeadReader {
  public:
    explicit HeadReader(std::string_view text) : text_(text) {}

    // The next word, quoted name or symbol; empty at the end.
    std::string_view Next() {
        SkipBlanksAndComments();
        if (pos_ >= text_.size()) return {};
        const size_t begin = pos_;
        const char c = text_[pos_];
        if (c == '`' || c == '"' || c == '\'') {
            pos_ = QuotedEnd(c, pos_ + 1);
        } else if (IsWordByte(c)) {
            while (pos_ < text_.size() && IsWordByte(text_[pos_]))
                ++pos_;
        } else {
            ++pos_;
        }
        return text_.substr(begin, pos_ - begin);
    }

    // The next byte after blanks, without reading it.
    char Peek() {
        SkipBlanksAndComments();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

  private:
    // Past the closing quote of a name or string opened before from: a doubled quote is one
    // character of it (`a``b` is the name a`b).
    size_t QuotedEnd(char quote, size_t from) const {
        for (;;) {
            const size_t close = text_.find(quote, from);
            if (close == std::string_view::npos) return text_.size();
            if (close + 1 >= text_.size() || text_[close + 1] != quote) return close + 1;
            from = close + 2;
        }
    }

    static bool IsWordByte(char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
               u == '$' || u == '@' || u >= 0x80;
    }

    void SkipBlanksAndComments() {
        while (pos_ < text_.size()) {
            const std::string_view rest = text_.substr(pos_);
            if (static_cast<unsigned char>(rest[0]) <= 32) {
                ++pos_;
            } else if ((rest.starts_with("/*!") || rest.starts_with("/*M!")) && !NoServerRuns(rest)) {
                pos_ += rest[2] == '!' ? 3 : 4;
                while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                    ++pos_;
            } else if (rest.starts_with("/*")) {
                const size_t close = text_.find("*/", pos_ + 2);
                pos_ = close == std::string_view::npos ? text_.size() : close + 2;
            } else if (rest[0] == '#' || (rest.starts_with("--") &&
                                          (rest.size() == 2 || static_cast<unsigned char>(rest[2]) <= 32))) {
                const size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (rest.starts_with("*/")) {
                pos_ += 2; // the end of an executable comment
            } else {
                return;
            }
        }
    }

    // An executable comment for a version no server has (the stock dump's "/*M!999999\- enable
    // the sandbox mode */") is a plain comment to every server.
    static bool NoServerRuns(std::string_view comment) {
        constexpr long kNoServer = 900000;
        long version = 0;
        for (size_t i = comment[2] == '!' ? 3 : 4;
             i < comment.size() && comment[i] >= '0' && comment[i] <= '9'; ++i) {
            version = version * 10 + (comment[i] - '0');
            if (version >= kNoServer) return true; // read no further: a long run of digits overflows
        }
        return false;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

bool Is(std::string_view word, std::initializer_list<std::string_view> uppers) {
    for (std::string_view upper : uppers)
        if (SameTextIgnoringCase(word, upper)) return true;
    return false;
}

std::string_view Unquoted(std::string_view name) {
    if (name.size() >= 2 && (name.front() == '`' || name.front() == '\'' || name.front() == '"'))
        return name.substr(1, name.size() - 2);
    return name;
}

std::string RowsTable(HeadReader& head) {
    std::string_view word = head.Next();
    while (Is(word, {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE", "INTO"}))
        word = head.Next();
    std::string table(word);
    if (head.Peek() == '.') {
        table += head.Next();
        table += head.Next();
    }
    return table;
}

// After the table: the rows are values written out (VALUES, VALUE, SET), not a query's.
bool RowsGivenAsValues(HeadReader& head) {
    if (head.Peek() == '(') { // the column list
        for (std::string_view word = head.Next(); !word.empty() && word != ")"; word = head.Next()) {
        }
    }
    return Is(head.Next(), {"VALUES", "VALUE", "SET"});
}

TStatementKind SetKind(HeadReader& head, std::string& charset) {
    std::string_view word = head.Next();
    while (Is(word, {"SESSION", "LOCAL", "@@SESSION", "@@LOCAL"}) || word == ".")
        word = head.Next();
    if (Is(word, {"AUTOCOMMIT", "@@AUTOCOMMIT", "TRANSACTION"})) return TStatementKind::Transaction;
    if (Is(word, {"NAMES", "CHARSET"})) {
        charset = Unquoted(head.Next());
    } else if (Is(word, {"CHARACTER"})) {
        if (Is(head.Next(), {"SET"})) charset = Unquoted(head.Next());
    }
    return TStatementKind::Session;
}

std::string TableName(HeadReader& head) {
    std::string table(head.Next());
    if (head.Peek() == '.') {
        table += head.Next();
        table += head.Next();
    }
    return table;
}

// What follows the table of a statement that may touch only it; true when it does. A foreign
// key or a query reaches other tables; so does a list of tables.
bool OnlyTable(HeadReader& head, std::string_view verb, std::string_view text) {
    if (Is(verb, {"DROP"})) return head.Next().empty();
    if (Is(verb, {"CREATE"}))
        return head.Peek() == '(' && !ContainsIgnoringCase(text, "REFERENCES") &&
               !ContainsIgnoringCase(text, "SELECT");
    if (Is(verb, {"TRUNCATE"})) return head.Next().empty();
    if (Is(verb, {"ALTER"})) {
        const bool keys = Is(head.Next(), {"DISABLE", "ENABLE"}) && Is(head.Next(), {"KEYS"});
        return keys && head.Next().empty();
    }
    // LOCK TABLES t [[AS] alias] READ [LOCAL] | [LOW_PRIORITY] WRITE [CONCURRENT]
    for (std::string_view word = head.Next(); !word.empty(); word = head.Next())
        if (word == ",") return false;
    return true;
}

TStatementKind OneTableKind(HeadReader& head, std::string_view verb, std::string_view text,
                            std::string& table) {
    std::string_view word = head.Next();
    if (Is(verb, {"CREATE"}) && Is(word, {"OR"}) && Is(head.Next(), {"REPLACE"})) word = head.Next();
    if (Is(verb, {"TRUNCATE"}) && !Is(word, {"TABLE"})) {
        table = word; // TRUNCATE t
    } else if (Is(word, {"TABLE", "TABLES"})) {
        HeadReader probe = head;
        if (Is(probe.Next(), {"IF"})) { // IF [NOT] EXISTS
            head.Next();
            if (Is(head.Next(), {"NOT"})) head.Next();
        }
        table = TableName(head);
    } else {
        return TStatementKind::Other;
    }
    const bool onlyTable = !table.empty() && OnlyTable(head, verb, text);
    if (Is(verb, {"LOCK"})) {
        if (!onlyTable) table.clear(); // several tables: a lock all the same
        return TStatementKind::Lock;
    }
    if (!onlyTable) {
        table.clear();
        return TStatementKind::Other;
    }
    return TStatementKind::OneTable;
}

// FLUSH TABLES [t, ...] WITH READ LOCK and FLUSH TABLES t, ... FOR EXPORT hold their locks as
// LOCK TABLES does, until UNLOCK TABLES.
bool FlushTakesLocks(HeadReader& head, std::string_view text) {
    return Is(head.Next(), {"TABLE", "TABLES"}) &&
           (ContainsIgnoringCase(text, "READ LOCK") || ContainsIgnoringCase(text, "FOR EXPORT"));
}

TTransactionChange CommitOrRollback(HeadReader& head) {
    std::string_view previous;
    for (std::string_view word = head.Next(); !word.empty(); previous = word, word = head.Next()) {
        if (Is(word, {"TO"})) return TTransactionChange::None; // ROLLBACK TO SAVEPOINT
        if (Is(word, {"CHAIN"}) && !Is(previous, {"NO"})) return TTransactionChange::None;
    }
    return TTransactionChange::Ends;
}

TTransactionChange AutocommitChange(HeadReader& head) {
    std::string_view word = head.Next();
    while (Is(word, {"SESSION", "LOCAL", "@@SESSION", "@@LOCAL"}) || word == ".")
        word = head.Next();
    if (!Is(word, {"AUTOCOMMIT", "@@AUTOCOMMIT"})) return TTransactionChange::None;
    word = head.Next();
    if (word == ":") word = head.Next();
    if (word == "=") word = head.Next();
    if (Is(word, {"1", "ON", "TRUE", "'1'", "'ON'"})) return TTransactionChange::AutocommitOn;
    return TTransactionChange::AutocommitOff; // 0, OFF, or a variable whose value only the server knows
}

} // namespace

bool SettingReadsState(std::string_view text) {
    HeadReader head(text);
    for (std::string_view word = head.Next(); !word.empty(); word = head.Next())
        if (Is(word, {"SELECT", "LAST_INSERT_ID", "ROW_COUNT", "FOUND_ROWS"})) return true;
    return false;
}

std::string TemporaryTableCreated(std::string_view text) {
    HeadReader head(text);
    if (!Is(head.Next(), {"CREATE"})) return {};
    std::string_view word = head.Next();
    if (Is(word, {"OR"}) && Is(head.Next(), {"REPLACE"})) word = head.Next();
    if (!Is(word, {"TEMPORARY"}) || !Is(head.Next(), {"TABLE"})) return {};
    HeadReader probe = head;
    if (Is(probe.Next(), {"IF"})) { // IF NOT EXISTS
        head.Next();
        head.Next();
        head.Next();
    }
    return TableName(head);
}

TTransactionChange ClassifyTransaction(std::string_view text) {
    HeadReader head(text);
    const std::string_view first = head.Next();
    if (Is(first, {"START"}))
        return Is(head.Next(), {"TRANSACTION"}) ? TTransactionChange::Begins : TTransactionChange::None;
    if (Is(first, {"BEGIN"})) return TTransactionChange::Begins;
    if (Is(first, {"COMMIT", "ROLLBACK"})) return CommitOrRollback(head);
    if (Is(first, {"XA"})) {
        const std::string_view verb = head.Next();
        if (Is(verb, {"START", "BEGIN"})) return TTransactionChange::Begins;
        if (Is(verb, {"COMMIT", "ROLLBACK"})) return TTransactionChange::Ends;
        return TTransactionChange::None;
    }
    if (Is(first, {"SET"})) return AutocommitChange(head);
    return TTransactionChange::None;
}

TStatementKind ClassifyStatement(std::string_view text, std::string& table, std::string& charset) {
    table.clear();
    charset.clear();
    HeadReader head(text);
    const std::string_view first = head.Next();
    if (Is(first, {"INSERT", "REPLACE"})) {
        table = RowsTable(head);
        if (RowsGivenAsValues(head)) return TStatementKind::Rows;
        table.clear(); // INSERT ... SELECT reads other tables
        return TStatementKind::Other;
    }
    if (Is(first, {"SET"})) return SetKind(head, charset);
    if (Is(first, {"USE"})) return TStatementKind::Session;
    if (Is(first, {"BEGIN"}))
        return Is(head.Next(), {"NOT"}) ? TStatementKind::Other : TStatementKind::Transaction;
    if (Is(first, {"DROP", "CREATE", "TRUNCATE", "ALTER", "LOCK"}))
        return OneTableKind(head, first, text, table);
    if (Is(first, {"UNLOCK"})) return TStatementKind::Unlock;
    if (Is(first, {"FLUSH"}) && FlushTakesLocks(head, text)) return TStatementKind::Lock;
    if (Is(first, {"START", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "XA"}))
        return TStatementKind::Transaction;
    return TStatementKind::Other;
}

} // namespace kesto
