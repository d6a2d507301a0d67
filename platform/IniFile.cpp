/*
 * Treats the INI file as a list of lines, read again on every call. ReadLines drops a UTF-8 byte
 * order mark and the line ends. FindSection finds a section's header and the end of its entries,
 * and FindKey searches only inside that span. ReadString and ReadInteger return the matching key's
 * value or the default. WriteString edits the list in place, by replacing the key's line,
 * inserting after the section's last entry or adding a new section, and WriteLines writes every
 * line back with the file's line end.
 */
#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/Errors.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace kesto {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    // An empty or all-blank text gives an empty view.
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // Names compare after trimming and codepage::UpperCase, so " Main " and "main" are the same
    // section.
    return codepage::UpperCase(Trim(a)) == codepage::UpperCase(Trim(b));
}

// The file as lines without their line ends, plus the line end it uses, so a rewrite keeps it.
struct IniLines {
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
};

IniLines ReadLines(const std::string& fileName) {
    IniLines result;
    std::ifstream in(fileName, std::ios::binary);
    // A file that cannot be opened reads as no lines, so every lookup gives the default and a
    // write creates the file.
    if (!in) return result;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    // One CRLF anywhere makes the whole rewrite use CRLF; getline splits on LF and each line's
    // trailing CR is removed, so files with mixed line ends read either way.
    if (text.find("\r\n") != std::string::npos) result.lineEnd = "\r\n";
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (line.ends_with('\r')) line.pop_back();
        result.lines.push_back(line);
    }
    return result;
}

std::optional<std::string_view> SectionHeader(std::string_view line) {
    std::string_view trimmed = Trim(line);
    // In "[Main] ; note" the section is Main, since text after the first ']' is ignored; a line
    // with '[' but no ']' is no header.
    if (!trimmed.starts_with('[')) return std::nullopt;
    size_t close = trimmed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    return Trim(line).starts_with(';');
}

// The key of a "key=value" line, or nothing for lines that hold no key.
std::optional<std::string_view> KeyOf(std::string_view line) {
    // Comments and headers are ruled out first, so "; a=b" and "[a=b]" hold no key.
    if (IsComment(line) || SectionHeader(line)) return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

std::string UnquotedValue(std::string_view line) {
    // Called only for lines FindKey accepted, which contain '='. "'x'" gives x, while "'x\"" keeps
    // its quotes because the two ends differ.
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Where one section's lines lie: its header line and the line after its last entry. Comments
// and blank lines after the last entry are left to whatever follows, since they usually
// introduce the next section.
struct SectionSpan {
    size_t header;
    size_t endOfKeys;
};

// Only the first header with the name counts, so a later section of the same name is never
// searched. endOfKeys starts just after the header, so a new key in an empty section goes directly
// below it.
std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionHeader(lines[i]);
        if (!name || !SameName(*name, section)) continue;
        SectionSpan span{i, i + 1};
        for (size_t j = i + 1; j < lines.size() && !SectionHeader(lines[j]); ++j)
            if (!Trim(lines[j]).empty() && !IsComment(lines[j])) span.endOfKeys = j + 1;
        return span;
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines, const SectionSpan& span,
                              const std::string& key) {
    // The first match wins, so a later duplicate key is neither read nor replaced.
    for (size_t i = span.header + 1; i < span.endOfKeys; ++i) {
        auto name = KeyOf(lines[i]);
        if (name && SameName(*name, key)) return i;
    }
    return std::nullopt;
}

void WriteLines(const std::string& fileName, const IniLines& ini) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    for (const auto& line : ini.lines)
        out << line << ini.lineEnd;
    out.flush();
    // The stream's fail state covers a failed open and any failed write; errno is read only after
    // the flush.
    if (!out) throw FileCreateError(fileName, std::strerror(errno));
}

// Decimal text with an optional sign, or hexadecimal after "$" or "0x"; blanks may precede it.
std::optional<int> ParseInteger(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : -1;
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        // Stops once the value passes 2^32, which keeps the int64 far from overflow; every result
        // the checks below accept lies within that bound.
        if (value > int64_t{1} << 32) return std::nullopt;
    }
    if (negative) value = -value;
    // Hexadecimal text fills all 32 bits, so 0xFFFFFFFF reads as -1, as 32-bit integers do.
    if (base == 16 && value > INT32_MAX && value <= UINT32_MAX) value -= int64_t{1} << 32;
    // Negative hexadecimal is not wrapped: "-$FFFFFFFF" gives -4294967295 and is rejected here, as
    // is decimal 4294967295.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    IniLines ini = ReadLines(fileName_);
    auto span = FindSection(ini.lines, section);
    if (!span) return defaultValue;
    auto line = FindKey(ini.lines, *span, key);
    if (!line) return defaultValue;
    return UnquotedValue(ini.lines[*line]);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    // The empty default cannot parse, so a missing key and non-numeric text both give
    // defaultValue.
    return ParseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    IniLines ini = ReadLines(fileName_);
    std::string entry = key + "=" + value;
    auto span = FindSection(ini.lines, section);
    if (!span) {
        // A blank line separates a new section from a last line that is not already blank; a
        // missing or empty file starts directly with the header.
        if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.emplace_back();
        ini.lines.push_back("[" + section + "]");
        ini.lines.push_back(entry);
    } else if (auto line = FindKey(ini.lines, *span, key)) {
        // The key is written as the caller spells it, replacing the old spelling and any blanks
        // around '='.
        ini.lines[*line] = entry;
    } else {
        // Goes after the section's last entry, before any trailing comments and blank lines, which
        // FindSection leaves to whatever follows.
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(span->endOfKeys), entry);
    }
    WriteLines(fileName_, ini);
}

} // namespace kesto
