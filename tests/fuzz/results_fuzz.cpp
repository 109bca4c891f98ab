// The result-file reader behind the statistics and the exports. The input
// is one result file, read from a folder of its own.
//
// Properties: the history agrees with the file read row by row; each
// kind's draws ascend with each number once, and its missing numbers are
// exactly the gaps between them; the counts of numbers add up; a result
// file written from the draws, as the extractors write rows, reads back as
// the same draws, with nothing skipped and nothing in conflict.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "history/draw_history.h"
#include "scratch_folder.h"
#include "text/line_list.h"

namespace {

using namespace numloto;

// The slots of TDraw::Values a kind fills.
int Slots(const TDrawShape& shape) { return shape.Picks + (shape.Bonus ? 1 : 0); }

// A draw as the extractors write it: tag, draw line, date line, date field,
// then the values (LOTO: each number, NUMBERS: the digits in one field).
std::string Row(TDrawKind kind, const TDraw& draw) {
  const TDrawShape& shape = DrawShape(kind);
  const std::string date = DateText(draw.Date);
  std::string row =
      std::string(shape.Tag) + ",\x91\xE6" + std::to_string(draw.Number) + "\x89\xF1," + date + "," + date;
  if (shape.Positional) row += ',';
  for (int k = 0; k < Slots(shape); ++k) {
    const int value = draw.Values[static_cast<std::size_t>(k)];
    if (!shape.Positional) {
      row += ',';
      row += static_cast<char>('0' + value / 10);
    }
    row += static_cast<char>('0' + value % 10);
  }
  return row;
}

void CheckKind(TDrawKind kind, const TKindHistory& h) {
  const TDrawShape& shape = DrawShape(kind);
  for (std::size_t k = 1; k < h.Draws.size(); ++k) FUZZ_CHECK(h.Draws[k - 1].Number < h.Draws[k].Number);
  FUZZ_CHECK(std::is_sorted(h.Conflicts.begin(), h.Conflicts.end()) &&
             std::adjacent_find(h.Conflicts.begin(), h.Conflicts.end()) == h.Conflicts.end());
  std::int64_t gaps = 0;
  for (std::size_t k = 1; k < h.Draws.size(); ++k) gaps += h.Draws[k].Number - h.Draws[k - 1].Number - 1;
  FUZZ_CHECK(h.MissingCount() == gaps);
  for (const TDrawRange& r : h.Missing) {
    FUZZ_CHECK(r.First <= r.Last);
    const auto after = std::lower_bound(h.Draws.begin(), h.Draws.end(), r.First,
                                        [](const TDraw& d, std::int64_t n) { return d.Number < n; });
    FUZZ_CHECK(after != h.Draws.begin() && after != h.Draws.end() && after->Number == r.Last + 1 &&
               (after - 1)->Number == r.First - 1);
  }
  for (const TDraw& d : h.Draws) {
    for (int k = 0; k < Slots(shape); ++k) {
      const int v = d.Values[static_cast<std::size_t>(k)];
      FUZZ_CHECK(v >= shape.Low && v <= shape.High);
    }
    for (std::size_t k = static_cast<std::size_t>(Slots(shape)); k < d.Values.size(); ++k) FUZZ_CHECK(d.Values[k] == 0);
    if (!shape.Positional) FUZZ_CHECK(std::is_sorted(d.Values.begin(), d.Values.begin() + shape.Picks));
  }
  long drawn = 0;
  for (const TNumberCount& c : CountNumbers(kind, h)) drawn += c.Drawn;
  FUZZ_CHECK(drawn == static_cast<long>(h.Draws.size()) * shape.Picks);
}

// The folder, made to hold one result file with `bytes`.
const std::string& Holding(const fuzz::TScratchFolder& folder, std::string_view bytes) {
  folder.Write("r.txt", bytes);
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TScratchFolder scratch;
  const std::string_view file(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  const TDrawHistory history = ReadDrawHistory(Holding(scratch, file));
  FUZZ_CHECK(history.Complete() && history.Files == 1);

  // The same file read row by row.
  std::array<int, kDrawKinds> bad{};
  std::array<std::size_t, kDrawKinds> good{};
  int other = 0;
  ForEachLineWithNuls(file, [&](std::string_view line) {
    if (line.empty()) return;
    TDrawKind kind = dkNumbers3;
    TDraw draw;
    switch (ReadDrawRow(line, kind, draw)) {
      case rrDraw:
        ++good[kind];
        break;
      case rrBad:
        ++bad[kind];
        break;
      case rrOther:
        ++other;
        break;
    }
  });
  FUZZ_CHECK(history.OtherRows == other);

  std::string written;
  for (TDrawKind kind : AllDrawKinds) {
    const TKindHistory& h = history[kind];
    FUZZ_CHECK(h.SkippedRows == bad[kind]);
    FUZZ_CHECK(h.SkippedAt.size() == std::min<std::size_t>(static_cast<std::size_t>(bad[kind]), kSkippedPlaces));
    FUZZ_CHECK(h.Draws.size() <= good[kind] && h.Conflicts.size() <= h.Draws.size());
    CheckKind(kind, h);
    for (const TDraw& d : h.Draws) written += Row(kind, d) + "\r\n";
  }

  const TDrawHistory again = ReadDrawHistory(Holding(scratch, written));
  FUZZ_CHECK(again.Complete() && again.OtherRows == 0);
  for (TDrawKind kind : AllDrawKinds) {
    FUZZ_CHECK(again[kind].Draws == history[kind].Draws);
    FUZZ_CHECK(again[kind].Missing == history[kind].Missing);
    FUZZ_CHECK(again[kind].SkippedRows == 0 && again[kind].Conflicts.empty());
  }
  return 0;
}
