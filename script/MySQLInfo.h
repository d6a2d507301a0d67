#pragma once
// The MySQL name rules: names go into backquotes; on input a name also counts as quoted in
// double or single quotes. Letter case is never changed. Quote doubling and undoubling walk the
// name by characters of the ANSI code page, so the second byte of a double-byte character is
// never taken for a quote.

#include "script/SQLInfo.h"

namespace kesto {

class TMySQLInfo : public TSQLInfo {
  public:
    bool IsNameChar(unsigned char c) const override;
    char OpeningQuote() const override { return '`'; }
    char ClosingQuote() const override { return '`'; }

    // Always backquotes, whatever pair is asked for.
    std::string QuoteName(const std::string& name, char openingQuote, char closingQuote) const override;
    std::string UnquoteName(const std::string& name) const override;
    bool IsQuotedName(const std::string& name) const override;
    using TSQLInfo::QuoteName;
};

// The one stateless instance the whole program shares.
const TMySQLInfo& MySQLInfo();

} // namespace kesto
