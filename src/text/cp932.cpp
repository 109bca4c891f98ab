#include "text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace numloto {
namespace {

// One descriptor per direction and thread, opened on first use and kept.
class TConverter {
 public:
  TConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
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
    out.resize(in.size() * 3 / 2 + 16);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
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
      out.resize(std::max(out.size(), used + replacement.size() + srcLeft * 2 + 16));
      out.replace(used, replacement.size(), replacement);
      used += replacement.size();
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

TConverter& Decoder() {
  thread_local TConverter c("UTF-8", "CP932");
  return c;
}

TConverter& Encoder() {
  thread_local TConverter c("CP932", "UTF-8");
  return c;
}

std::size_t Utf8SequenceLength(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, s.size());
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932)) return std::string(cp932);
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
