// The row extractors of every page kind, over one cleaned page (the input,
// split into lines as the analysis loads a file).
//
// Properties: only the errors the past-data extractors document escape
// (EListError, ERangeError, the date conversion's EVariantError), and none
// from the recent-data ones; every row starts with its kind's tag, carries
// as its fourth field the normalised form of its third, and, when no line
// of the page holds a comma, has its kind's fixed number of fields; the
// history reader knows every row's kind, and reads every recent-data row
// as a draw.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "analyze/analyze_context.h"
#include "analyze/draw_kinds.h"
#include "analyze/page_kinds.h"
#include "analyze/recent_rows.h"
#include "analyze/short_date.h"
#include "fuzz_support.h"
#include "history/draw_history.h"
#include "text/errors.h"

namespace {

using namespace numloto;

// The kinds a page kind's rows may be of.
bool RowKindFits(const TPageKind& page, TDrawKind kind) {
  const std::string_view name = page.Name;
  if (name.starts_with("MINI LOTO")) return kind == dkMiniLoto;
  if (name.starts_with("LOTO6")) return kind == dkLoto6;
  if (name.starts_with("NUMBERS3")) return kind == dkNumbers3;
  if (name.starts_with("NUMBERS4")) return kind == dkNumbers4;
  return kind == dkNumbers3 || kind == dkNumbers4;  // the common NUMBERS page
}

bool IsRecent(const TPageKind& page) {
  const TExtractor recent[] = {ParseMiniLotoRecent, ParseLoto6Recent, ParseNumbers3Recent, ParseNumbers4Recent};
  return std::ranges::any_of(recent, [&](TExtractor e) { return page.Extractor == e; });
}

std::string_view Field(std::string_view row, int index) {
  for (int k = 0; k < index; ++k) row.remove_prefix(row.find(',') + 1);
  return row.substr(0, row.find(','));
}

void CheckRows(const TPageKind& page, const TLineList& rows, bool commaFree) {
  const bool recent = IsRecent(page);
  for (const std::string& row : rows.Lines()) {
    TDrawKind kind = dkNumbers3;
    TDraw draw;
    const TRowRead read = ReadDrawRow(row, kind, draw);
    FUZZ_CHECK(read != rrOther);
    if (recent) FUZZ_CHECK(read == rrDraw);
    FUZZ_CHECK(RowKindFits(page, kind));
    const TDrawShape& shape = DrawShape(kind);
    FUZZ_CHECK(row.starts_with(shape.Tag) && row.size() > shape.Tag.size() && row[shape.Tag.size()] == ',');
    // A recent-data row never takes a comma from the page.
    if (!commaFree && !recent) continue;
    FUZZ_CHECK(std::count(row.begin(), row.end(), ',') + 1 == shape.Fields());
    std::int32_t date = 0;
    FUZZ_CHECK(ReadShortDateField(Field(row, 3), date));
    FUZZ_CHECK(ShortDateField(Field(row, 2)) == Field(row, 3));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  TLineList lines;
  lines.SetText(text);
  const bool commaFree = std::none_of(lines.Lines().begin(), lines.Lines().end(),
                                      [](const std::string& line) { return line.find(',') != std::string::npos; });
  TRegExp regExp;
  TLogLines log;
  for (const TPageKind& page : PageKinds) {
    TLineList rows;
    TAnalyzeContext ctx{lines, rows, regExp, log, "/nowhere/"};
    regExp.SetIgnoreCase(true);
    try {
      page.Extractor(ctx);
    } catch (const EListError&) {
      FUZZ_CHECK(!IsRecent(page));
    } catch (const ERangeError&) {
      FUZZ_CHECK(!IsRecent(page));
    } catch (const EVariantError&) {
      FUZZ_CHECK(!IsRecent(page));
    }
    // Rows added before an error stay in the list the run had: they hold too.
    CheckRows(page, rows, commaFree);
  }
  return 0;
}
