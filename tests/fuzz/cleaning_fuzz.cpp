// Page cleaning: a page's bytes to its cleaned lines.
//
// Properties: every cleaned line is non-empty, ends in CR LF and has no
// white space at either end; cleaned text without a "<" is clean already;
// and the cleaning equals the plain global replaces of its patterns by the
// engine, either case setting.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "prepare/page_cleaning.h"
#include "support/reference_clean.h"

namespace {

using namespace numloto;
using test::ReferenceClean;

// Pages longer than this are left out: the engine's plain replace, which
// the cleaning is held to, takes time quadratic in the number of tags on
// some pages, and what one more kilobyte adds is seen at this size too.
constexpr std::size_t kMaxPage = std::size_t{64} << 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxPage) return -1;
  const std::string_view page(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  const std::string cleaned = CleanPage(page);

  std::size_t lines = 0;
  for (std::size_t at = 0; at < cleaned.size(); ++lines) {
    const std::size_t end = cleaned.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    const std::string_view line(cleaned.data() + at, end - at);
    FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(!IsSpace(line.front()) && !IsSpace(line.back()));
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    at = end + 2;
  }
  // The lines as the analysis reads the file back.
  TLineList read;
  read.SetText(cleaned);
  FUZZ_CHECK(static_cast<std::size_t>(read.Count()) == lines && read.Text() == cleaned);

  if (cleaned.find('<') == std::string::npos) FUZZ_CHECK(CleanPage(cleaned) == cleaned);
  FUZZ_CHECK(cleaned == ReferenceClean(page, false));
  FUZZ_CHECK(cleaned == ReferenceClean(page, true));
  return 0;
}
