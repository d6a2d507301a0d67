#pragma once
// How a multi-line text becomes script lines: cut at every CR LF pair, lone CR and lone LF; a
// line break at the very end starts no further line, a NUL byte ends the text, and an empty text
// gives no line. Server texts therefore reach the script with CR LF line ends whatever they used.
//
// A definition (a routine, trigger, event or view) is cut the same way, except where the break
// lies inside a quoted string or a quoted name: there the bytes are part of the value, and the
// restore must see them exactly as the server gave them. Such a line simply holds the break.

#include <string_view>

namespace kesto {

template <typename Emit> void ForEachScriptLine(std::string_view text, Emit emit) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        emit(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) emit(text.substr(start));
}

namespace script_lines {

// The end of the quoted text that opens at `open` (the index just past its closing quote, or the
// text's end). A doubled quote stays inside; with backslash escapes a backslash takes the next
// byte with it in strings (never in backquoted names).
inline size_t QuotedEnd(std::string_view text, size_t open, bool backslashEscapes) {
    const char quote = text[open];
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && backslashEscapes && quote != '`') {
            ++i;
            continue;
        }
        if (text[i] != quote) continue;
        if (i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return text.size();
}

// True when a comment that runs to the end of its line opens at `at` ("-- " or "#").
inline bool LineCommentAt(std::string_view text, size_t at) {
    if (text[at] == '#') return true;
    return text.substr(at, 2) == "--" &&
           (at + 2 == text.size() || static_cast<unsigned char>(text[at + 2]) <= ' ');
}

} // namespace script_lines

// Like ForEachScriptLine, but line breaks inside quoted strings and quoted names stay in the
// line. `backslashEscapes` is false when the text was recorded under NO_BACKSLASH_ESCAPES.
template <typename Emit> void ForEachDefinitionLine(std::string_view text, bool backslashEscapes, Emit emit) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    size_t start = 0;
    size_t i = 0;
    bool inBlockComment = false; // a quote in a comment opens nothing
    while (i < text.size()) {
        const char c = text[i];
        if (inBlockComment) {
            if (text.substr(i, 2) == "*/") {
                inBlockComment = false;
                i += 2;
                continue;
            }
        } else if (c == '\'' || c == '"' || c == '`') {
            i = script_lines::QuotedEnd(text, i, backslashEscapes);
            continue;
        } else if (text.substr(i, 2) == "/*") {
            inBlockComment = true;
            i += 2;
            continue;
        } else if (script_lines::LineCommentAt(text, i)) {
            size_t end = text.find_first_of("\r\n", i);
            i = end == std::string_view::npos ? text.size() : end;
            continue;
        }
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        emit(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = ++i;
    }
    if (start < text.size()) emit(text.substr(start));
}

} // namespace kesto
