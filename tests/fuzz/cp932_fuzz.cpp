// CP932 <-> UTF-8 and the file names of links. The input is CP932 bytes.
//
// Properties: the UTF-8 check agrees with the C library's; the decode is
// valid UTF-8 and stable (decoding what its
// encode gives changes nothing); bytes that decode cleanly and hold no
// duplicate code come back byte for byte; a width is the bytes the encode
// takes; a file name gives its bytes back by the naming rule (so two byte
// strings never share a name).
#include <iconv.h>

#include <array>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/cp932.h"
#include "text/cp932_bytes.h"

namespace {

using numloto::CharLength;

// What the C library says of the bytes, apart from the code under test:
// whether all of them decode, and which two-byte codes do not come back
// as they were (the duplicates).
class TOracle {
 public:
  TOracle() {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
        const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
        std::string decoded, encoded;
        if (Convert(toUtf8_, code, decoded) && (!Convert(toCp932_, decoded, encoded) || encoded != code)) {
          duplicate_[lead * 256 + trail] = true;
          ++duplicates_;
        }
      }
  }
  ~TOracle() {
    iconv_close(toUtf8_);
    iconv_close(toCp932_);
    iconv_close(fromUtf8_);
  }
  TOracle(const TOracle&) = delete;
  TOracle& operator=(const TOracle&) = delete;

  int Duplicates() const { return duplicates_; }
  // True when the C library reads all of the bytes as UTF-8.
  bool IsUtf8(std::string_view text) {
    std::string ignored;
    return Convert(fromUtf8_, text, ignored);
  }
  // True when every byte decodes and no character is a duplicate code.
  bool RoundTrips(std::string_view cp932) {
    std::string decoded;
    if (!Convert(toUtf8_, cp932, decoded)) return false;
    for (std::size_t i = 0; i < cp932.size();) {
      const std::size_t n = CharLength(cp932.substr(i));
      if (n == 2 && duplicate_[std::size_t{static_cast<unsigned char>(cp932[i])} * 256 +
                               static_cast<unsigned char>(cp932[i + 1])])
        return false;
      i += n;
    }
    return true;
  }

 private:
  static bool Convert(iconv_t cd, std::string_view in, std::string& out) {
    out.assign(in.size() * 4 + 4, '\0');
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) && srcLeft == 0;
    out.resize(out.size() - dstLeft);
    return ok;
  }

  iconv_t toUtf8_ = iconv_open("UTF-8", "CP932");
  iconv_t toCp932_ = iconv_open("CP932", "UTF-8");
  iconv_t fromUtf8_ = iconv_open("UTF-32LE", "UTF-8");
  std::array<bool, 65536> duplicate_{};
  int duplicates_ = 0;
};

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a file name stands for, read by the naming rule: "%" and two
// upper-case hex digits of 80 to FF or 25 are that byte, other ASCII is
// itself, any other character its CP932 encoding.
std::string BytesOfName(std::string_view name) {
  std::string bytes;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b == '%' && i + 2 < name.size() && Hex(name[i + 1]) >= 0 && Hex(name[i + 2]) >= 0) {
      const int value = Hex(name[i + 1]) * 16 + Hex(name[i + 2]);
      if (value >= 0x80 || value == '%') {
        bytes += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    if (b < 0x80) {
      bytes += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    bytes += numloto::Utf8ToCp932(name.substr(i, n));
    i += n;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace numloto;
  static TOracle oracle;
  // The design's count: a C library that disagrees changes what the page
  // bytes' rules rely on.
  FUZZ_CHECK(oracle.Duplicates() == 398);

  const std::string_view cp932(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  const std::string utf8 = Cp932ToUtf8(cp932);
  FUZZ_CHECK(IsUtf8(cp932) == oracle.IsUtf8(cp932));
  FUZZ_CHECK(IsUtf8(utf8));
  const std::string encoded = Utf8ToCp932(utf8);
  FUZZ_CHECK(Cp932ToUtf8(encoded) == utf8);
  FUZZ_CHECK(Cp932Width(utf8) == encoded.size());
  if (oracle.RoundTrips(cp932)) FUZZ_CHECK(encoded == cp932);

  const std::string name = Cp932ToFileName(cp932);
  FUZZ_CHECK(IsUtf8(name));
  FUZZ_CHECK(BytesOfName(name) == cp932);

  // The input read as UTF-8 the other way: what the encode writes decodes.
  const std::string back = Utf8ToCp932(cp932);
  FUZZ_CHECK(IsUtf8(Cp932ToUtf8(back)));
  return 0;
}
