// The regular-expression object: pattern, subject and replacement from the
// input (parts split at NUL bytes), with limits on both, and the flags from
// the first byte.
//
// Properties: a pattern the engine refuses is std::invalid_argument and
// nothing else; the CP932 and the UTF-8 forms agree; a subject that does
// not match is replaced by itself; only an ASCII pattern runs on bytes, and
// on ASCII text the byte form and the decoded form agree.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "regex/reg_exp.h"
#include "text/cp932.h"

namespace {

// A pattern's size bounds the engine's compile time and memory; a subject's
// the time of one replace.
constexpr std::size_t kMaxPattern = 512;
constexpr std::size_t kMaxSubject = std::size_t{16} << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace numloto;
  fuzz::TFuzzInput in(data, size);
  const unsigned char flags = in.Byte();
  const std::string_view pattern = in.Part();
  const std::string_view subject = in.Part();
  const std::string_view replacement = in.Part();
  if (pattern.size() > kMaxPattern || subject.size() > kMaxSubject) return -1;

  TRegExp re;
  re.SetIgnoreCase((flags & 1) != 0);
  re.SetGlobal((flags & 2) != 0);
  // Patterns are UTF-8, as the runs write them.
  const std::string utf8Pattern = Cp932ToUtf8(pattern);
  re.SetPattern(utf8Pattern);

  bool test = false;
  std::string replaced;
  try {
    test = re.Test(subject);
    replaced = re.Replace(subject, replacement);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  // What Replace gives back for a subject without a match: the subject
  // through the decode and the encode.
  if (!test) FUZZ_CHECK(replaced == Utf8ToCp932(Cp932ToUtf8(subject)));
  FUZZ_CHECK(re.TestUtf8(Cp932ToUtf8(subject)) == test);

  bool bytesTest = false;
  std::string bytesReplaced;
  try {
    bytesTest = re.TestBytes(subject);
    bytesReplaced = re.ReplaceBytes(subject, replacement);
  } catch (const std::invalid_argument&) {
    // A pattern that is not ASCII, or one only the UTF-8 form takes.
    return 0;
  }
  FUZZ_CHECK(IsAscii(utf8Pattern));
  if (!bytesTest) FUZZ_CHECK(bytesReplaced == subject);
  if (IsAscii(subject) && IsAscii(replacement)) {
    FUZZ_CHECK(bytesTest == test);
    FUZZ_CHECK(bytesReplaced == replaced);
  }
  return 0;
}
