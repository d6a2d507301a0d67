#pragma once
// Database-neutral rules for writing object names into SQL text and reading them back. The
// generic algorithms (does a name need quoting, formatting and splitting qualified names, the
// text form of name lists) are written against the quote characters and character tests that a
// database's form supplies through the virtual operations.

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

struct TQualifiedName {
    std::string Database; // empty when the name has no database part
    std::string Object;
};

class TSQLInfo {
  public:
    virtual ~TSQLInfo() = default;

    // Character tests, byte by byte; every byte of 128 or more is "other".
    virtual bool IsFirstNameChar(unsigned char c) const;
    virtual bool IsNameChar(unsigned char c) const;
    virtual char OpeningQuote() const { return '"'; }
    virtual char ClosingQuote() const { return '"'; }

    virtual std::string QuoteName(const std::string& name, char openingQuote, char closingQuote) const;
    virtual std::string UnquoteName(const std::string& name) const;
    virtual bool IsQuotedName(const std::string& name) const;
    virtual bool NameNeedsQuoting(const std::string& name) const;
    virtual std::string FormatObjectName(const std::string& name, bool quoteAlways = false,
                                         bool stripQuotes = false) const;
    virtual std::string FormatObjectName(const std::string& name, char openingQuote, char closingQuote,
                                         bool quoteAlways, bool stripQuotes) const;
    // Database part and object part, each still in its quotes.
    virtual TQualifiedName SplitQualifiedName(const std::string& name) const;
    // "a, b, c": every entry formatted as needed.
    virtual std::string JoinNameList(const std::vector<std::string>& names) const;
    // Clears the list and fills it with the bare names of the text.
    virtual void SplitNameList(std::string_view text, std::vector<std::string>& names) const;

    std::string QuoteName(const std::string& name) const {
        return QuoteName(name, OpeningQuote(), ClosingQuote());
    }
};

// Drops leading and trailing characters of code 0 to 32.
std::string_view TrimControls(std::string_view text);

// The shared text form of name lists: entries joined with ", ", and a text cut at every "," and
// ";" (quotes do not protect them) into trimmed, formatted, non-empty entries.
template <typename FormatFn> std::string JoinNames(const std::vector<std::string>& names, FormatFn format) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += format(names[i]);
    }
    return text;
}

template <typename UnformatFn>
void SplitNames(std::string_view text, std::vector<std::string>& names, UnformatFn unformat) {
    text = TrimControls(text);
    names.clear();
    size_t segmentStart = 0;
    auto takeSegment = [&](size_t end) {
        std::string entry =
            unformat(std::string(TrimControls(text.substr(segmentStart, end - segmentStart))));
        if (!entry.empty()) names.push_back(std::move(entry));
        segmentStart = end + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',' || text[i] == ';') takeSegment(i);
    }
    takeSegment(text.size());
}

} // namespace kesto
