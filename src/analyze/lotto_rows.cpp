#include "analyze/lotto_rows.h"

#include "analyze/draw_kinds.h"
#include "analyze/short_date.h"
#include "text/cp932_bytes.h"

namespace numloto {
namespace {

// A line without the bytes of 第 cannot match the heading pattern once
// decoded, so only the lines holding them are decoded and tested.
bool IsHeading(const TRegExp& regExp, const std::string& line) {
  return line.find(kDaiBytes) != std::string::npos && regExp.Test(line);
}

// A draw is its heading line, its date line and one line for each value
// field of the kind's rows.
void ParsePast(TAnalyzeContext& ctx, const TDrawShape& shape) {
  const int linesAfterDate = shape.ValueFields();
  ctx.RegExp.SetPattern("第[0-9]+回");
  const TRegExp& heading = ctx.RegExp;
  const TLineList& lines = ctx.Lines;
  int i = 0;
  while (i < lines.Count()) {
    if (!IsHeading(heading, lines[i])) {
      ++i;
      continue;
    }
    std::string row;
    row.reserve(96);
    row += shape.Tag;
    row += ',';
    row += lines[i];
    const std::string& date = lines[i + 1];
    row += ',';
    row += date;
    row += ',';
    row += ShortDateField(date);
    for (int k = 0; k < linesAfterDate; ++k) {
      row += ',';
      row += lines[i + 2 + k];
    }
    ctx.Rows.Add(std::move(row));
    i += 2 + linesAfterDate;
  }
}

}  // namespace

void ParseMiniLotoPast(TAnalyzeContext& ctx) { ParsePast(ctx, DrawShape(dkMiniLoto)); }

void ParseLoto6Past(TAnalyzeContext& ctx) { ParsePast(ctx, DrawShape(dkLoto6)); }

}  // namespace numloto
