#include "script/MySQLInfo.h"

#include "platform/CodePage.h"

namespace kesto {
namespace {

constexpr char kBackquote = '`';

bool IsQuoteChar(char c) {
    return c == '`' || c == '"' || c == '\'';
}

// Length in bytes of the code-page character that starts at text[i].
size_t CharLength(const std::string& text, size_t i) {
    return codepage::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

} // namespace

bool TMySQLInfo::IsNameChar(unsigned char c) const {
    return TSQLInfo::IsNameChar(c) || c == '$';
}

bool TMySQLInfo::IsQuotedName(const std::string& name) const {
    return name.size() >= 2 && IsQuoteChar(name.front()) && name.front() == name.back();
}

std::string TMySQLInfo::QuoteName(const std::string& name, char, char) const {
    if (IsQuotedName(name)) return name;
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += kBackquote;
    for (size_t i = 0; i < name.size();) {
        size_t length = CharLength(name, i);
        quoted.append(name, i, length);
        if (length == 1 && name[i] == kBackquote) quoted += kBackquote;
        i += length;
    }
    quoted += kBackquote;
    return quoted;
}

std::string TMySQLInfo::UnquoteName(const std::string& name) const {
    if (!IsQuotedName(name)) return name;
    const char quote = name.front();
    std::string bare;
    size_t lastCharLength = 0;
    bool closed = false;
    for (size_t i = 1; i < name.size();) {
        size_t length = CharLength(name, i);
        if (length == 1 && name[i] == quote) {
            if (i + 1 >= name.size() || name[i + 1] != quote) {
                closed = true; // what follows the closing quote is dropped
                break;
            }
            ++i; // a doubled quote stands for one
        }
        bare.append(name, i, length);
        lastCharLength = length;
        i += length;
    }
    // Every quote was doubled, the last one too: the final quote still closes the name.
    if (!closed) bare.resize(bare.size() - lastCharLength);
    return bare.empty() ? name : bare;
}

const TMySQLInfo& MySQLInfo() {
    static const TMySQLInfo instance;
    return instance;
}

} // namespace kesto
