/*
 * Drives the streaming split of a script: Feed drops bytes already consumed and appends new ones,
 * and Next calls Scan, which hands control to one scanner per mode_ (and, in normal mode, per
 * head_) until a statement ends or the buffer runs out. The scanners move pos_ forward and keep
 * line_ and lineStart_ in step. Words, symbols, quotes and "@" read in normal mode go to OnWord,
 * OnSymbol, OnQuoted and OnAt, which move head_ along to spot DELIMITER, source and routine CREATE
 * commands and to count BEGIN and CASE levels. Emit copies the text from start_ to textEnd_,
 * classifies it, and may change the terminator or character set for later statements;
 * ResetStatement then clears the per-statement state. Positions are relative to buffer_, and base_
 * turns them into input offsets.
 */
#include "script/ScriptSplitter.h"

#include "platform/AsciiCase.h"
#include "script/CRParser.h"
#include "script/StatementKind.h"

#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesto {
namespace {

// Marks wordBegin_ when no word is being read; it is the same value the header gives as the
// field's default.
constexpr size_t kNone = std::string::npos;

#if defined(__SSE2__)
// From p, sixteen bytes at a time, skips the bytes of a quoted string that need no closer look
// (anything but the quote, a backslash when it escapes, and a byte from 0x80 when a lead-byte
// rule applies) and counts the line breaks among them. Answers where the first byte that needs a
// look stands, or where fewer than sixteen bytes are left.
size_t SkipPlainQuoted(const char* s, size_t p, size_t size, char quote, bool escapes, bool multiByte,
                       int64_t& lines) {
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i breaks = _mm_set1_epi8('\n');
    // p never passes size, so size - p cannot wrap; the loop stops with fewer than sixteen bytes
    // left.
    for (; size - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        __m128i stops = _mm_cmpeq_epi8(chunk, quotes);
        if (escapes) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(chunk, backslashes));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        // movemask takes the top bit of each byte, so every byte from 0x80 becomes a stop and the
        // lead-byte check is left to the caller.
        if (multiByte) mask |= static_cast<unsigned>(_mm_movemask_epi8(chunk)); // bytes from 0x80
        const auto lineBreaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, breaks)));
        if (mask != 0) {
            // The lowest set bit is the first stop: a mask of 0b1000 gives at = 3.
            const auto at = static_cast<unsigned>(__builtin_ctz(mask));
            // Only line breaks before the stop are counted, because the caller reads the stop byte
            // itself: at = 3 keeps the mask bits 0b111, and at = 0 keeps none.
            lines += __builtin_popcount(lineBreaks & ((1u << at) - 1));
            return p + at;
        }
        // Without a line break there is nothing to count (the count is a library call where the
        // processor's own instruction may not be assumed).
        if (lineBreaks != 0) lines += __builtin_popcount(lineBreaks);
    }
    // The bytes left over, fewer than sixteen, are read one by one by the caller.
    return p;
}
#endif

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Asked for every byte outside strings: kept inline wherever it is asked.
[[gnu::always_inline]] inline bool IsWordByte(char c) {
    // Bytes from 0x80 count as word bytes, so a multi-byte character inside a name does not split
    // the word.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

bool IsWord(std::string_view word, std::string_view upper) {
    return SameTextIgnoringCase(word, upper);
}

// A function whose value is what the statements before it left in the session.
bool IsSessionFunction(std::string_view word) {
    // Most words of a dump are numbers: one look at the first letter sends them away.
    switch (word.size()) {
    // The switch on length and "| 0x20", which folds an ASCII capital to lower case, let only
    // words of the right length and first letter reach the full comparison.
    case 9:
        return (word[0] | 0x20) == 'r' && IsWord(word, "ROW_COUNT");
    case 10:
        return (word[0] | 0x20) == 'f' && IsWord(word, "FOUND_ROWS");
    case 14:
        return (word[0] | 0x20) == 'l' && IsWord(word, "LAST_INSERT_ID");
    default:
        return false;
    }
}

bool IsAnyOf(std::string_view word, std::initializer_list<std::string_view> uppers) {
    for (std::string_view upper : uppers)
        if (IsWord(word, upper)) return true;
    return false;
}

// True when the text is empty or nothing but copies of the terminator.
bool OnlyCopiesOf(std::string_view text, std::string_view delimiter) {
    // delimiter is never empty here, because the constructor and Emit never install an empty
    // terminator. Under ";", the texts "" and ";;" give true and "$" gives false.
    if (text.size() % delimiter.size() != 0) return false;
    for (size_t at = 0; at < text.size(); at += delimiter.size())
        if (text.substr(at, delimiter.size()) != delimiter) return false;
    return true;
}

bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

// A control character outside strings and comments: the text is no script (a binary file, or
// one in a multi-byte encoding the splitter was not told of).
[[noreturn]] void RaiseUnknownSymbol(char c) {
    char code[8];
    // The byte is printed as four hex digits (0x01 gives "0001"), which fits the eight-byte buffer
    // with its terminator.
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    throw ParserError(std::string("Parser: The unknown symbol '") + c + "'  $" + code);
}

} // namespace

// What one scanning step ended with.
enum class TScriptSplitter::Step : uint8_t {
    Ended,     // a statement ended: it may be handed out
    Switched,  // the mode changed: scan on in the new one
    NeedInput, // the bytes fed so far are used up (or too few to decide)
};

TScriptSplitter::TScriptSplitter(std::string delimiter) : delimiter_(std::move(delimiter)) {
    // An empty terminator would break delimiter_[0] and the modulo in OnlyCopiesOf, so it becomes
    // ";".
    if (delimiter_.empty()) delimiter_ = ";";
}

void TScriptSplitter::Feed(std::string_view bytes) {
    // Compacting before the append drops only bytes that were already scanned, so the new bytes
    // land after offsets that have already been shifted.
    Compact();
    buffer_.append(bytes);
}

void TScriptSplitter::Compact() {
    // While a statement is open its text from start_ must stay; between statements every byte
    // before pos_ is done.
    const size_t keep = started_ ? start_ : pos_;
    if (keep == 0) return;
    buffer_.erase(0, keep);
    // base_ grows by what is dropped, so base_ + index stays the input offset.
    base_ += static_cast<int64_t>(keep);
    pos_ -= keep;
    if (started_) start_ = 0;
    if (wordBegin_ != kNone) wordBegin_ -= keep;
    // textEnd_ may still point into a statement that was dropped; it is clamped at 0 rather than
    // wrapping.
    textEnd_ -= std::min(textEnd_, keep);
}

bool TScriptSplitter::Next(TScriptStatement& statement) {
    for (;;) {
        const Step step = Scan();
        // An empty or blank statement, such as the gap in ";;", is dropped and scanning goes on.
        if (step == Step::Ended) {
            const bool found = Emit(statement);
            ResetStatement();
            if (found) return true;
            continue;
        }
        // Scan returns only Ended or NeedInput, so this is NeedInput: before Finish, or with
        // nothing begun, there is nothing to hand out.
        if (!finished_ || !started_) return false;
        char openQuote = 0;
        // The input ended inside the statement: what was read of it is the last statement.
        if (wordBegin_ != kNone) {
            // Passing '\0' as the next byte means a DELIMITER or source word right at the end
            // never counts as a command.
            OnWord(wordBegin_, buffer_.size(), '\0');
            wordBegin_ = kNone;
        }
        // A DELIMITER command cut off by the end of input counts as complete, with the run read so
        // far.
        if (head_ == Head::DelimiterBlanks || head_ == Head::DelimiterReading) head_ = Head::DelimiterDone;
        openQuote = mode_ == Mode::SingleQuote   ? '\''
                    : mode_ == Mode::DoubleQuote ? '"'
                    : mode_ == Mode::Backquote   ? '`'
                                                 : 0;
        textEnd_ = buffer_.size();
        const bool found = Emit(statement);
        // Set after Emit, which clears OpenQuote.
        statement.OpenQuote = openQuote;
        ResetStatement();
        return found;
    }
}

TScriptSplitter::Step TScriptSplitter::Scan() {
    for (;;) {
        Step step = Step::NeedInput;
        switch (mode_) {
        case Mode::Normal:
            if (head_ == Head::DelimiterBlanks || head_ == Head::DelimiterReading)
                step = ScanDelimiterCommand();
            else if (head_ == Head::SourceLine)
                step = ScanSourceLine();
            else
                step = ScanNormal();
            break;
        case Mode::SingleQuote:
            step = ScanQuoted('\'', backslashEscapes_);
            break;
        case Mode::DoubleQuote:
            step = ScanQuoted('"', backslashEscapes_);
            break;
        case Mode::Backquote:
            step = ScanQuoted('`', false);
            break;
        case Mode::LineComment:
            step = ScanLineComment();
            break;
        case Mode::BlockComment:
            step = ScanBlockComment();
            break;
        }
        // Switched means the mode or head changed, so the loop restarts with the scanner that
        // fits.
        if (step != Step::Switched) return step;
    }
}

void TScriptSplitter::Advance(size_t count) {
    for (size_t end = pos_ + count; pos_ < end; ++pos_) {
        const char c = buffer_[pos_];
        if (c == '\n') ++line_;
        // lineStart_ is true after both "\n" and "\r", so CRLF and a lone CR both start a line.
        lineStart_ = c == '\n' || c == '\r';
    }
}

void TScriptSplitter::Begin() {
    // Only the first call fixes start_, so comments before the first significant byte stay in the
    // text.
    if (started_) return;
    started_ = true;
    start_ = pos_;
    beginLine_ = line_;
}

void TScriptSplitter::MarkSignificant() {
    Begin();
    // startLine_ takes the first significant byte's line; Emit falls back to beginLine_ only when
    // there is none.
    if (startLine_ == 0) startLine_ = line_;
}

TScriptSplitter::Step TScriptSplitter::EndHere(size_t terminatorLength) {
    // textEnd_ is set before advancing, so the terminator is left out of Text but counted in
    // EndOffset.
    textEnd_ = pos_;
    Advance(terminatorLength);
    return Step::Ended;
}

TScriptSplitter::Step TScriptSplitter::ScanNormal() {
    // Only under ";" do routine bodies and the "/" line rule apply; any other terminator is
    // matched byte by byte.
    const bool semicolon = delimiter_ == ";";
    const char first = delimiter_[0];
    const size_t delimiterLength = delimiter_.size();
    while (pos_ < buffer_.size()) {
        const char c = buffer_[pos_];
        const size_t size = buffer_.size();

        // A terminator other than ";" ends the statement wherever its bytes stand, words included.
        if (!semicolon && c == first) {
            // The whole terminator must be in the buffer: with "$$" and only one "$" left,
            // scanning waits unless the input is finished.
            if (!HasLookahead(delimiterLength - 1)) return Step::NeedInput;
            if (buffer_.compare(pos_, delimiterLength, delimiter_) == 0) {
                if (wordBegin_ != kNone) {
                    // The word is closed at the terminator: in "END$$" the word is END and next is
                    // '$'.
                    OnWord(wordBegin_, pos_, c);
                    wordBegin_ = kNone;
                }
                return EndHere(delimiterLength);
            }
        }

        if (IsWordByte(c)) {
            if (wordBegin_ == kNone) {
                MarkSignificant();
                wordBegin_ = pos_;
            }
            // Under a lead-byte rule, a lead byte and its trail byte stay one character even when
            // the trail byte is a quote or backslash.
            if (charset_.HasRule() && static_cast<unsigned char>(c) >= 0x80) {
                if (!HasLookahead(1)) return Step::NeedInput;
                if (pos_ + 1 < size && charset_.IsPair(static_cast<unsigned char>(c),
                                                       static_cast<unsigned char>(buffer_[pos_ + 1]))) {
                    Advance(2);
                    continue;
                }
            }
            ++pos_;
            // A word byte is never a line break, so Advance is not needed.
            lineStart_ = false;
            continue;
        }
        if (wordBegin_ != kNone) {
            OnWord(wordBegin_, pos_, c);
            wordBegin_ = kNone;
            // After the DELIMITER or source word, the dedicated scanner takes over at the byte
            // that ended the word.
            if (head_ == Head::DelimiterBlanks || head_ == Head::SourceLine) return Step::Switched;
        }

        if (IsBlank(c)) {
            Advance(1);
            continue;
        }
        if (semicolon) {
            if (c == ';') {
                MarkSignificant();
                // Inside a routine body, a ";" at depth above 0 is part of the body and is treated
                // as a symbol.
                if (head_ != Head::RoutineBody || RoutineSemicolonEnds()) return EndHere(1);
                OnSymbol(c);
                Advance(1);
                continue;
            }
            if (c == '/' && lineStart_) {
                if (!HasLookahead(1)) return Step::NeedInput;
                if (pos_ + 1 >= size || buffer_[pos_ + 1] != '*') return EndHere(1);
            }
        }
        if (c == '#') {
            Begin();
            mode_ = Mode::LineComment;
            Advance(1);
            return Step::Switched;
        }
        if (c == '-') {
            // Two bytes after '-' are needed to tell whether "--" is followed by a blank.
            if (!HasLookahead(2)) return Step::NeedInput;
            if (pos_ + 1 < size && buffer_[pos_ + 1] == '-' &&
                (pos_ + 2 >= size || static_cast<unsigned char>(buffer_[pos_ + 2]) <= 32)) {
                Begin();
                mode_ = Mode::LineComment;
                Advance(2);
                return Step::Switched;
            }
        }
        if (c == '/') {
            if (!HasLookahead(2)) return Step::NeedInput;
            if (pos_ + 1 < size && buffer_[pos_ + 1] == '*') {
                // An executable comment is a statement's text for the server, not a remark.
                const bool executable =
                    pos_ + 2 < size && (buffer_[pos_ + 2] == '!' || buffer_[pos_ + 2] == 'M');
                if (executable)
                    MarkSignificant();
                else
                    Begin();
                mode_ = Mode::BlockComment;
                Advance(2);
                return Step::Switched;
            }
        }
        // Blank control bytes were handled above; any other byte below 32, or 0x7F, throws
        // ParserError.
        if (static_cast<unsigned char>(c) < 32 || c == '\x7F') RaiseUnknownSymbol(c);
        // Only plain statements are scanned for user variables, and OnAt needs the byte after the
        // '@'.
        if (c == '@' && head_ == Head::Plain) {
            if (!HasLookahead(1)) return Step::NeedInput;
            OnAt();
        }
        MarkSignificant();
        if (c == '\'' || c == '"' || c == '`') {
            OnQuoted();
            mode_ = c == '\'' ? Mode::SingleQuote : c == '"' ? Mode::DoubleQuote : Mode::Backquote;
            Advance(1);
            return Step::Switched;
        }
        OnSymbol(c);
        Advance(1);
    }
    return Step::NeedInput;
}

TScriptSplitter::Step TScriptSplitter::ScanQuoted(char quote, bool escapes) {
    const char* const s = buffer_.data();
    const size_t size = buffer_.size();
    const bool multiByte = charset_.HasRule();
    // p is kept locally, so pos_, line_ and lineStart_ are written once when the scan stops.
    size_t p = pos_;
    int64_t lines = 0;
    Step step = Step::NeedInput;
    while (p < size) {
#if defined(__SSE2__)
        p = SkipPlainQuoted(s, p, size, quote, escapes, multiByte, lines);
        if (p >= size) break;
#endif
        const char c = s[p];
        if (c == quote) {
            ++p;
            mode_ = Mode::Normal;
            step = Step::Switched;
            break;
        }
        if (c == '\n') {
            ++lines;
        } else if (c == '\\' && escapes) {
            // The escaped byte never closes the string.
            if (p + 1 >= size) {
                // A backslash at the end of the buffer waits for its escaped byte; once the input
                // is finished it counts as a plain byte.
                if (!finished_) break;
                ++p;
                continue;
            }
            if (s[p + 1] == '\n') ++lines;
            // The escaped byte is skipped, so \' never closes the string.
            p += 2;
            continue;
        } else if (multiByte && static_cast<unsigned char>(c) >= 0x80) {
            // A lead byte at the end of the buffer waits for its trail byte unless the input is
            // finished.
            if (p + 1 >= size && !finished_) break;
            if (p + 1 < size &&
                charset_.IsPair(static_cast<unsigned char>(c), static_cast<unsigned char>(s[p + 1]))) {
                p += 2;
                continue;
            }
        }
        ++p;
    }
    line_ += lines;
    if (p > pos_) lineStart_ = s[p - 1] == '\n' || s[p - 1] == '\r';
    pos_ = p;
    return step;
}

bool TScriptSplitter::MoveToLineBreak() {
    const void* found = std::memchr(buffer_.data() + pos_, '\n', buffer_.size() - pos_);
    if (!found) {
        pos_ = buffer_.size();
        lineStart_ = false;
        return false;
    }
    // pos_ stops on the '\n' itself without consuming it, so normal scanning later counts the line
    // with Advance.
    pos_ = static_cast<size_t>(static_cast<const char*>(found) - buffer_.data());
    return true;
}

TScriptSplitter::Step TScriptSplitter::ScanLineComment() {
    if (!MoveToLineBreak()) return Step::NeedInput;
    mode_ = Mode::Normal; // the line break is the statement's again
    return Step::Switched;
}

TScriptSplitter::Step TScriptSplitter::ScanBlockComment() {
    const char* const s = buffer_.data();
    const size_t size = buffer_.size();
    size_t p = pos_;
    Step step = Step::NeedInput;
    while (p < size) {
        if (s[p] == '\n') {
            ++line_;
        } else if (s[p] == '*') {
            if (p + 1 >= size) break; // the "/" may come with the next input
            if (s[p + 1] == '/') {
                p += 2;
                mode_ = Mode::Normal;
                step = Step::Switched;
                break;
            }
        }
        ++p;
    }
    if (p > pos_) lineStart_ = s[p - 1] == '\n' || s[p - 1] == '\r';
    pos_ = p;
    // A block comment still open at the end of finished input runs to the end.
    if (step == Step::NeedInput && finished_) pos_ = size;
    return step;
}

TScriptSplitter::Step TScriptSplitter::ScanDelimiterCommand() {
    const size_t delimiterLength = delimiter_.size();
    while (pos_ < buffer_.size()) {
        const char c = buffer_[pos_];
        if (head_ == Head::DelimiterBlanks) {
            if (IsBlank(c)) {
                Advance(1);
                continue;
            }
            head_ = Head::DelimiterReading;
        }
        // Under ";", "DELIMITER ;;" goes like this: the first ";" meets an empty run, which
        // OnlyCopiesOf accepts, so it is appended; the second meets ";" and is appended too,
        // giving ";;". "DELIMITER $$;" ends at the ";", because "$$" is no copy.
        if (c == delimiter_[0]) {
            if (!HasLookahead(delimiterLength - 1)) return Step::NeedInput;
            if (buffer_.compare(pos_, delimiterLength, delimiter_) == 0) {
                if (!OnlyCopiesOf(newDelimiter_, delimiter_)) {
                    head_ = Head::DelimiterDone;
                    return EndHere(delimiterLength);
                }
                newDelimiter_ += delimiter_;
                Advance(delimiterLength);
                continue;
            }
        }
        if (IsBlank(c)) {
            head_ = Head::DelimiterDone;
            // A blank ends the run and is consumed as the command's terminator; blanks before the
            // run were skipped above.
            return EndHere(1);
        }
        newDelimiter_ += c;
        Advance(1);
    }
    return Step::NeedInput;
}

TScriptSplitter::Step TScriptSplitter::ScanSourceLine() {
    if (!MoveToLineBreak()) return Step::NeedInput;
    size_t end = pos_;
    // A CR before the LF is left out of the source command's text.
    if (end > start_ && buffer_[end - 1] == '\r') --end;
    textEnd_ = end;
    // Consumes the '\n', counting its line.
    Advance(1);
    return Step::Ended;
}

void TScriptSplitter::OnWord(size_t begin, size_t end, char next) {
    const std::string_view word(buffer_.data() + begin, end - begin);
    switch (head_) {
    case Head::First:
        // SOURCE needs a space or tab because its argument sits on the same line, and CREATE is
        // followed only under ";", where bodies need counting.
        if (IsWord(word, "DELIMITER") && IsBlank(next))
            head_ = Head::DelimiterBlanks;
        else if (IsWord(word, "SOURCE") && IsBlank(next) && next != '\n' && next != '\r')
            head_ = Head::SourceLine;
        else if (IsWord(word, "CREATE") && delimiter_ == ";")
            head_ = Head::CreateHead;
        else
            head_ = Head::Plain;
        return;
    case Head::CreateHead:
        if (afterAssignOrAt_) {
            // The word after "=" or "@" in a DEFINER clause is a name, even if it looks like a
            // keyword.
            afterAssignOrAt_ = false; // a user or host name of the definer
        } else if (IsAnyOf(word, {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT"})) {
            head_ = Head::RoutineBody;
        } else if (!IsAnyOf(word, {"OR", "REPLACE", "DEFINER", "AGGREGATE", "CURRENT_USER"})) {
            head_ = Head::Plain;
        }
        return;
    case Head::RoutineBody:
        OnBodyWord(word);
        return;
    case Head::Plain:
        // Only plain statements are checked, so a routine's head and body never set readsSession_.
        if (IsSessionFunction(word)) readsSession_ = true;
        return;
    default:
        return;
    }
}

void TScriptSplitter::OnAt() {
    // @x and @'x' are user variables; @@x is a system variable, and 'user'@'host' or user@host
    // names an account.
    const auto quoteOrWord = [](char c) { return c == '\'' || c == '"' || c == '`' || IsWordByte(c); };
    // At the statement's first byte, "before" acts as a blank.
    const char before = pos_ > start_ ? buffer_[pos_ - 1] : ' ';
    const char after = pos_ + 1 < buffer_.size() ? buffer_[pos_ + 1] : '\0';
    // "SELECT @x" matches; in "@@x" the first '@' is followed by '@' and the second follows one;
    // in 'u'@'h' the byte before is a quote.
    if (before != '@' && !quoteOrWord(before) && quoteOrWord(after)) readsSession_ = true;
}

void TScriptSplitter::OnBodyWord(std::string_view word) {
    const char previous = previousSymbol_;
    previousSymbol_ = 0;
    // "END CASE; END;" inside "BEGIN CASE": BEGIN opens level 1 and CASE level 2; END then CASE
    // drops to 1 with no new level; ";" leaves depth 1; the final END then ";" reaches 0 and ends
    // the body.
    if (pendingEnd_) {
        pendingEnd_ = false;
        if (IsAnyOf(word, {"IF", "LOOP", "WHILE", "REPEAT", "FOR"})) return; // closes what no level counted
        --depth_;
        if (IsWord(word, "CASE")) return; // END CASE
    }
    // previousSymbol_ survives blanks, so "t. end" is also taken as a name.
    if (previous == '.' || previous == '@') return; // a column or a variable named like a keyword
    if (IsAnyOf(word, {"BEGIN", "CASE"}))
        ++depth_;
    else if (IsWord(word, "END") && depth_ > 0)
        pendingEnd_ = true;
}

void TScriptSplitter::OnSymbol(char c) {
    switch (head_) {
    case Head::First:
        head_ = Head::Plain;
        return;
    case Head::CreateHead:
        // "=" and "@" come from DEFINER = user@host, and parentheses from CURRENT_USER().
        if (c == '=' || c == '@')
            afterAssignOrAt_ = true;
        else if (c != '(' && c != ')')
            head_ = Head::Plain;
        return;
    case Head::RoutineBody:
        // END followed directly by a symbol, such as ")", closes its level.
        if (pendingEnd_) {
            pendingEnd_ = false;
            --depth_;
        }
        previousSymbol_ = c;
        return;
    default:
        return;
    }
}

void TScriptSplitter::OnQuoted() {
    switch (head_) {
    case Head::First:
        head_ = Head::Plain;
        return;
    case Head::CreateHead:
        afterAssignOrAt_ = false; // a quoted user or host name of the definer
        return;
    case Head::RoutineBody:
        // END followed by a quote closes its level as well.
        if (pendingEnd_) {
            pendingEnd_ = false;
            --depth_;
        }
        previousSymbol_ = 0;
        return;
    default:
        return;
    }
}

bool TScriptSplitter::RoutineSemicolonEnds() {
    if (pendingEnd_) {
        pendingEnd_ = false;
        --depth_;
    }
    // depth at or below 0 means the body closed or never opened, so a one-statement body ends at
    // its own ";".
    return depth_ <= 0;
}

bool TScriptSplitter::Emit(TScriptStatement& statement) {
    if (!started_) return false;
    const std::string_view text(buffer_.data() + start_, textEnd_ - start_);
    if (IsBlankText(text)) return false;
    statement.Text.assign(text);
    // start_ may point at a leading comment, so Offset includes it.
    statement.Offset = base_ + static_cast<int64_t>(start_);
    statement.EndOffset = base_ + static_cast<int64_t>(pos_);
    statement.Line = startLine_ != 0 ? startLine_ : beginLine_;
    statement.OpenQuote = 0;
    statement.ReadsSession = readsSession_;
    statement.Table.clear();
    statement.NewDelimiter.clear();
    if (head_ == Head::DelimiterDone) {
        statement.Kind = TStatementKind::Delimiter;
        statement.NewDelimiter = newDelimiter_;
        // The terminator changes only here, so it takes effect from the next statement; an empty
        // run keeps the current one.
        if (!newDelimiter_.empty()) delimiter_ = newDelimiter_;
        return true;
    }
    if (head_ == Head::SourceLine) {
        statement.Kind = TStatementKind::Source;
        return true;
    }
    std::string charset;
    statement.Kind = ClassifyStatement(statement.Text, statement.Table, charset);
    // A character set named by SET NAMES or CHARSET sets the lead-byte rule for every byte scanned
    // after this one.
    if (!charset.empty()) SetCharset(charset);
    return true;
}

void TScriptSplitter::ResetStatement() {
    // mode_ goes back to Normal, so a quote left open at the end of input does not carry over;
    // start_ and textEnd_ stay, and Compact relies on pos_ while started_ is false.
    mode_ = Mode::Normal;
    started_ = false;
    startLine_ = 0;
    wordBegin_ = kNone;
    head_ = Head::First;
    newDelimiter_.clear();
    afterAssignOrAt_ = false;
    depth_ = 0;
    pendingEnd_ = false;
    previousSymbol_ = 0;
    readsSession_ = false;
}

} // namespace kesto
