/*
 * Converts between CP932 and UTF-8 through iconv, with one converter per direction and thread,
 * reset before each use. Convert substitutes a replacement for whatever will not convert and
 * carries on. ConvertExactly is all-or-nothing and backs the per-character round-trip test in
 * Cp932ToFileName. Text that is all ASCII is returned as it stands, without touching iconv. IsUtf8
 * checks the encoding by hand against the ranges of well-formed UTF-8.
 */
#include "text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "text/ascii.h"
#include "text/cp932_bytes.h"

namespace numloto {
namespace {

// One descriptor per direction and thread, opened on first use and kept.
class TConverter {
 public:
  TConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~TConverter() { iconv_close(cd_); }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Converts what it can. On a sequence it cannot convert it asks `skip` how
  // many input bytes to drop and appends `replacement`.
  template <typename Skip>
  std::string Convert(std::string_view in, std::string_view replacement, Skip skip) {
    std::string out;
    // A first guess at the room needed; E2BIG below doubles it as often as it takes.
    out.resize(in.size() * 3 / 2 + 16);
    // Clears the shift state, so one call never depends on what the last one left.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv's signature takes char** for the input, but it only reads through it.
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      // Recomputed from what iconv left in dstLeft, since dst has moved forward.
      used = out.size() - dstLeft;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ, or EINVAL for a sequence cut off at the end.
      std::size_t n = errno == EINVAL ? srcLeft : skip(std::string_view(src, srcLeft));
      src += n;
      srcLeft -= n;
      // Makes room for the replacement and the rest of the input before the replacement is written
      // at `used`.
      out.resize(std::max(out.size(), used + replacement.size() + srcLeft * 2 + 16));
      out.replace(used, replacement.size(), replacement);
      used += replacement.size();
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
  }

  // Converts all of `in` into `out`, or answers false when any of it fails.
  bool ConvertExactly(std::string_view in, std::string& out) {
    // Four bytes per input byte plus 8, and never grown: one iconv call must take all of `in`.
    out.resize(in.size() * 4 + 8);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const bool ok = iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) && srcLeft == 0;
    out.resize(out.size() - dstLeft);
    return ok;
  }

 private:
  iconv_t cd_;
};

TConverter& Decoder() {
  // Each thread has its own descriptor, because an iconv_t carries state between calls. It is
  // opened on that thread's first call and closed when the thread ends.
  thread_local TConverter c("UTF-8", "CP932");
  return c;
}

TConverter& Encoder() {
  thread_local TConverter c("CP932", "UTF-8");
  return c;
}

std::size_t Utf8SequenceLength(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  // A stray continuation byte counts as one, and the result never runs past the text's end.
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, s.size());
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// True when the "%" at the front of `s` would read as an escape in a name.
bool LooksLikeEscape(std::string_view s) {
  if (s.size() < 3) return false;
  const int hi = HexValue(s[1]);
  const int lo = HexValue(s[2]);
  if (hi < 0 || lo < 0) return false;
  const int value = hi * 16 + lo;
  // Only the escapes Cp932ToFileName writes itself (80 to FF, and 25) count, so "%FF" has its "%"
  // escaped while "%20" does not.
  return value >= 0x80 || value == '%';
}

}  // namespace

std::string Cp932ToFileName(std::string_view cp932) {
  std::string out;
  std::string decoded;
  std::string encoded;
  std::size_t i = 0;
  while (i < cp932.size()) {
    const auto b = static_cast<unsigned char>(cp932[i]);
    if (b < 0x80) {
      if (b == '%' && LooksLikeEscape(cp932.substr(i))) {
        AppendPercentEscape(out, b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const std::size_t n = CharLength(cp932.substr(i));
    const std::string_view piece = cp932.substr(i, n);
    // The bytes must decode and encode back to themselves. For ED40 the decoded character encodes
    // as FA5C, so 0xED becomes "%ED" and 0x40 is then read on its own as "@".
    if (Decoder().ConvertExactly(piece, decoded) && Encoder().ConvertExactly(decoded, encoded) && encoded == piece) {
      out += decoded;
      i += n;
    } else {
      AppendPercentEscape(out, b);
      ++i;
    }
  }
  return out;
}

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The first continuation byte's range rules out overlong forms,
    // surrogates and code points past U+10FFFF (RFC 3629's table).
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0, C1 and F5 to FF fall to the else branch, as leads that are overlong or out of range.
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is not well-formed.
    if (text.size() - i < n || byte(i + 1) < low || byte(i + 1) > high) return false;
    for (std::size_t k = 2; k < n; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932)) return std::string(cp932);
  // An undecodable byte is dropped one at a time, with nothing put in its place.
  return Decoder().Convert(cp932, "", [](std::string_view) -> std::size_t { return 1; });
}

std::string Utf8ToCp932(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Encoder().Convert(utf8, "?", Utf8SequenceLength);
}

std::size_t Cp932Width(std::string_view utf8) {
  if (IsAscii(utf8)) return utf8.size();
  return Encoder().Convert(utf8, "??", Utf8SequenceLength).size();
}

}  // namespace numloto
