#pragma once
// The lead-byte rule of the server's multi-byte character sets whose second byte may be an ASCII
// character (a backslash, a quote, a backquote): inside a string or a quoted name such a byte
// belongs to the character, never to the SQL around it. Character sets whose bytes never look
// like ASCII (UTF-8 among them) need no rule.

#include <cstdint>
#include <string_view>

namespace kesto {

class TMultiByteCharset {
  public:
    // No rule: every byte stands for itself.
    TMultiByteCharset() = default;
    // The rule of the character set the server knows by this name (any letter case); no rule
    // for a name it does not list.
    static TMultiByteCharset Named(std::string_view name);

    bool HasRule() const { return kind_ != Kind::None; }
    // True when the two bytes form one character.
    bool IsPair(unsigned char lead, unsigned char trail) const;

  private:
    enum class Kind : uint8_t { None, Gbk, Big5, Sjis, Gb18030, EucKr };
    explicit TMultiByteCharset(Kind kind) : kind_(kind) {}
    Kind kind_ = Kind::None;
};

} // namespace kesto
