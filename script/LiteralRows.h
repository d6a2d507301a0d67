#pragma once
// Recognises the row statements a dump is made of: INSERT or REPLACE into one table, whose
// values are nothing but plain literals. The server reads such a statement's strings byte for
// byte and converts nothing but the literals themselves, so a restore may send it under another
// character set when that gives the same rows (see the restore's binary literals).

#include <cstddef>
#include <string>
#include <string_view>

namespace kesto {

// The table a row statement fills, unquoted.
struct TRowsTarget {
    std::string Database; // empty: the session's current database
    std::string Table;
};

// True when text (a statement without its terminator) is exactly
//   INSERT|REPLACE [LOW_PRIORITY|DELAYED|HIGH_PRIORITY] [IGNORE] [INTO] name [(name, ...)]
//   VALUES|VALUE (value, ...), ...
// with every name in ASCII (plain or in backquotes, the table's optionally after its database),
// and every value a single-quoted string, a number with an optional sign, a hexadecimal or bit
// literal, NULL, TRUE, FALSE or DEFAULT; blanks may stand between the parts, and nothing else
// anywhere (no comment, expression, character set introducer or trailing clause). backslashEscapes:
// whether a backslash escapes the next byte in a string (off under NO_BACKSLASH_ESCAPES). Fills
// target when true.
bool ReadLiteralRows(std::string_view text, bool backslashEscapes, TRowsTarget& target);

// The two halves of it, for a caller that looks at the table before it reads the values: the
// head up to and including VALUES (valuesAt: where the tuples begin), and the tuples from there
// to the end of the text.
bool ReadRowsHead(std::string_view text, TRowsTarget& target, size_t& valuesAt);
bool RowsAreLiterals(std::string_view tuples, bool backslashEscapes);

} // namespace kesto
