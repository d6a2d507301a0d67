#pragma once
// Letter case of ASCII text, as MySQL names and keywords compare: "a".."z" against "A".."Z",
// every other byte as it is.

#include <string>
#include <string_view>

namespace kesto {

inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (SameTextIgnoringCase(text.substr(at, part.size()), part)) return true;
    return false;
}

inline std::string AsciiLowerCase(std::string text) {
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

} // namespace kesto
