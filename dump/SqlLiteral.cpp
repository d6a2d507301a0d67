#include "dump/SqlLiteral.h"

#include "platform/AsciiCase.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesto {
namespace {

// The character written after a backslash for each byte that needs escaping; 0: none.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    table[0] = '0';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table[26] = 'Z';
    table['"'] = '"';
    table['\''] = '\'';
    table['\\'] = '\\';
    return table;
}();

char* AppendEscapedBytes(char* p, const unsigned char* in, const unsigned char* end) {
    for (; in != end; ++in) {
        if (char escape = kEscapes[*in]) {
            *p++ = '\\';
            *p++ = escape;
        } else {
            *p++ = static_cast<char>(*in);
        }
    }
    return p;
}

#if defined(__SSE2__)
// One bit per byte of the sixteen at p that needs an escape.
unsigned SpecialByteMask(const unsigned char* p) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i special = _mm_cmpeq_epi8(chunk, _mm_setzero_si128());
    for (char c : {'\n', '\r', '\x1a', '"', '\'', '\\'})
        special = _mm_or_si128(special, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}

void CopySixteen(char* to, const unsigned char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// Sixteen bytes at a time: the plain bytes between two escapes are copied as one block (a
// sixteen-byte store of which only the plain part counts; the rest is overwritten next).
// The blocks read at most 32 bytes ahead, so the last 31 bytes go byte by byte.
void AppendBackslashEscaped(TRowBuffer& out, std::string_view bytes) {
    char* start = out.Reserve(bytes.size() * 2 + 16);
    char* p = start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = in + bytes.size();
    for (; end - in >= 32; in += 16) {
        unsigned mask = SpecialByteMask(in);
        unsigned from = 0;
        while (mask) {
            const auto at = static_cast<unsigned>(__builtin_ctz(mask));
            CopySixteen(p, in + from);
            p += at - from;
            *p++ = '\\';
            *p++ = kEscapes[in[at]];
            from = at + 1;
            mask &= mask - 1;
        }
        CopySixteen(p, in + from);
        p += 16 - from;
    }
    p = AppendEscapedBytes(p, in, end);
    out.Commit(static_cast<size_t>(p - start));
}
#else
void AppendBackslashEscaped(TRowBuffer& out, std::string_view bytes) {
    char* start = out.Reserve(bytes.size() * 2);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    out.Commit(static_cast<size_t>(AppendEscapedBytes(start, in, in + bytes.size()) - start));
}
#endif

// Lead bytes of gbk and euckr text. The values arrive in the connection's character set, so the
// test follows that set, whatever the process's own code page is.
bool IsDoubleByteLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// The second bytes the server pairs with an euckr lead byte. None of them is a quote, a backslash
// or a control byte, so a valid pair can be copied as it is.
bool IsEucKrTrail(unsigned char byte) {
    return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A) || (byte >= 0x81 && byte <= 0xFE);
}

void AppendDoubleByteEscaped(TRowBuffer& out, std::string_view bytes, TLiteralRules::DoubleByte mode) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (IsDoubleByteLead(byte)) {
            out.Append('\\');
            out.Append(static_cast<char>(byte));
            // An euckr trail byte is copied as it is; anything else after the lead byte (binary
            // data holds any byte there) is looked at like any other byte, as gbk always does.
            if (mode == TLiteralRules::DoubleByte::EucKr && i + 1 < bytes.size() &&
                IsEucKrTrail(static_cast<unsigned char>(bytes[i + 1])))
                out.Append(bytes[++i]);
            continue;
        }
        if (char escape = kEscapes[byte]) {
            out.Append('\\');
            out.Append(escape);
        } else {
            out.Append(static_cast<char>(byte));
        }
    }
}

void AppendQuoteDoubled(TRowBuffer& out, std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\'') out.Append('\'');
        out.Append(c);
    }
}

template <typename Integer> void AppendInteger(TRowBuffer& out, Integer value) {
    char* p = out.Reserve(24);
    auto result = std::to_chars(p, p + 24, value);
    out.Commit(static_cast<size_t>(result.ptr - p));
}

void AppendDatePart(TRowBuffer& out, const MYSQL_TIME& t) {
    AppendDigits(out, t.year, 4);
    out.Append('-');
    AppendDigits(out, t.month, 2);
    out.Append('-');
    AppendDigits(out, t.day, 2);
}

void AppendClock(TRowBuffer& out, unsigned hours, int hourWidth, const MYSQL_TIME& t, unsigned decimals) {
    if (hourWidth > 0)
        AppendDigits(out, hours, hourWidth);
    else
        AppendInteger(out, hours);
    out.Append(':');
    AppendDigits(out, t.minute, 2);
    out.Append(':');
    AppendDigits(out, t.second, 2);
    AppendFraction(out, t.second_part, decimals);
}

constexpr std::string_view kZeroDate = "'0000-00-00 00:00:00'";

bool IsZeroDate(const MYSQL_TIME& t, bool withTime) {
    bool zeroDate = t.year == 0 && t.month == 0 && t.day == 0;
    if (!withTime) return zeroDate;
    return zeroDate && t.hour == 0 && t.minute == 0 && t.second == 0 && t.second_part == 0;
}

void AppendTemporal(TRowBuffer& out, const TMyField& field) {
    const MYSQL_TIME& t = field.AsTime();
    switch (field.Kind()) {
    case TFieldKind::Date:
        if (IsZeroDate(t, false)) return out.Append(kZeroDate);
        out.Append('\'');
        AppendDatePart(out, t);
        out.Append('\'');
        return;
    case TFieldKind::Time:
        // A signed duration; the hours run past 24 and carry no leading zeros.
        out.Append(t.neg ? std::string_view("'-") : std::string_view("'"));
        AppendClock(out, t.day * 24 + t.hour, 0, t, field.Decimals());
        out.Append('\'');
        return;
    default:
        if (IsZeroDate(t, true)) return out.Append(kZeroDate);
        out.Append('\'');
        AppendDatePart(out, t);
        out.Append(' ');
        AppendClock(out, t.hour, 2, t, field.Decimals());
        out.Append('\'');
        return;
    }
}

// A temporal value that arrived as the server's text (text protocol).
void AppendTemporalText(TRowBuffer& out, std::string_view text, TFieldKind kind) {
    bool zero = kind != TFieldKind::Time && text.substr(0, 10) == "0000-00-00" &&
                text.find_first_not_of("0-:. ", 0) == std::string_view::npos;
    if (zero) return out.Append(kZeroDate);
    out.Append('\'');
    out.Append(text);
    out.Append('\'');
}

// BIT values arrive as raw big-endian bytes.
void AppendBitValue(TRowBuffer& out, std::string_view bytes) {
    uint64_t value = 0;
    for (unsigned char byte : bytes)
        value = (value << 8) | byte;
    AppendInteger(out, value);
}

void AppendExponentUpper(char* begin, char* end) {
    for (char* p = begin; p != end; ++p)
        if (*p == 'e') *p = 'E';
}

} // namespace

void AppendDigits(TRowBuffer& out, unsigned value, int width) {
    // Two digits per step: dates and times are mostly pairs of digits.
    static constexpr std::array<char, 200> kPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
            pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
            pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
        }
        return pairs;
    }();
    char* p = out.Reserve(static_cast<size_t>(width));
    int i = width;
    for (; i >= 2; i -= 2) {
        std::memcpy(p + i - 2, &kPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (i == 1) p[0] = static_cast<char>('0' + value % 10);
    out.Commit(static_cast<size_t>(width));
}

void AppendFraction(TRowBuffer& out, unsigned long microseconds, unsigned decimals) {
    if (decimals == 0 || decimals > 6) return;
    out.Append('.');
    unsigned value = static_cast<unsigned>(microseconds);
    for (unsigned i = decimals; i < 6; ++i)
        value /= 10;
    AppendDigits(out, value, static_cast<int>(decimals));
}

TLiteralRules TLiteralRules::For(bool backslashEscapes, const std::string& charsetName, bool hexBlob) {
    TLiteralRules rules;
    rules.backslashEscapes = backslashEscapes;
    rules.hexBlob = hexBlob;
    // A trail byte 0x5C would otherwise get a backslash of its own, and the server, reading the
    // pair as one character, would take that backslash as an escape of the byte after it.
    if (backslashEscapes) {
        if (SameTextIgnoringCase(charsetName, "gbk")) rules.doubleByte = DoubleByte::Gbk;
        if (SameTextIgnoringCase(charsetName, "euckr")) rules.doubleByte = DoubleByte::EucKr;
    }
    return rules;
}

void AppendTextLiteral(TRowBuffer& out, std::string_view bytes, const TLiteralRules& rules) {
    out.Append('\'');
    if (!rules.backslashEscapes)
        AppendQuoteDoubled(out, bytes);
    else if (rules.doubleByte != TLiteralRules::DoubleByte::None)
        AppendDoubleByteEscaped(out, bytes, rules.doubleByte);
    else
        AppendBackslashEscaped(out, bytes);
    out.Append('\'');
}

std::string QuoteTextLiteral(std::string_view bytes, const TLiteralRules& rules) {
    TRowBuffer buffer;
    AppendTextLiteral(buffer, bytes, rules);
    return std::string(buffer.View());
}

void AppendHexLiteral(TRowBuffer& out, std::string_view bytes) {
    if (bytes.empty()) return out.Append("''");
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* p = out.Reserve(2 + bytes.size() * 2);
    *p++ = '0';
    *p++ = 'x';
    for (unsigned char byte : bytes) {
        *p++ = kDigits[byte >> 4];
        *p++ = kDigits[byte & 15];
    }
    out.Commit(2 + bytes.size() * 2);
}

void AppendDouble(TRowBuffer& out, double value) {
    char* p = out.Reserve(32);
    auto result = std::to_chars(p, p + 32, value);
    AppendExponentUpper(p, result.ptr);
    out.Commit(static_cast<size_t>(result.ptr - p));
}

void AppendFloat(TRowBuffer& out, float value) {
    char* p = out.Reserve(32);
    auto result = std::to_chars(p, p + 32, value);
    // The server reads the literal as a double and then rounds it to single precision; make
    // sure that path lands on the same float, or write the float's exact double value.
    double parsed = 0;
    std::from_chars(p, result.ptr, parsed);
    if (static_cast<float>(parsed) != value) result = std::to_chars(p, p + 32, static_cast<double>(value));
    AppendExponentUpper(p, result.ptr);
    out.Commit(static_cast<size_t>(result.ptr - p));
}

void AppendValueLiteral(TRowBuffer& out, const TMyField& field, const TLiteralRules& rules) {
    if (field.IsNull()) return out.Append("NULL");
    const TFieldKind kind = field.Kind();
    if (rules.hexBlob && (kind == TFieldKind::BinaryText || kind == TFieldKind::BinaryObject))
        return AppendHexLiteral(out, field.AsBytes());
    switch (field.Form()) {
    case TValueForm::Signed:
        return AppendInteger(out, field.AsInt64());
    case TValueForm::Unsigned:
        return AppendInteger(out, field.AsUInt64());
    case TValueForm::Double:
        return AppendDouble(out, field.AsDouble());
    case TValueForm::Float:
        return AppendFloat(out, field.AsFloat());
    case TValueForm::Temporal:
        return AppendTemporal(out, field);
    case TValueForm::Bytes:
        break;
    }
    switch (kind) {
    case TFieldKind::Integer:
        if (field.Type() == MYSQL_TYPE_BIT) return AppendBitValue(out, field.AsBytes());
        return out.Append(field.AsBytes());
    case TFieldKind::Floating:
    case TFieldKind::Decimal:
        return out.Append(field.AsBytes()); // exact digits, unquoted
    case TFieldKind::Date:
    case TFieldKind::Time:
    case TFieldKind::DateTime:
        return AppendTemporalText(out, field.AsBytes(), kind);
    default:
        return AppendTextLiteral(out, field.AsBytes(), rules);
    }
}

} // namespace kesto
