/*
 * Finds "&name" markers by running the MySQL lexer over a statement with blanks reported as
 * tokens, so a marker counts only when a word token directly follows a bare "&" symbol token. Scan
 * uses this to rebuild the macro list in order of first appearance, carrying values over from the
 * old list. Expand uses it to splice each active macro's value over its marker while copying the
 * rest of the text unchanged.
 */
#include "script/Macros.h"

#include "platform/Errors.h"
#include "script/MyParser.h"

namespace kesto {
namespace {

// Case folding covers only a-z, so names that differ in any other byte never match.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// An identifier or keyword token; a backquoted name is not a macro name.
bool IsWordToken(int code, std::string_view text) {
    // Positive codes are table entries, keywords among them; the first-byte test then rules out
    // symbol entries and quoted names.
    if (code != TokenIdent && code <= 0) return false;
    if (text.empty()) return false;
    auto first = static_cast<unsigned char>(text[0]);
    return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_' || first >= 128;
}

struct MacroMarker {
    size_t Offset; // of the "&"
    std::string_view Name;
};

// Calls found(marker) for every "&name" in the text, front to back.
template <typename FoundFn> void ForEachMarker(std::string_view text, FoundFn found) {
    TMyParser parser(text);
    // With blanks as tokens, "& name" has a blank token in between and is no marker.
    parser.SkipBlanks = false;
    // Keyword text kept as written stays a view into the text, so a marker's name lives as long as
    // the text, and a marker spelled like a keyword, such as "&select", still counts.
    parser.UppercaseKeywords = false;
    bool afterAmpersand = false;
    size_t ampersandOffset = 0;
    for (;;) {
        const size_t offset = static_cast<size_t>(parser.CurrentOffset());
        const int code = parser.Next();
        if (code == TokenEnd) return;
        const std::string_view token = parser.TokenText();
        if (afterAmpersand && IsWordToken(code, token)) found(MacroMarker{ampersandOffset, token});
        afterAmpersand = code == TokenSymbol && token == "&";
        // The offset read before each Next is where that token starts, so after an "&" it holds
        // the ampersand's offset.
        ampersandOffset = offset;
    }
}

} // namespace

TMacro* TMacros::FindMacro(std::string_view name) {
    for (auto& macro : macros_) {
        if (SameName(macro.Name, name)) return &macro;
    }
    return nullptr;
}

const TMacro* TMacros::FindMacro(std::string_view name) const {
    return const_cast<TMacros*>(this)->FindMacro(name);
}

TMacro& TMacros::MacroByName(std::string_view name) {
    if (TMacro* macro = FindMacro(name)) return *macro;
    throw Error("Macro " + std::string(name) + " not found");
}

TMacro& TMacros::Add(std::string name) {
    macros_.push_back(TMacro{std::move(name), {}, false});
    return macros_.back();
}

void TMacros::Scan(std::string_view text) {
    TMacros rebuilt;
    try {
        ForEachMarker(text, [&](const MacroMarker& marker) {
            // A repeated name, in any letter case, keeps the first spelling and its place.
            if (rebuilt.FindMacro(marker.Name)) return;
            const TMacro* previous = FindMacro(marker.Name);
            rebuilt.macros_.push_back(previous ? *previous : TMacro{std::string(marker.Name), {}, false});
        });
    } catch (const ParserError&) {
        // The markers before a character no token can start still count; the script engine
        // reports the character itself when it reaches it.
    }
    // Names no longer found in the text are dropped along with their values.
    macros_ = std::move(rebuilt.macros_);
}

bool TMacros::AnyActive() const {
    for (const auto& macro : macros_) {
        if (macro.Active) return true;
    }
    return false;
}

std::string TMacros::Expand(std::string_view sql) const {
    std::string expanded;
    size_t copiedUpTo = 0;
    // A ParserError from the scan is not caught here and reaches the caller.
    ForEachMarker(sql, [&](const MacroMarker& marker) {
        const TMacro* macro = FindMacro(marker.Name);
        if (!macro || !macro->Active) return; // a marker without a value stays as written
        expanded.append(sql, copiedUpTo, marker.Offset - copiedUpTo);
        expanded += macro->Value;
        // For "id=&x;" with x valued "5": the marker is at 3, "id=" and "5" are appended, copying
        // resumes at 5, and the final append adds ";".
        copiedUpTo = marker.Offset + 1 + marker.Name.size();
    });
    expanded.append(sql, copiedUpTo);
    return expanded;
}

} // namespace kesto
