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
            const size_t close = text_.find(c, pos_ + 1);
            pos_ = close == std::string_view::npos ? text_.size() : close + 1;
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
            } else if (rest.starts_with("/*!") || rest.starts_with("/*M!")) {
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

} // namespace

TStatementKind ClassifyStatement(std::string_view text, std::string& table, std::string& charset) {
    table.clear();
    charset.clear();
    HeadReader head(text);
    const std::string_view first = head.Next();
    if (Is(first, {"INSERT", "REPLACE"})) {
        table = RowsTable(head);
        return TStatementKind::Rows;
    }
    if (Is(first, {"SET"})) return SetKind(head, charset);
    if (Is(first, {"USE"})) return TStatementKind::Session;
    if (Is(first, {"BEGIN"}))
        return Is(head.Next(), {"NOT"}) ? TStatementKind::Other : TStatementKind::Transaction;
    if (Is(first, {"START", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "XA"}))
        return TStatementKind::Transaction;
    return TStatementKind::Other;
}

} // namespace kesto
