#pragma once
// Rendering of column values as SQL literals for the dump script.

#include "dump/RowBuffer.h"
#include "platform/mysql/MyField.h"

#include <string>
#include <string_view>

namespace kesto {

// What decides the form of a literal besides the value itself.
struct TLiteralRules {
    bool backslashEscapes = true; // the normal case; otherwise quotes are doubled
    bool hexBlob = false;         // binary text and binary objects as 0x... literals
    // The connection's character set is gbk or euckr: lead bytes are written behind a backslash.
    enum class DoubleByte { None, Gbk, EucKr } doubleByte = DoubleByte::None;

    static TLiteralRules For(bool backslashEscapes, const std::string& charsetName, bool hexBlob);
};

// The value of the field's current row as an SQL literal, appended to out.
void AppendValueLiteral(TRowBuffer& out, const TMyField& field, const TLiteralRules& rules);

// The bytes escaped and enclosed in single quotes, appended to out.
void AppendTextLiteral(TRowBuffer& out, std::string_view bytes, const TLiteralRules& rules);
std::string QuoteTextLiteral(std::string_view bytes, const TLiteralRules& rules);

// "0x" and two upper-case hex digits per byte; the empty value gives ''.
void AppendHexLiteral(TRowBuffer& out, std::string_view bytes);

// Decimal digits of a fixed width, zero-padded.
void AppendDigits(TRowBuffer& out, unsigned value, int width);
// ".ffffff" cut to the column's declared digits; nothing for columns without fractions.
void AppendFraction(TRowBuffer& out, unsigned long microseconds, unsigned decimals);

// Numbers in the shortest text that reads back as the same value.
void AppendDouble(TRowBuffer& out, double value);
void AppendFloat(TRowBuffer& out, float value);

} // namespace kesto
