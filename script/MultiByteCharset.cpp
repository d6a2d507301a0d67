/*
 * Maps a character set name, in any letter case, to one of five byte-pair rules and tests whether
 * a lead byte and the byte after it form a single character. "sjis" and "cp932" share one rule,
 * and any other name yields the default object, which has no rule.
 */
#include "script/MultiByteCharset.h"

#include "platform/AsciiCase.h"

namespace kesto {
namespace {

bool Within(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

} // namespace

TMultiByteCharset TMultiByteCharset::Named(std::string_view name) {
    struct Entry {
        std::string_view name;
        Kind kind;
    };
    static constexpr Entry kRules[] = {
        {"gbk", Kind::Gbk},    {"big5", Kind::Big5},       {"sjis", Kind::Sjis},
        {"cp932", Kind::Sjis}, {"gb18030", Kind::Gb18030}, {"euckr", Kind::EucKr},
    };
    for (const Entry& entry : kRules) {
        if (SameTextIgnoringCase(name, entry.name)) return TMultiByteCharset(entry.kind);
    }
    return {};
}

bool TMultiByteCharset::IsPair(unsigned char lead, unsigned char trail) const {
    switch (kind_) {
    case Kind::None:
        return false;
    case Kind::Gbk:
        // Example: under GBK the bytes 0x81 0x5C form one character, so the 0x5C there is taken as
        // part of it and not as a backslash.
        return Within(lead, 0x81, 0xFE) && (Within(trail, 0x40, 0x7E) || Within(trail, 0x80, 0xFE));
    case Kind::Big5:
        return Within(lead, 0xA1, 0xF9) && (Within(trail, 0x40, 0x7E) || Within(trail, 0xA1, 0xFE));
    case Kind::Sjis:
        return (Within(lead, 0x81, 0x9F) || Within(lead, 0xE0, 0xFC)) &&
               (Within(trail, 0x40, 0x7E) || Within(trail, 0x80, 0xFC));
    case Kind::Gb18030:
        // A four-byte character is two pairs whose second bytes are digits.
        return Within(lead, 0x81, 0xFE) &&
               (Within(trail, 0x30, 0x39) || Within(trail, 0x40, 0x7E) || Within(trail, 0x80, 0xFE));
    case Kind::EucKr:
        return Within(lead, 0x81, 0xFE) &&
               (Within(trail, 0x41, 0x5A) || Within(trail, 0x61, 0x7A) || Within(trail, 0x81, 0xFE));
    }
    // Reached only if kind_ holds a value outside the enumeration; it keeps every path returning a
    // value.
    return false;
}

} // namespace kesto
