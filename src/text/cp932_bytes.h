#pragma once
// Byte facts of code page 932, for reading page text without decoding it.
// No byte below 0x40 is ever the second byte of a double-byte character,
// so ASCII digits, blanks, ",", "/", ":" and brackets can be found on the
// bytes themselves.
#include <cstddef>
#include <string_view>

namespace numloto {

// The first byte of a double-byte character: 0x81-0x9F and 0xE0-0xFC.
// Every other byte stands alone: ASCII, half-width kana (0xA1-0xDF), or no
// character at all (0x80, 0xA0, 0xFD-0xFF).
constexpr bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes of the character at the front of `text`: 2 for a lead byte with a
// byte after it, 1 otherwise (a lead byte at the end stands alone), 0 for
// empty text.
constexpr std::size_t CharLength(std::string_view text) {
  if (text.empty()) return 0;
  return IsLeadByte(static_cast<unsigned char>(text[0])) && text.size() > 1 ? 2 : 1;
}

inline constexpr std::string_view kDaiBytes = "\x91\xE6";   // 第
inline constexpr std::string_view kKaiBytes = "\x89\xF1";   // 回
inline constexpr std::string_view kWideBlank = "\x81\x40";  // the full-width blank
inline constexpr std::string_view kWideOpen = "\x81\x69";   // （
inline constexpr std::string_view kWideClose = "\x81\x6A";  // ）

// The ASCII character a full-width one stands for: digits, letters and
// "　／．：（）＋－"; '\0' for any other pair.
constexpr char WideAscii(unsigned char lead, unsigned char trail) {
  if (lead == 0x82) {
    if (trail >= 0x4F && trail <= 0x58) return static_cast<char>('0' + (trail - 0x4F));
    if (trail >= 0x60 && trail <= 0x79) return static_cast<char>('A' + (trail - 0x60));
    if (trail >= 0x81 && trail <= 0x9A) return static_cast<char>('a' + (trail - 0x81));
    return '\0';
  }
  if (lead != 0x81) return '\0';
  switch (trail) {
    case 0x40:
      return ' ';
    case 0x44:
      return '.';
    case 0x46:
      return ':';
    case 0x5E:
      return '/';
    case 0x69:
      return '(';
    case 0x6A:
      return ')';
    case 0x7B:
      return '+';
    case 0x7C:
      return '-';
    default:
      return '\0';
  }
}

// The digit at the front of `text`, ASCII or full-width: its value, and
// its length in bytes in `length`; -1 and length 0 when there is none.
constexpr int DigitAt(std::string_view text, std::size_t& length) {
  length = 0;
  if (text.empty()) return -1;
  const auto b = static_cast<unsigned char>(text[0]);
  if (b >= '0' && b <= '9') {
    length = 1;
    return b - '0';
  }
  if (CharLength(text) != 2) return -1;
  const char c = WideAscii(b, static_cast<unsigned char>(text[1]));
  if (c < '0' || c > '9') return -1;
  length = 2;
  return c - '0';
}

}  // namespace numloto
