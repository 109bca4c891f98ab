// The date readers of result rows: ShortDateField, ReadWrittenDate and
// ReadShortDateField. The input is a date line's CP932 bytes.
//
// Properties: a date line gives a field that ReadShortDateField takes and
// that reads as itself again; only the conversion errors escape; a field
// ReadShortDateField takes is its own date; ReadWrittenDate gives what
// ShortDateField gives, but for a day number, and otherwise nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "analyze/short_date.h"
#include "fuzz_support.h"
#include "text/cp932_bytes.h"
#include "text/errors.h"

namespace {

// Blanks, a sign and digits alone (ASCII or full-width): what can be a day
// number.
bool IsDayNumberText(std::string_view text) {
  using numloto::WideAscii;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    std::size_t n = 1;
    if (static_cast<unsigned char>(c) >= 0x80 && i + 1 < text.size()) {
      c = WideAscii(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
      n = 2;
    }
    if (!(c == ' ' || c == '\t' || c == '+' || c == '-' || (c >= '0' && c <= '9'))) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace numloto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  std::int32_t yyyymmdd = 0;
  const bool isField = ReadShortDateField(text, yyyymmdd);
  std::string written = "untouched";
  const bool isWritten = ReadWrittenDate(text, written);
  std::string field;
  try {
    field = ShortDateField(text);
  } catch (const EVariantError&) {
    FUZZ_CHECK(!isField && !isWritten && written == "untouched");
    return 0;
  }
  FUZZ_CHECK(isWritten ? written == field : IsDayNumberText(text) && written == "untouched");
  std::int32_t read = 0;
  FUZZ_CHECK(ReadShortDateField(field, read));
  FUZZ_CHECK(ShortDateField(field) == field);
  if (isField) FUZZ_CHECK(field == text && read == yyyymmdd);
  return 0;
}
