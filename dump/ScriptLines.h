#pragma once
// How a multi-line text becomes script lines: cut at every CR LF pair, lone CR and lone LF; a
// line break at the very end starts no further line, a NUL byte ends the text, and an empty text
// gives no line. Server texts therefore reach the script with CR LF line ends whatever they used.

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

} // namespace kesto
