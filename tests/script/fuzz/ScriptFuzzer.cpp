// libFuzzer target for the script layer: the lexer under every combination of its settings, the
// streaming statement splitter (fed whole and in small chunks, which must give the same
// statements), the script engine's DELIMITER handling across texts, macros and the name rules.
//
// Invariants checked besides "no crash, no hang, no read past the text":
// - with the script engine's settings the tokens give the text back (string quotes aside);
// - offsets only grow and never pass the end of the text;
// - the splitter's statements are slices of the text, the same whatever the chunk size;
// - a row statement of plain literals is one row statement for the splitter too.

#include "platform/Errors.h"
#include "script/LiteralRows.h"
#include "script/Macros.h"
#include "script/ManagerNameRules.h"
#include "script/MyParser.h"
#include "script/MySQLInfo.h"
#include "script/MyScript.h"
#include "script/ScriptSplitter.h"

#include <algorithm>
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

struct Split {
    std::vector<TScriptStatement> statements;
    bool failed = false; // the splitter refused the text
};

// The statements of the text fed in chunks of the given size (0: whole).
Split SplitInChunks(std::string_view text, const std::string& delimiter, size_t chunk) {
    TScriptSplitter splitter(delimiter);
    Split split;
    size_t fed = 0;
    TScriptStatement statement;
    try {
        for (;;) {
            if (splitter.Next(statement)) {
                Check(statement.Offset >= 0 && statement.Offset <= statement.EndOffset &&
                      statement.EndOffset <= static_cast<int64_t>(text.size()));
                Check(statement.Text.size() <= static_cast<size_t>(statement.EndOffset - statement.Offset));
                Check(text.substr(static_cast<size_t>(statement.Offset), statement.Text.size()) ==
                      statement.Text);
                split.statements.push_back(statement);
                continue;
            }
            if (splitter.Finished()) break;
            if (fed == text.size()) {
                splitter.Finish();
                continue;
            }
            const size_t size = chunk == 0 ? text.size() : std::min(chunk, text.size() - fed);
            splitter.Feed(text.substr(fed, size));
            fed += size;
        }
    } catch (const ParserError&) {
        split.failed = true;
    }
    return split;
}

bool SameStatement(const TScriptStatement& a, const TScriptStatement& b) {
    return a.Text == b.Text && a.Offset == b.Offset && a.EndOffset == b.EndOffset && a.Line == b.Line &&
           a.Kind == b.Kind && a.Table == b.Table && a.NewDelimiter == b.NewDelimiter &&
           a.OpenQuote == b.OpenQuote && a.ReadsSession == b.ReadsSession;
}

// Statements never depend on how the input was cut into chunks.
void FuzzSplitter(std::string_view text, const std::string& delimiter, size_t chunk) {
    const Split whole = SplitInChunks(text, delimiter, 0);
    const Split chunked = SplitInChunks(text, delimiter, chunk);
    if (whole.failed || chunked.failed) {
        Check(whole.failed == chunked.failed);
        return;
    }
    Check(whole.statements.size() == chunked.statements.size());
    for (size_t i = 0; i < whole.statements.size(); ++i)
        Check(SameStatement(whole.statements[i], chunked.statements[i]));
}

// The reader of literal rows reads nothing past the text, and what it takes for one row
// statement of literals the splitter takes for one row statement too: the two must agree on
// where strings end, or a restore would send rows under the binary character set that the
// server reads otherwise.
void FuzzLiteralRows(std::string_view text, bool backslashEscapes) {
    TRowsTarget target;
    if (!ReadLiteralRows(text, backslashEscapes, target) || !backslashEscapes) return;
    Check(!target.Table.empty());
    const Split split = SplitInChunks(std::string(text) + ";", ";", 0);
    Check(!split.failed && split.statements.size() == 1);
    Check(split.statements[0].Text == text && split.statements[0].Kind == TStatementKind::Rows);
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
    FuzzSplitter(text, delimiters[settings % 5], 1 + settings % 7);
    FuzzScript(text);
    FuzzNameRules(text);
    FuzzLiteralRows(text, settings & 16);
    return 0;
}
