/*
 * Decides whether a statement is a plain-literal INSERT or REPLACE by running a hand-written
 * recursive-descent reader over its bytes. TReader keeps one cursor p_ into the text: Head
 * consumes the statement head and fills the target, then Rows checks the tuples. Each helper
 * either advances past what it recognises or returns false, after which the cursor no longer
 * matters. Nothing is unescaped or converted: strings and numbers are only stepped over.
 * ReadLiteralRows chains the two halves, passing the tuples as a separate text.
 */
#include "script/LiteralRows.h"

#include "platform/AsciiCase.h"

#include <cstring>

namespace kesto {
namespace {

// Wider than the lexer's blanks: form feed and vertical tab count too.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// A byte that may stand in an unquoted name (bytes from 0x80 on do too: they are never ASCII).
bool IsNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           u >= 0x80;
}

class TReader {
  public:
    // escapes_ changes only how String finds the end of a quoted string.
    TReader(std::string_view text, bool backslashEscapes) : s_(text), escapes_(backslashEscapes) {}

    // Up to and including VALUES.
    bool Head(TRowsTarget& target) {
        SkipBlanks();
        // Each keyword must stand alone: "INSERTED" fails because the 'E' after "INSERT" is a name
        // byte.
        if (!Keyword("INSERT") && !Keyword("REPLACE")) return false;
        SkipBlanks();
        // At most one priority keyword is taken, and IGNORE and INTO are accepted only in this
        // order.
        if (Keyword("LOW_PRIORITY") || Keyword("DELAYED") || Keyword("HIGH_PRIORITY")) SkipBlanks();
        if (Keyword("IGNORE")) SkipBlanks();
        if (Keyword("INTO")) SkipBlanks();
        if (!TableName(target)) return false;
        SkipBlanks();
        if (At('(')) {
            // Column names are checked only for form; none is kept.
            if (!ColumnList()) return false;
            SkipBlanks();
        }
        return Keyword("VALUES") || Keyword("VALUE");
    }

    // (value, ...), ... up to the end of the text.
    bool Rows() {
        for (;;) {
            SkipBlanks();
            if (!Row()) return false;
            SkipBlanks();
            // The text must end right after the last tuple and any blanks, so a ";" or a trailing
            // clause gives false.
            if (AtEnd()) return true;
            if (!At(',')) return false;
            ++p_;
        }
    }

    size_t Position() const { return p_; }

  private:
    bool AtEnd() const { return p_ >= s_.size(); }
    bool At(char c) const { return p_ < s_.size() && s_[p_] == c; }
    char Peek(size_t ahead) const { return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0'; }

    void SkipBlanks() {
        while (p_ < s_.size() && IsBlank(s_[p_]))
            ++p_;
    }

    // The keyword (any letter case), not followed by a byte of a longer name.
    bool Keyword(std::string_view word) {
        // p_ never passes the end here, so the subtraction cannot wrap; letter case is ignored,
        // e.g. "values" matches VALUES.
        if (s_.size() - p_ < word.size() || !SameTextIgnoringCase(s_.substr(p_, word.size()), word))
            return false;
        // Peek yields a zero byte past the end, which is not a name byte, so a keyword may end the
        // text.
        if (IsNameByte(Peek(word.size()))) return false;
        p_ += word.size();
        return true;
    }

    // A name in backquotes ("``" stands for one) or a plain name, in ASCII either way.
    bool Name(std::string& name) {
        name.clear();
        if (At('`')) {
            ++p_;
            while (p_ < s_.size()) {
                const char c = s_[p_++];
                // A non-ASCII or zero byte inside backquotes fails the whole statement.
                if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
                if (c != '`') {
                    name += c;
                } else if (At('`')) {
                    name += '`';
                    ++p_;
                } else {
                    // An empty "``" name is rejected; a missing closing backquote leaves the loop
                    // and fails.
                    return !name.empty();
                }
            }
            return false;
        }
        while (p_ < s_.size() && IsNameByte(s_[p_])) {
            // Because bytes from 0x80 are name bytes, a name with a non-ASCII byte fails here
            // rather than ending as the ASCII part before it.
            if (static_cast<unsigned char>(s_[p_]) >= 0x80) return false;
            name += s_[p_++];
        }
        return !name.empty();
    }

    bool TableName(TRowsTarget& target) {
        std::string first;
        if (!Name(first)) return false;
        // Without a dot the name is the table, and Database is cleared so a reused target keeps no
        // old database.
        if (!At('.')) {
            target.Database.clear();
            target.Table = std::move(first);
            return true;
        }
        ++p_;
        target.Database = std::move(first);
        return Name(target.Table);
    }

    // item, item, ... ")": the rest of a list after its "(".
    template <typename Item> bool ListUpToClose(Item item) {
        for (;;) {
            SkipBlanks();
            if (!item()) return false;
            SkipBlanks();
            if (At(')')) {
                ++p_;
                return true;
            }
            if (!At(',')) return false;
            ++p_;
        }
    }

    bool ColumnList() {
        ++p_; // "("
        std::string name;
        return ListUpToClose([&] { return Name(name); });
    }

    bool Row() {
        if (!At('(')) return false;
        ++p_;
        SkipBlanks();
        if (At(')')) { // "()": every column takes its default
            ++p_;
            return true;
        }
        return ListUpToClose([this] { return Value(); });
    }

    bool Value() {
        if (At('\'')) return String();
        if (At('-') || At('+')) {
            // A sign right before its number: "--" could begin a comment.
            ++p_;
            // After a sign only a number may follow, as in "-5" or "+.5"; "-x" and "--" fail.
            return (IsDigit(Peek(0)) || (At('.') && IsDigit(Peek(1)))) && Number();
        }
        if (IsDigit(Peek(0)) || (At('.') && IsDigit(Peek(1)))) return Number();
        // x or b counts as a literal prefix only when a quote follows at once; otherwise the word
        // falls through to the keywords.
        if ((At('x') || At('X') || At('b') || At('B')) && Peek(1) == '\'') return QuotedBits();
        return Keyword("NULL") || Keyword("TRUE") || Keyword("FALSE") || Keyword("DEFAULT");
    }

    bool String() {
        ++p_; // the opening quote
        const char* const begin = s_.data();
        while (p_ < s_.size()) {
            // Jump to the next byte that matters: the quote, or a backslash when it escapes.
            const char* at = begin + p_;
            const size_t left = s_.size() - p_;
            const char* quote = static_cast<const char*>(std::memchr(at, '\'', left));
            const char* stop = quote;
            // With escapes on, a backslash wins only if it comes before the next quote, so its
            // search is limited to the bytes before that quote.
            if (escapes_) {
                const size_t span = quote ? static_cast<size_t>(quote - at) : left;
                if (const char* backslash = static_cast<const char*>(std::memchr(at, '\\', span)))
                    stop = backslash;
            }
            // No quote left means an unterminated string.
            if (!stop) return false;
            // p_ moves past the stop byte; in 'it''s' the first stop is the quote after "it",
            // which another quote follows, so the scan resumes after the pair.
            p_ = static_cast<size_t>(stop - begin) + 1;
            if (*stop == '\\') {
                // The escaped byte may itself be a quote, as in 'a\'b', and is skipped without
                // ending the string.
                ++p_; // the escaped byte
            } else if (At('\'')) {
                ++p_; // "''" stands for one quote
            } else {
                return true;
            }
        }
        return false;
    }

    bool Number() {
        const auto digits = [this] {
            const size_t from = p_;
            while (IsDigit(Peek(0)))
                ++p_;
            return p_ > from;
        };
        // Hex needs at least one digit and no name byte after, so "0x" alone and "0x1g" fail.
        if (At('0') && (Peek(1) == 'x' || Peek(1) == 'X')) {
            p_ += 2;
            const size_t from = p_;
            while (IsHexDigit(Peek(0)))
                ++p_;
            return p_ > from && !IsNameByte(Peek(0));
        }
        // Only lower-case 0b is a bit prefix; "0B1" goes on as the decimal 0, meets 'B', a name
        // byte, and fails.
        if (At('0') && Peek(1) == 'b') {
            p_ += 2;
            const size_t from = p_;
            while (At('0') || At('1'))
                ++p_;
            return p_ > from && !IsNameByte(Peek(0));
        }
        const bool whole = digits();
        if (At('.')) {
            ++p_;
            // Either side of the point may be empty but not both: "5." and ".5" pass, "." fails.
            if (!digits() && !whole) return false;
        }
        if (At('e') || At('E')) {
            ++p_;
            if (At('+') || At('-')) ++p_;
            // An exponent needs digits: "1e" and "1e+" fail.
            if (!digits()) return false;
        }
        // A trailing name byte, as in "12abc", makes the value no number.
        return !IsNameByte(Peek(0));
    }

    // X'...' (hexadecimal digits) or B'...' (zeros and ones).
    bool QuotedBits() {
        const bool hex = At('x') || At('X');
        p_ += 2;
        // An empty X'' or B'' passes; any other byte before the closing quote fails.
        while (p_ < s_.size() && s_[p_] != '\'') {
            const char c = s_[p_++];
            if (hex ? !IsHexDigit(c) : (c != '0' && c != '1')) return false;
        }
        if (AtEnd()) return false;
        ++p_;
        return true;
    }

    std::string_view s_;
    bool escapes_;
    size_t p_ = 0;
};

} // namespace

bool ReadRowsHead(std::string_view text, TRowsTarget& target, size_t& valuesAt) {
    TReader reader(text, true); // a head holds no string
    if (!reader.Head(target)) return false;
    valuesAt = reader.Position();
    return true;
}

bool RowsAreLiterals(std::string_view tuples, bool backslashEscapes) {
    return TReader(tuples, backslashEscapes).Rows();
}

bool ReadLiteralRows(std::string_view text, bool backslashEscapes, TRowsTarget& target) {
    size_t valuesAt = 0;
    // valuesAt points just past VALUES, so the tuples text starts there and Rows first skips the
    // blanks after the keyword.
    return ReadRowsHead(text, target, valuesAt) && RowsAreLiterals(text.substr(valuesAt), backslashEscapes);
}

} // namespace kesto
