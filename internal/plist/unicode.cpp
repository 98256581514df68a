#include "internal/plist/unicode.h"

#include <cstdint>

namespace sorvo::plist {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kHex[] = "0123456789abcdef";

void appendUTF8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | r >> 6);
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | r >> 12);
    out += static_cast<char>(0x80 | (r >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | r >> 18);
    out += static_cast<char>(0x80 | (r >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (r >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

struct Rune {
  char32_t r;
  size_t width;
  bool valid;
};

// The code point starting at s[i]. Overlong forms, surrogates and values
// above U+10FFFF are invalid, and an invalid sequence is one byte wide.
Rune decodeRune(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1, true};
  size_t width;
  char32_t r, min;
  if (b >= 0xC2 && b <= 0xDF) {
    width = 2, r = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    width = 3, r = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    width = 4, r = b & 0x07, min = 0x10000;
  } else {
    return {b, 1, false};
  }
  if (s.size() - i < width) return {b, 1, false};
  for (size_t k = 1; k < width; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {b, 1, false};
    r = r << 6 | (c & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {b, 1, false};
  return {r, width, true};
}

// Whether r is shown as it is when quoted: not a control character, not a
// space other than U+0020, not a format character and not private use.
// Unassigned code points are not tracked; they are shown as they are.
bool isPrintable(char32_t r) {
  if (r < 0x20 || (r >= 0x7F && r <= 0xA0) || r == 0xAD) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F)) return false;
  if ((r >= 0x205F && r <= 0x206F) || r == 0x3000 || r == 0xFEFF) return false;
  if ((r >= 0xE000 && r <= 0xF8FF) || (r >= 0xFFF9 && r <= 0xFFFB) || r == 0xFFFE || r == 0xFFFF) return false;
  return r < 0xF0000;
}

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[value >> shift & 0xF];
}

// UTF-16 units of either byte order as UTF-8: surrogate pairs joined, an
// unpaired surrogate as U+FFFD, an odd last byte ignored.
template <bool bigEndian>
std::string utf16ToUTF8(std::string_view units) {
  std::string out;
  out.reserve(units.size() / 2 * 3);
  auto unitAt = [&](size_t k) {
    auto hi = static_cast<unsigned char>(units[2 * k + (bigEndian ? 0 : 1)]);
    auto lo = static_cast<unsigned char>(units[2 * k + (bigEndian ? 1 : 0)]);
    return static_cast<char16_t>(hi << 8 | lo);
  };
  size_t count = units.size() / 2;
  for (size_t k = 0; k < count; ++k) {
    char16_t u = unitAt(k);
    if (u < 0xD800 || u > 0xDFFF) {
      appendUTF8(out, u);
    } else if (u <= 0xDBFF && k + 1 < count && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= 0xDFFF) {
      appendUTF8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00));
      ++k;
    } else {
      appendUTF8(out, kReplacement);
    }
  }
  return out;
}

}  // namespace

std::string utf16BEToUTF8(std::string_view units) { return utf16ToUTF8<true>(units); }

std::string utf16LEToUTF8(std::string_view units) { return utf16ToUTF8<false>(units); }

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    Rune rune = decodeRune(s, i);
    if (!rune.valid) {
      out += "\\x";
      appendHex(out, rune.r, 2);
    } else if (rune.r == '"' || rune.r == '\\') {
      out += '\\';
      out += static_cast<char>(rune.r);
    } else if (isPrintable(rune.r)) {
      out.append(s.substr(i, rune.width));
    } else {
      switch (rune.r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (rune.r < 0x20 || rune.r == 0x7F) {
            out += "\\x";
            appendHex(out, rune.r, 2);
          } else if (rune.r < 0x10000) {
            out += "\\u";
            appendHex(out, rune.r, 4);
          } else {
            out += "\\U";
            appendHex(out, rune.r, 8);
          }
      }
    }
    i += rune.width;
  }
  out += '"';
  return out;
}

}  // namespace sorvo::plist
