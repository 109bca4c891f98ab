#include "analyze/recent_rows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/row_fields.h"
#include "analyze/short_date.h"
#include "text/cp932.h"
#include "text/cp932_bytes.h"
#include "text/format.h"

namespace numloto {
namespace {

enum TField : std::uint8_t { fdNone, fdDraw, fdDate, fdMain, fdBonus, fdValue };
enum TCell : std::uint8_t { clOther, clHeading, clLabel, clDate, clNumbers };

// The words a page labels its fields with, and what they name on a LOTO
// page and on a NUMBERS page.
struct TLabelWord {
  std::string_view Word;
  TField Loto;
  TField Numbers;
};
constexpr std::array<TLabelWord, 8> kLabelWords = {{
    {"回別", fdDraw, fdDraw},
    {"回号", fdDraw, fdDraw},
    {"抽せん日", fdDate, fdDate},
    {"抽選日", fdDate, fdDate},
    {"本数字", fdMain, fdNone},
    {"ボーナス数字", fdBonus, fdNone},
    {"当せん番号", fdNone, fdValue},
    {"当選番号", fdNone, fdValue},
}};

const std::array<std::string, kLabelWords.size()>& LabelBytes() {
  static const auto bytes = [] {
    std::array<std::string, kLabelWords.size()> out;
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = Utf8ToCp932(kLabelWords[k].Word);
    return out;
  }();
  return bytes;
}

bool IsBlankAt(std::string_view text, std::size_t at) {
  return text[at] == ' ' || text[at] == '\t' || text.substr(at, 2) == kWideBlank;
}

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && IsBlankAt(text, 0)) text.remove_prefix(text[0] == ' ' || text[0] == '\t' ? 1u : 2u);
  for (;;) {
    if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kWideBlank)) {
      text.remove_suffix(2);
    } else {
      return text;
    }
  }
}

bool IsValue(std::string_view text) {
  std::array<std::uint8_t, 7> digits{};
  int count = 0;
  return FieldDigits(text, 7, digits, count);
}

// The numbers of a cell as written: the whole line when it is one value,
// else its parts between blanks when each is one; false otherwise.
bool ReadNumbers(std::string_view line, std::vector<std::string_view>& values) {
  values.clear();
  if (IsValue(line)) {
    values.push_back(line);
    return true;
  }
  std::size_t start = 0;
  for (std::size_t at = 0; at <= line.size();) {
    const bool end = at == line.size();
    if (end || IsBlankAt(line, at)) {
      if (at > start) {
        const std::string_view part = line.substr(start, at - start);
        if (!IsValue(part)) return false;
        values.push_back(part);
      }
      if (end) break;
      at += line[at] == ' ' || line[at] == '\t' ? 1u : 2u;
      start = at;
    } else {
      at += CharLength(line.substr(at));
    }
  }
  return values.size() > 1;
}

bool HasDigit(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    DigitAt(text.substr(at), length);
    if (length > 0) return true;
    at += CharLength(text.substr(at));
  }
  return false;
}

struct TLine {
  TCell Cell = clOther;
  TField Field = fdNone;                 // a label's, on this page's game
  std::int64_t Number = 0;               // a heading's draw
  std::string Date;                      // a date's ShortDateField
  std::vector<std::string_view> Values;  // the numbers of a cell
};

struct TDrawRead {
  int Heading = 0;  // its line
  std::int64_t Number = 0;
  int Date = -1;  // its line
  std::vector<std::string_view> Main;
  std::optional<std::string_view> Single;  // the bonus, or the NUMBERS number
  bool Touched = false;                    // a cell was given to it
  bool Broken = false;                     // a field did not read
};

class TRecentReader {
 public:
  TRecentReader(const TLineList& lines, TDrawKind kind) : lines_(lines.Lines()), shape_(DrawShape(kind)) {
    info_.resize(lines_.size());
    for (std::size_t k = 0; k < lines_.size(); ++k) Classify(lines_[k], info_[k]);
  }

  void Read();
  void Write(TLineList& rows, TLogTarget& log) const;

 private:
  int Count() const { return static_cast<int>(info_.size()); }
  const TLine& At(int k) const { return info_[static_cast<std::size_t>(k)]; }
  TCell CellAt(int k) const { return k < Count() ? At(k).Cell : clOther; }
  bool IsCell(int k) const { return CellAt(k) == clDate || CellAt(k) == clNumbers; }
  std::size_t Picks() const { return static_cast<std::size_t>(shape_.Picks); }

  void Classify(std::string_view line, TLine& info) const;
  int RunEnd(int from, TCell cell) const;
  int CellsEnd(int from) const;
  bool RunHasDraw(int from, int to) const;
  // The end of a table header starting at `from`: the line after its last
  // label, a few other lines between labels (columns without a label of
  // ours) included.
  int HeaderEnd(int from) const;
  // The fields labels [from, to) name on this page, a run of main numbers
  // as one.
  std::vector<TField> Fields(int from, int to) const;

  // `labelled`: the headings came after a draw label.
  int ReadColumns(int at, bool labelled);
  void Give(std::size_t first, std::size_t n, const std::vector<TField>& fields, int from, int to);
  int ReadRows(int from, int to);

  TDrawRead NewDraw(int heading) const {
    TDrawRead draw;
    draw.Heading = heading;
    draw.Number = At(heading).Number;
    return draw;
  }
  bool TakeOne(TDrawRead& draw, TField field, int line) const;
  bool Take(TDrawRead& draw, TField field, int& at, int end) const;
  bool TakeBack(TDrawRead& draw, TField field, int& at, int begin) const;
  bool Whole(const TDrawRead& draw) const;

  const std::vector<std::string>& lines_;
  const TDrawShape& shape_;
  std::vector<TLine> info_;
  std::vector<TDrawRead> draws_;
  bool fieldsFirst_ = false;  // a field came before the first heading
  int strayAfter_ = -1;       // a heading where labelled draws' fields should be
};

void TRecentReader::Classify(std::string_view line, TLine& info) const {
  const std::string_view bare = TrimmedBlanks(line);
  const auto& words = LabelBytes();
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (bare == words[k]) {
      info.Cell = clLabel;
      info.Field = shape_.Positional ? kLabelWords[k].Numbers : kLabelWords[k].Loto;
      return;
    }
  }
  if (DrawNumber(line, info.Number)) {
    info.Cell = clHeading;
  } else if (ReadNumbers(line, info.Values)) {
    info.Cell = clNumbers;
  } else if (HasDigit(line) && ReadWrittenDate(line, info.Date)) {
    info.Cell = clDate;
  }
}

int TRecentReader::RunEnd(int from, TCell cell) const {
  while (from < Count() && At(from).Cell == cell) ++from;
  return from;
}

int TRecentReader::CellsEnd(int from) const {
  while (IsCell(from)) ++from;
  return from;
}

bool TRecentReader::RunHasDraw(int from, int to) const {
  for (int k = from; k < to; ++k)
    if (At(k).Field == fdDraw) return true;
  return false;
}

int TRecentReader::HeaderEnd(int from) const {
  constexpr int kOthers = 3;  // other lines in a row between two labels, at most
  int end = from;
  for (int k = from; k < Count() && k - end < kOthers && (At(k).Cell == clLabel || At(k).Cell == clOther); ++k)
    if (At(k).Cell == clLabel) end = k + 1;
  return end;
}

std::vector<TField> TRecentReader::Fields(int from, int to) const {
  std::vector<TField> fields;
  for (int k = from; k < to; ++k) {
    const TField f = At(k).Field;
    if (f == fdNone || (f == fdMain && !fields.empty() && fields.back() == fdMain)) continue;
    fields.push_back(f);
  }
  return fields;
}

void TRecentReader::Read() {
  int at = 0;
  bool headingSeen = false;
  while (at < Count()) {
    const TCell cell = At(at).Cell;
    if (cell == clHeading) {
      headingSeen = true;
      at = ReadColumns(at, false);
      continue;
    }
    if (cell != clLabel) {
      ++at;
      continue;
    }
    const int end = RunEnd(at, clLabel);
    const int headerEnd = HeaderEnd(at);
    if (CellAt(end) == clHeading && Fields(at, end) == std::vector<TField>{fdDraw}) {
      headingSeen = true;
      at = ReadColumns(end, true);
    } else if (RunHasDraw(at, headerEnd) || CellAt(headerEnd) == clHeading) {
      headingSeen = true;
      at = ReadRows(at, headerEnd);
    } else {
      // Labels of no draw, the last of them maybe followed by fields: passed
      // over, but such fields show how the page is laid.
      int lastRun = headerEnd - 1;
      while (lastRun > at && At(lastRun - 1).Cell == clLabel) --lastRun;
      const int cellsEnd = CellsEnd(headerEnd);
      if (!headingSeen && cellsEnd > headerEnd && !Fields(lastRun, headerEnd).empty()) fieldsFirst_ = true;
      at = cellsEnd;
    }
  }
}

// Draws in columns from the headings at `at`; returns the line where the
// next layout may start.
int TRecentReader::ReadColumns(int at, bool labelled) {
  const int headings = RunEnd(at, clHeading);
  const std::size_t first = draws_.size();
  for (int k = at; k < headings; ++k) draws_.push_back(NewDraw(k));
  const std::size_t n = draws_.size() - first;
  // Right after labelled draws that were given nothing, a heading without
  // a label stands where their fields should: the fields after it may be
  // theirs.
  const bool doubtful = !labelled && strayAfter_ == at;

  int line = headings;
  while (line < Count()) {
    const TCell cell = At(line).Cell;
    if (cell == clHeading) break;
    if (cell != clLabel) {
      ++line;
      continue;
    }
    const int labelsEnd = RunEnd(line, clLabel);
    if (RunHasDraw(line, labelsEnd) || CellAt(labelsEnd) == clHeading) break;
    const int cellsEnd = CellsEnd(labelsEnd);
    Give(first, n, Fields(line, labelsEnd), labelsEnd, cellsEnd);
    line = cellsEnd;
  }
  bool given = false;
  for (std::size_t k = first; k < first + n; ++k) {
    given = given || draws_[k].Touched;
    if (fieldsFirst_ || doubtful) draws_[k].Broken = draws_[k].Broken || draws_[k].Touched;
  }
  strayAfter_ = labelled && !given && CellAt(line) == clHeading ? line : -1;
  return line;
}

// Cells [from, to) under the labels naming `fields`, to the n draws from
// `first`.
void TRecentReader::Give(std::size_t first, std::size_t n, const std::vector<TField>& fields, int from, int to) {
  if (fields.empty() || from == to) return;
  const auto draws = std::span(draws_).subspan(first, n);
  for (TDrawRead& d : draws) d.Touched = true;
  const auto breakAll = [&] {
    for (TDrawRead& d : draws) d.Broken = true;
  };
  if (n == 1) {
    int at = from;
    for (const TField f : fields) {
      if (!Take(draws[0], f, at, to)) {
        draws[0].Broken = true;
        return;
      }
    }
    if (at != to) draws[0].Broken = true;
    return;
  }
  const auto cells = static_cast<std::size_t>(to - from);
  if (fields.size() != 1 || cells % n != 0 || (fields[0] != fdMain && cells != n)) {
    breakAll();
    return;
  }
  for (std::size_t k = 0; k < cells; ++k) {
    TDrawRead& d = draws[k % n];
    const int line = from + static_cast<int>(k);
    if (fields[0] == fdMain) {
      if (At(line).Cell != clNumbers) {
        d.Broken = true;
        continue;
      }
      d.Main.insert(d.Main.end(), At(line).Values.begin(), At(line).Values.end());
    } else if (!TakeOne(d, fields[0], line)) {
      d.Broken = true;
    }
  }
}

// A date, a bonus or a NUMBERS number from one cell, given once.
bool TRecentReader::TakeOne(TDrawRead& draw, TField field, int line) const {
  const TLine& cell = At(line);
  if (field == fdDate) {
    if (cell.Cell != clDate || draw.Date >= 0) return false;
    draw.Date = line;
    return true;
  }
  if (cell.Cell != clNumbers || cell.Values.size() != 1 || draw.Single) return false;
  draw.Single = cell.Values[0];
  return true;
}

// A field from the cells at `at` onwards (before `end`), `at` moved past
// them. Main numbers take cells up to the kind's count; fewer are taken
// only when the cells end there, as more may follow under another label.
bool TRecentReader::Take(TDrawRead& draw, TField field, int& at, int end) const {
  if (at >= end) return false;
  if (field != fdMain) return TakeOne(draw, field, at++);
  const std::size_t had = draw.Main.size();
  while (at < end && draw.Main.size() < Picks() && At(at).Cell == clNumbers) {
    const auto& values = At(at++).Values;
    draw.Main.insert(draw.Main.end(), values.begin(), values.end());
  }
  return draw.Main.size() > had && (draw.Main.size() == Picks() || at == end);
}

// A field from the cells before `at` (not before `begin`), `at` moved to
// the first of them.
bool TRecentReader::TakeBack(TDrawRead& draw, TField field, int& at, int begin) const {
  if (at <= begin) return false;
  if (field != fdMain) return TakeOne(draw, field, --at);
  int first = at;
  std::size_t count = 0;
  while (first > begin && count < Picks() && At(first - 1).Cell == clNumbers) count += At(--first).Values.size();
  if (count != Picks() || !draw.Main.empty()) return false;
  for (int k = first; k < at; ++k) draw.Main.insert(draw.Main.end(), At(k).Values.begin(), At(k).Values.end());
  at = first;
  return true;
}

// A table under the header labels [from, to); returns where it ends.
int TRecentReader::ReadRows(int from, int to) {
  // A column named twice is read twice, and a field is never given twice:
  // such a header's rows are never whole.
  std::vector<TField> columns = Fields(from, to);
  auto draw = std::find(columns.begin(), columns.end(), fdDraw);
  if (draw == columns.end()) draw = columns.insert(columns.begin(), fdDraw);
  const auto p = static_cast<std::size_t>(draw - columns.begin());

  std::vector<int> heads;
  int end = to;
  for (; end < Count(); ++end) {
    const TCell cell = At(end).Cell;
    // A row's heading is followed by its cells, unless it is the last of
    // them; one followed by labels starts a draw of its own.
    if (cell == clLabel || (cell == clHeading && p + 1 < columns.size() && CellAt(end + 1) == clLabel)) break;
    if (cell == clHeading) heads.push_back(end);
  }

  int rowsEnd = to;  // the line after the last cell taken so far
  std::size_t previous = draws_.size();
  bool lastBare = false;  // the last row's heading had another right after it
  for (std::size_t r = 0; r < heads.size(); ++r) {
    const int h = heads[r];
    const int next = r + 1 < heads.size() ? heads[r + 1] : end;
    const std::size_t index = draws_.size();
    draws_.push_back(NewDraw(h));
    TDrawRead& d = draws_.back();
    for (int k = rowsEnd; k < next; ++k) d.Touched = d.Touched || (k != h && IsCell(k));

    bool before = true;
    int at = h;
    for (std::size_t c = p; c-- > 0 && before;) before = TakeBack(d, columns[c], at, rowsEnd);
    const int rowStart = at;
    bool after = true;
    at = h + 1;
    for (std::size_t c = p + 1; c < columns.size() && after; ++c) after = Take(d, columns[c], at, next);
    d.Broken = !before || !after;

    // Where two rows meet, a cell one of them lacks is taken by the other:
    // when this row's cells before its heading do not read, neither row
    // can be trusted.
    if (previous < index && !before) draws_[previous].Broken = true;
    // A heading right after another: the cells after them may be either's.
    if (lastBare) d.Broken = true;
    // What lies between the last row and this one belongs to neither; a
    // number there is the end of a run one of them cut.
    for (int k = rowsEnd; k < rowStart; ++k) {
      if (At(k).Cell != clNumbers) continue;
      if (previous < index) draws_[previous].Broken = true;
      if (p > 0) d.Broken = true;
    }
    rowsEnd = std::max(at, h + 1);
    lastBare = next == h + 1;
    previous = index;
  }
  if (previous < draws_.size() && CellAt(rowsEnd) == clNumbers) draws_[previous].Broken = true;
  return end;
}

bool TRecentReader::Whole(const TDrawRead& draw) const {
  if (draw.Broken || draw.Date < 0 || !draw.Single) return false;
  if (lines_[static_cast<std::size_t>(draw.Heading)].find(',') != std::string::npos) return false;
  if (shape_.Positional) {
    std::array<std::uint8_t, 7> digits{};
    int count = 0;
    return FieldDigits(*draw.Single, shape_.Picks, digits, count) && count == shape_.Picks;
  }
  if (draw.Main.size() != Picks()) return false;
  std::uint64_t used = 0;
  for (std::size_t k = 0; k <= draw.Main.size(); ++k) {
    const int value = FieldNumber(k < draw.Main.size() ? draw.Main[k] : *draw.Single);
    if (value < shape_.Low || value > shape_.High || (used >> value & 1) != 0) return false;
    used |= std::uint64_t{1} << value;
  }
  return true;
}

void TRecentReader::Write(TLineList& rows, TLogTarget& log) const {
  constexpr std::size_t kNamed = 10;
  std::size_t unread = 0;
  std::string names;
  for (const TDrawRead& d : draws_) {
    if (!Whole(d)) {
      if (!d.Touched) continue;
      if (unread++ < kNamed) names += (names.empty() ? "第" : ", 第") + std::to_string(d.Number) + "回";
      continue;
    }
    std::string row(shape_.Tag);
    for (std::string_view field :
         {std::string_view(lines_[static_cast<std::size_t>(d.Heading)]),
          std::string_view(lines_[static_cast<std::size_t>(d.Date)]), std::string_view(At(d.Date).Date)}) {
      row += ',';
      row += field;
    }
    for (std::string_view value : d.Main) {
      row += ',';
      row += value;
    }
    row += ',';
    row += *d.Single;
    rows.Add(std::move(row));
  }
  if (unread == 0) return;
  if (unread > kNamed) names += Format(" ほか%d件", static_cast<std::int64_t>(unread - kNamed));
  AddLog(Format("  読めない抽せん: %d件 (%s)", static_cast<std::int64_t>(unread), names), log);
}

}  // namespace

void ParseRecent(TAnalyzeContext& ctx, TDrawKind kind) {
  TRecentReader reader(ctx.Lines, kind);
  reader.Read();
  reader.Write(ctx.Rows, ctx.Log);
}

void ParseMiniLotoRecent(TAnalyzeContext& ctx) { ParseRecent(ctx, dkMiniLoto); }
void ParseLoto6Recent(TAnalyzeContext& ctx) { ParseRecent(ctx, dkLoto6); }
void ParseNumbers3Recent(TAnalyzeContext& ctx) { ParseRecent(ctx, dkNumbers3); }
void ParseNumbers4Recent(TAnalyzeContext& ctx) { ParseRecent(ctx, dkNumbers4); }

}  // namespace numloto
