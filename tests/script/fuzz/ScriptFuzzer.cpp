// libFuzzer target for the script layer: the lexer under every combination of its settings, the
// statement splitter (reading the fuzzer's own buffer, so a read past the text is caught), the
// script engine's DELIMITER handling across texts, macros and the name rules.
//
// Invariants checked besides "no crash, no hang, no read past the text":
// - with the script engine's settings the tokens give the text back (string quotes aside);
// - offsets only grow and never pass the end of the text;
// - the splitter's statements never hold more than the text (plus a closing quote).

#include "platform/Errors.h"
#include "script/Macros.h"
#include "script/ManagerNameRules.h"
#include "script/MyParser.h"
#include "script/MySQLInfo.h"
#include "script/MyScript.h"
#include "script/StatementSplitter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kesto;

void Check(bool condition) {
    if (!condition) std::abort();
}

void FuzzLexer(std::string_view text, uint8_t settings) {
    TMyParser parser(text);
    parser.SkipBlanks = settings & 1;
    parser.SkipComments = settings & 2;
    parser.UppercaseKeywords = settings & 4;
    parser.KeepQuotes = settings & 8;
    const bool scriptSettings = (settings & 15) == 0; // the script engine's settings
    std::string rebuilt;
    int64_t previous = 0;
    try {
        for (;;) {
            const int64_t start = parser.CurrentOffset();
            const int code = parser.Next();
            const std::string_view token = parser.TokenText();
            Check(parser.CurrentOffset() >= previous &&
                  parser.CurrentOffset() <= static_cast<int64_t>(text.size()));
            Check(parser.TokenOffset() == start && parser.TokenColumn() >= 0);
            previous = parser.CurrentOffset();
            if (code == TokenEnd) break;
            Check(parser.CurrentOffset() > start); // every token consumes something
            if (!scriptSettings) continue;
            if (code == TokenString) {
                rebuilt += text[static_cast<size_t>(start)];
                rebuilt += token;
                if (parser.CurrentOffset() - start == static_cast<int64_t>(token.size()) + 2)
                    rebuilt += text[static_cast<size_t>(start)];
            } else {
                rebuilt += token;
            }
            Check(rebuilt.size() == static_cast<size_t>(parser.CurrentOffset()));
        }
        if (scriptSettings) Check(rebuilt == text);
    } catch (const ParserError&) {
        Check(parser.CurrentOffset() < static_cast<int64_t>(text.size()));
    }
}

void FuzzSplitter(std::string_view text, const std::string& delimiter) {
    TStatementSplitter splitter(text);
    TFoundStatement found;
    std::string current = delimiter;
    int64_t previous = 0;
    try {
        while (splitter.FindNext(current, found)) {
            Check(splitter.CurrentOffset() >= previous &&
                  splitter.CurrentOffset() <= static_cast<int64_t>(text.size()));
            Check(found.Text.size() <= text.size() + 1);
            previous = splitter.CurrentOffset();
            if (found.IsDelimiterCommand && !found.NewDelimiter.empty()) current = found.NewDelimiter;
        }
    } catch (const ParserError&) {
    }
}

// Two texts through one script: the terminator set in the first one holds in the second.
void FuzzScript(std::string_view text) {
    TMyScript script;
    int64_t statements = 0;
    script.BeforeExecute = [&](TMyScript&, std::string&, bool& omit) {
        ++statements;
        omit = true;
    };
    const size_t half = text.size() / 2;
    for (std::string_view part : {text.substr(0, half), text.substr(half)}) {
        script.SetText(std::string(part));
        try {
            while (script.ExecuteNextStatement())
                Check(script.ScanOffset() <= static_cast<int64_t>(part.size()));
        } catch (const ParserError&) {
        }
        Check(statements <= static_cast<int64_t>(text.size()) + 2);
    }
    TMacros& macros = script.Macros();
    for (int i = 0; i < macros.Count(); ++i)
        macros[i].SetValue("v");
    try {
        (void)macros.Expand(text);
    } catch (const ParserError&) {
    }
}

void FuzzNameRules(std::string_view text) {
    const std::string name(text.substr(0, 64));
    const auto& info = MySQLInfo();
    (void)info.QuoteName(name);
    (void)info.UnquoteName(name);
    (void)info.NameNeedsQuoting(name);
    (void)info.FormatObjectName(name, true, false);
    (void)info.FormatObjectName(name, false, true);
    (void)info.SplitQualifiedName(name);
    std::vector<std::string> names;
    info.SplitNameList(text, names);
    std::vector<std::string> again;
    info.SplitNameList(info.JoinNameList(names), again);
    manager::SplitNameList(text, names);
    (void)manager::JoinNameList(names);
    (void)manager::QuoteNameIfNeeded(name);
    (void)manager::UnquoteListName(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t settings = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    FuzzLexer(text, settings);
    static const std::string delimiters[] = {";", "$$", "//", ";;", "go"};
    FuzzSplitter(text, delimiters[settings % 5]);
    FuzzScript(text);
    FuzzNameRules(text);
    return 0;
}
