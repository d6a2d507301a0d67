#include "script/StatementSplitter.h"

namespace kesto {
namespace {

// Collects a statement's text. Nearly every token follows the previous one in the script, so
// the buffer keeps a running slice of the script and copies it out only when a token is not
// contiguous (or a character the script lacks is added); a statement is thus copied once.
class StatementBuffer {
  public:
    explicit StatementBuffer(std::string& text) : text_(text) { text_.clear(); }

    void Append(std::string_view piece) {
        if (piece.empty()) return;
        if (sliceLength_ > 0 && piece.data() == sliceBegin_ + sliceLength_) {
            sliceLength_ += piece.size();
            return;
        }
        Flush();
        sliceBegin_ = piece.data();
        sliceLength_ = piece.size();
    }

    void Append(char c) {
        Flush();
        text_ += c;
    }

    bool Empty() const { return sliceLength_ == 0 && text_.empty(); }

    char Last() const { return sliceLength_ > 0 ? sliceBegin_[sliceLength_ - 1] : text_.back(); }

    void DropLast(size_t count) {
        if (count <= sliceLength_) {
            sliceLength_ -= count;
            return;
        }
        Flush();
        text_.resize(text_.size() - std::min(count, text_.size()));
    }

    // Blanks and control characters only (codes 0 to 32).
    bool IsBlank() const {
        auto blank = [](std::string_view part) {
            for (char c : part) {
                if (static_cast<unsigned char>(c) > 32) return false;
            }
            return true;
        };
        return blank(text_) && blank({sliceBegin_, sliceLength_});
    }

    void Clear() {
        text_.clear();
        sliceLength_ = 0;
    }

    void Finish() { Flush(); }

  private:
    void Flush() {
        if (sliceLength_ == 0) return;
        text_.append(sliceBegin_, sliceLength_);
        sliceLength_ = 0;
    }

    std::string& text_;
    const char* sliceBegin_ = nullptr;
    size_t sliceLength_ = 0;
};

// A DELIMITER command is read while the statement's first significant token is DELIMITER.
// The new terminator is the run of tokens after the first blank that follows the keyword, up
// to the next blank, the terminator in force, or the end of the text:
//
//   state             token                                    next state
//   ----------------  ---------------------------------------  ---------------------------------
//   AfterKeyword      blank                                    AfterBlank
//   AfterKeyword      any other                                AfterKeyword ("DELIMITER;" is no
//                                                              command and goes to the server)
//   AfterBlank        blank                                    AfterBlank
//   AfterBlank        any other                                ReadingDelimiter, which reads
//                                                              the same token
//   ReadingDelimiter  the terminator in force, while nothing   ReadingDelimiter; its text is
//                     but copies of it has been read           appended to the new terminator
//   ReadingDelimiter  the terminator in force, or the second   Complete; the token is not part
//                     half of a two-character terminator       of the new terminator (nor is
//                                                              the first half)
//   ReadingDelimiter  blank or end of text                     Complete
//   ReadingDelimiter  any other                                ReadingDelimiter; its text is
//                                                              appended to the new terminator
//
// Complete ends the statement: the command is never sent, and the new terminator (if it is not
// empty) is in force from the next statement on. While the new terminator is read nothing else
// ends the statement. So "DELIMITER $$;" under ";" sets "$$", and "DELIMITER ;;" sets ";;" as
// the stock dump tool writes it around routine bodies (were the first ";" to end the command,
// the body would be cut at its first ";").
enum class DelimiterCommand { None, AfterKeyword, AfterBlank, ReadingDelimiter, Complete };

struct Token {
    int Code;
    std::string_view Text;
    bool IsEnd() const { return Code == TokenEnd; }
    bool IsBlank() const { return Code == TokenBlank; }
    bool IsSignificant() const { return Code != TokenBlank && Code != TokenComment; }
};

// What one statement's scan remembers; cleared for every statement.
struct StatementState {
    DelimiterCommand Command = DelimiterCommand::None;
    std::string NewDelimiter;
    bool RoutineBody = false; // a CREATE FUNCTION/PROCEDURE/TRIGGER body: ";" does not end it
    int SignificantCount = 0;
    int PreviousCode = TokenEnd; // of the latest significant token
    // Its text, kept as two words: copying a whole string_view right after it was written
    // field by field stalls the store forwarding on the hottest line of the splitter.
    const char* PreviousData = nullptr;
    size_t PreviousSize = 0;
};

// A two-character terminator arrives as two one-character tokens ("$$" is "$" and "$").
bool CompletesTwoCharDelimiter(const Token& token, const StatementState& state,
                               const std::string& delimiter) {
    return delimiter.size() == 2 && token.Text.size() == 1 && token.Text[0] == delimiter[1] &&
           state.PreviousSize == 1 && state.PreviousData[0] == delimiter[0];
}

// True when the text is empty or nothing but copies of the terminator.
bool OnlyCopiesOf(std::string_view text, std::string_view delimiter) {
    if (text.size() % delimiter.size() != 0) return false;
    for (size_t at = 0; at < text.size(); at += delimiter.size()) {
        if (text.substr(at, delimiter.size()) != delimiter) return false;
    }
    return true;
}

void ReadDelimiterToken(StatementState& state, const Token& token, const std::string& delimiter) {
    const bool isDelimiter = token.Text == delimiter;
    if (isDelimiter && OnlyCopiesOf(state.NewDelimiter, delimiter)) {
        state.NewDelimiter += token.Text;
    } else if (isDelimiter || CompletesTwoCharDelimiter(token, state, delimiter)) {
        if (!isDelimiter && !state.NewDelimiter.empty()) state.NewDelimiter.pop_back(); // the first half
        state.Command = DelimiterCommand::Complete;
    } else if (token.IsBlank() || token.IsEnd()) {
        state.Command = DelimiterCommand::Complete;
    } else {
        state.NewDelimiter += token.Text;
    }
}

void AdvanceDelimiterCommand(StatementState& state, const Token& token, const std::string& delimiter) {
    switch (state.Command) {
    case DelimiterCommand::AfterKeyword:
        if (token.IsBlank()) state.Command = DelimiterCommand::AfterBlank;
        return;
    case DelimiterCommand::AfterBlank:
        if (token.IsBlank()) return;
        state.Command = DelimiterCommand::ReadingDelimiter;
        ReadDelimiterToken(state, token, delimiter);
        return;
    case DelimiterCommand::ReadingDelimiter:
        ReadDelimiterToken(state, token, delimiter);
        return;
    case DelimiterCommand::None:
    case DelimiterCommand::Complete:
        return;
    }
}

bool EndsStatement(const Token& token, const StatementState& state, const std::string& delimiter,
                   bool semicolonTerminator, int64_t column) {
    if (state.Command == DelimiterCommand::Complete || token.IsEnd()) return true;
    if (state.Command == DelimiterCommand::ReadingDelimiter) return false;
    if (token.Code == TokenString) return false;
    if (semicolonTerminator) {
        if (token.Code == SymbolSemicolon) return !state.RoutineBody;
        return token.Code == SymbolSlash && column == 0;
    }
    return token.Text == delimiter || CompletesTwoCharDelimiter(token, state, delimiter);
}

bool IsRoutineKeyword(int code) {
    return code == KeywordFunction || code == KeywordProcedure || code == KeywordTrigger;
}

} // namespace

TStatementSplitter::TStatementSplitter(std::string_view text) : parser_(text) {
    parser_.SkipBlanks = false;
    parser_.UppercaseKeywords = false;
}

bool TStatementSplitter::FindNext(const std::string& delimiter, TFoundStatement& found) {
    const std::string_view script = parser_.Text();
    StatementBuffer buffer(found.Text);
    StatementState state;
    const bool semicolonTerminator = delimiter == ";";
    for (;;) {
        const auto tokenStart = static_cast<size_t>(parser_.CurrentOffset());
        const Token token{parser_.Next(), parser_.TokenText()};
        AdvanceDelimiterCommand(state, token, delimiter);

        if (EndsStatement(token, state, delimiter, semicolonTerminator, parser_.TokenColumn())) {
            // The first half of a two-token terminator is already in the buffer.
            if (!token.IsEnd() && delimiter.size() > 1 && !buffer.Empty() && buffer.Last() == delimiter[0])
                buffer.DropLast(delimiter.size() - 1);
            if (!buffer.IsBlank()) {
                buffer.Finish();
                found.IsDelimiterCommand = state.Command == DelimiterCommand::Complete;
                found.NewDelimiter = std::move(state.NewDelimiter);
                return true;
            }
            if (token.IsEnd()) return false;
            buffer.Clear(); // an empty statement: skipped without a trace
            state = StatementState{};
            continue;
        }

        if (semicolonTerminator && IsRoutineKeyword(token.Code) && state.PreviousCode == KeywordCreate &&
            state.SignificantCount == 1)
            state.RoutineBody = true;
        if (token.Code == KeywordDelimiter && state.SignificantCount == 0)
            state.Command = DelimiterCommand::AfterKeyword;

        if (token.Code == TokenString) {
            // The token lacks its quotes: take the script's own bytes, opening quote to closing
            // quote, and close a string that the text left open.
            const auto tokenEnd = static_cast<size_t>(parser_.CurrentOffset());
            const bool closed = tokenEnd - tokenStart >= token.Text.size() + 2;
            buffer.Append(script.substr(tokenStart, tokenEnd - tokenStart));
            if (!closed) buffer.Append(script[tokenStart]);
        } else if (!(token.IsBlank() && buffer.Empty())) {
            buffer.Append(token.Text);
        }

        if (token.IsSignificant()) {
            state.PreviousCode = token.Code;
            state.PreviousData = token.Text.data();
            state.PreviousSize = token.Text.size();
            ++state.SignificantCount;
        }
    }
}

} // namespace kesto
