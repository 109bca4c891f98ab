// The date reader of result rows: ShortDateField and ReadShortDateField.
// The input is a date line's CP932 bytes.
//
// Properties: a date line gives a field that ReadShortDateField takes and
// that reads as itself again; only the conversion errors escape; a field
// ReadShortDateField takes is its own date.
#include <cstdint>
#include <string>
#include <string_view>

#include "analyze/short_date.h"
#include "fuzz_support.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace numloto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  std::int32_t yyyymmdd = 0;
  const bool isField = ReadShortDateField(text, yyyymmdd);
  std::string field;
  try {
    field = ShortDateField(text);
  } catch (const EVariantError&) {
    FUZZ_CHECK(!isField);
    return 0;
  }
  std::int32_t read = 0;
  FUZZ_CHECK(ReadShortDateField(field, read));
  FUZZ_CHECK(ShortDateField(field) == field);
  if (isField) FUZZ_CHECK(field == text && read == yyyymmdd);
  return 0;
}
