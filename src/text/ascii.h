#pragma once
// ASCII letters folded to lower case, and bytes written as "%XX". Bytes
// outside A-Z are left alone, so CP932 and UTF-8 text pass unchanged.
#include <cstddef>
#include <string>
#include <string_view>

namespace numloto {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lowerPrefix` / `lowerSuffix` must be in lower case already.
constexpr bool StartsWithNoCase(std::string_view s, std::string_view lowerPrefix) {
  if (s.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
    if (AsciiLower(s[i]) != lowerPrefix[i]) return false;
  return true;
}
constexpr bool EndsWithNoCase(std::string_view s, std::string_view lowerSuffix) {
  return s.size() >= lowerSuffix.size() && StartsWithNoCase(s.substr(s.size() - lowerSuffix.size()), lowerSuffix);
}

// "%" and two upper-case hex digits.
inline void AppendPercentEscape(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

}  // namespace numloto
