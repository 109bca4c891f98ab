/*
 * Turns the common NUMBERS past-draw page into rows. Each block lists up to five draws, then their
 * dates, then their NUMBERS3 and NUMBERS4 values, each group in the same order. The rows are built
 * in two fixed slot arrays and moved out once a block is done.
 */
#include "analyze/numbers_rows.h"

#include <array>
#include <utility>

#include "analyze/draw_kinds.h"
#include "analyze/short_date.h"
#include "text/cp932.h"
#include "text/errors.h"

namespace numloto {

// A NUMBERS row carries its value line as one field.
static_assert(DrawShape(dkNumbers3).ValueFields() == 1 && DrawShape(dkNumbers4).ValueFields() == 1);

void ParseNumbersPast(TAnalyzeContext& ctx) {
  static const std::string kBlockStart = Utf8ToCp932("回別");
  static const std::string kDateLabel = Utf8ToCp932("抽せん日");
  constexpr std::size_t kSlots = 5;
  std::array<std::string, kSlots> num3, num4;

  const TLineList& lines = ctx.Lines;
  int i = 0;
  while (i < lines.Count()) {
    if (lines[i] != kBlockStart) {
      ++i;
      continue;
    }
    ++i;
    std::size_t n = 0;
    // Any non-label line here is a draw line. Reading past the last line throws, as the header
    // states. A label right after the block start gives n = 0 and no rows.
    while (lines[i] != kDateLabel) {
      if (n >= kSlots) throw ERangeError("Range check error");
      num3[n].assign(DrawShape(dkNumbers3).Tag).append(1, ',').append(lines[i]);
      num4[n].assign(DrawShape(dkNumbers4).Tag).append(1, ',').append(lines[i]);
      ++i;
      ++n;
    }
    ++i;
    for (std::size_t k = 0; k < n; ++k, ++i) {
      const std::string& date = lines[i];
      const std::string field = ShortDateField(date);
      for (auto* slot : {&num3[k], &num4[k]}) {
        *slot += ',';
        *slot += date;
        *slot += ',';
        *slot += field;
      }
    }
    // Worked example with n = 2 and the block start at line b: the draws are at b+1 and b+2, the
    // label at b+3, and the dates at b+4 and b+5. Lines b+6 and b+7 are skipped, NUMBERS3 sits at
    // b+8 and b+9, lines b+10 and b+11 are skipped, and NUMBERS4 sits at b+12 and b+13.
    i += 2;
    for (std::size_t k = 0; k < n; ++k, ++i) {
      num3[k] += ',';
      num3[k] += lines[i];
    }
    i += 2;
    for (std::size_t k = 0; k < n; ++k, ++i) {
      num4[k] += ',';
      num4[k] += lines[i];
    }
    // The slots are assigned afresh in the next block, so they may go.
    for (std::size_t k = 0; k < n; ++k) {
      ctx.Rows.Add(std::move(num3[k]));
      ctx.Rows.Add(std::move(num4[k]));
    }
  }
}

}  // namespace numloto
