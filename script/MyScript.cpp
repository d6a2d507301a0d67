/*
 * Runs a SQL script statement by statement. The text is held directly or as a line list kept in
 * step with it, and it is fed whole to a splitter built on the first ExecuteNextStatement after
 * each text change. Every statement found passes through BeforeExecute, optional macro expansion
 * and the command. Changing the text drops the splitter, zeroes the scan offset and marks the
 * macros for a rescan, so the next call starts over on the new text.
 */
#include "script/MyScript.h"

#include "platform/Errors.h"
#include "platform/ExceptionHandler.h"
#include "platform/mysql/MyConnection.h"
#include "script/SQLInfo.h"

#include <utility>

namespace kesto {
TMyScript::TMyScript() {
    lines_.OnChange = [this] {
        // Set while SQL() refills the list from text_, so that refill does not write the text back
        // and restart the run.
        if (syncingLines_) return;
        text_ = lines_.Text();
        linesStale_ = false;
        TextChanged();
    };
}

TMyScript::~TMyScript() = default;

TStringList& TMyScript::SQL() {
    if (linesStale_) {
        syncingLines_ = true;
        lines_.SetText(text_);
        syncingLines_ = false;
        linesStale_ = false;
    }
    return lines_;
}

void TMyScript::SetSQL(const TStringList& lines) {
    if (SQL().Text() != lines.Text()) lines_.Assign(lines);
}

void TMyScript::SetText(std::string text) {
    text_ = std::move(text);
    linesStale_ = true;
    TextChanged();
}

TMacros& TMyScript::Macros() {
    if (macrosStale_) {
        macros_.Scan(ScriptText());
        macrosStale_ = false;
    }
    return macros_;
}

void TMyScript::SetMacros(const TMacros& macros) {
    macros_.Assign(macros);
    macrosStale_ = false;
}

void TMyScript::TextChanged() {
    splitter_.reset();
    scanOffset_ = 0;
    macrosStale_ = true;
}

std::string_view TMyScript::ScriptText() const {
    std::string_view text = text_;
    // Only the end is trimmed, so splitter offsets still count from the start of text_.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

bool TMyScript::ExecuteNextStatement() {
    if (!splitter_) {
        splitter_ = std::make_unique<TScriptSplitter>(currentDelimiter_);
        // The connection's character set is handed over before any text is fed.
        if (Connection()) splitter_->SetCharset(Connection()->Options.Charset);
        splitter_->Feed(ScriptText());
        splitter_->Finish();
        consumed_ = 0;
    }
    scanOffset_ = consumed_;
    // Set before every statement because the previous one may have changed the session's SQL mode.
    splitter_->SetBackslashEscapes(backslashEscapes_);
    if (!splitter_->Next(found_)) {
        // Dropping the splitter makes the next call rebuild it and start again from the beginning
        // of the text.
        splitter_.reset();
        return false;
    }
    // A string the text leaves open is closed: the text is all there is of the statement.
    if (found_.OpenQuote != 0) found_.Text += found_.OpenQuote;
    const bool isCommand = found_.Kind == TStatementKind::Delimiter;
    bool omit = isCommand;
    if (BeforeExecute) BeforeExecute(*this, found_.Text, omit);
    // The delimiter is taken even when the handler clears omit, so a DELIMITER command always
    // changes the terminator.
    if (isCommand) currentDelimiter_ = splitter_->Delimiter();
    consumed_ = found_.EndOffset;
    if (!omit && !ExecuteStatement()) {
        splitter_.reset();
        return false;
    }
    if (!omit && Connection()) backslashEscapes_ = Connection()->ServerTakesBackslashEscapes();
    // A handler may have given the script a new text; its scan starts at its beginning.
    if (splitter_) scanOffset_ = consumed_;
    return true;
}

// macros_.AnyActive() is checked first, so a stale macro list is rescanned only when the list it
// holds has an active macro.
bool TMyScript::ExecuteStatement() {
    // Without active macros the statement's buffer is handed to the command as it is; the swap
    // keeps both buffers' capacity for the statements to come.
    const bool expand = macros_.AnyActive() && Macros().AnyActive();
    if (expand)
        command_.SQL = macros_.Expand(found_.Text);
    else
        command_.SQL.swap(found_.Text);
    // OnError therefore receives the statement as found, before any macro expansion.
    const std::string& statement = expand ? found_.Text : command_.SQL;
    try {
        command_.Execute();
    } catch (const Abort&) {
        // Abort passes through untouched, so OnError never sees it.
        throw;
    } catch (const std::exception& error) {
        TErrorAction action = eaException;
        if (OnError) OnError(*this, error, std::string(TrimControls(statement)), action);
        switch (action) {
        case eaAbort:
            return false;
        case eaFail:
            throw;
        case eaException:
            // After the application-wide handler runs, the run goes on with the next statement.
            HandleException(error);
            return true;
        case eaContinue:
            return true;
        }
    }
    return true;
}

} // namespace kesto
