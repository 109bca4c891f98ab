/*
 * Turns draw history into a text table, CSV rows or a JSON document written to a stream.
 * WriteDraws and WriteNewDraws each build one span per kind with Newest: pointers into the draws,
 * newest first. They pass the kinds and spans, in matching order, to WriteSpans, which picks the
 * format. The text table measures every cell with TextWidth, so wide characters keep columns
 * aligned. CSV always has six number slots plus a bonus column. JSON keeps its members in
 * insertion order. New draws in text format skip all of this and print NewDrawsLines.
 */
#include "cli/draws_output.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/console.h"
#include "cli/stats_output.h"
#include "history/draw_list.h"

namespace numloto {
namespace {

using TDrawSpan = std::vector<const TDraw*>;

// The newest `last` of `draws` (all when 0), newest first.
TDrawSpan Newest(const std::vector<TDraw>& draws, std::size_t last) {
  // These are pointers into `draws`, not copies, so the span is usable only while that vector is
  // left unchanged.
  TDrawSpan span;
  // A `last` of 0, or one larger than the list, takes every draw. With 5 draws and `last` 2, the
  // span holds indices 4 and then 3.
  const std::size_t count = last == 0 ? draws.size() : std::min(last, draws.size());
  for (std::size_t k = 0; k < count; ++k) span.push_back(&draws[draws.size() - 1 - k]);
  return span;
}

// Each '/' that DateText puts into the date becomes '-'.
std::string IsoDate(std::int32_t yyyymmdd) {
  std::string date = DateText(yyyymmdd);
  std::replace(date.begin(), date.end(), '/', '-');
  return date;
}

// Every cell is built first, the title row included, so that each column's width can be taken over
// all rows before anything is written.
void WriteTable(std::ostream& out, TDrawKind kind, const TDrawSpan& draws) {
  const int columns = DrawColumnCount(kind);
  std::vector<std::vector<std::string>> rows(1);
  for (int c = 0; c < columns; ++c) rows[0].emplace_back(DrawColumnTitle(kind, static_cast<TDrawColumn>(c)));
  for (const TDraw* d : draws) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int c = 0; c < columns; ++c) row.push_back(DrawCellText(kind, *d, static_cast<TDrawColumn>(c)));
  }
  std::vector<std::size_t> widths(static_cast<std::size_t>(columns), 0);
  // Widths are in terminal columns, so a wide character counts as two.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], TextWidth(row[c]));
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // widths[c] is the column's maximum, so this count cannot go below zero.
      const std::string blanks(widths[c] - TextWidth(row[c]), ' ');
      // The draw number and the bonus line up on the right, the rest on the left.
      const bool right = c == dcNumber || c == dcBonus;
      if (c) line += "  ";
      // The last cell, when left-aligned, gets no padding, so lines carry no trailing blanks.
      line += right ? blanks + row[c] : row[c] + (c + 1 < row.size() ? blanks : "");
    }
    out << line << '\n';
  }
}

void WriteCsvRows(std::ostream& out, TDrawKind kind, const TDrawSpan& draws) {
  const TDrawShape& shape = DrawShape(kind);
  for (const TDraw* d : draws) {
    // The row has the same shape for every kind: always six number slots, left empty past
    // shape.Picks, so all rows fit the single header.
    out << KindArgument(kind) << ',' << d->Number << ',' << IsoDate(d->Date);
    for (int k = 0; k < 6; ++k) {
      out << ',';
      if (k < shape.Picks) out << int{d->Values[static_cast<std::size_t>(k)]};
    }
    out << ',';
    // The bonus follows the picks in Values, at index Picks.
    if (shape.Bonus) out << int{d->Values[static_cast<std::size_t>(shape.Picks)]};
    out << "\r\n";
  }
}

nlohmann::ordered_json DrawsJson(TDrawKind kind, const TDrawSpan& draws) {
  const TDrawShape& shape = DrawShape(kind);
  // ordered_json keeps each draw's members in the order number, date, numbers, bonus.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TDraw* d : draws) {
    nlohmann::ordered_json numbers = nlohmann::ordered_json::array();
    for (int k = 0; k < shape.Picks; ++k) numbers.push_back(int{d->Values[static_cast<std::size_t>(k)]});
    list.push_back(
        {{"number", d->Number},
         {"date", IsoDate(d->Date)},
         {"numbers", numbers},
         {"bonus", shape.Bonus ? nlohmann::ordered_json(int{d->Values[static_cast<std::size_t>(shape.Picks)]})
                               : nlohmann::ordered_json()}});
  }
  return list;
}

// The draws of each kind in `spans` (by kind) in `format`.
void WriteSpans(std::ostream& out, const std::vector<TDrawKind>& kinds, const std::vector<TDrawSpan>& spans,
                TDrawsFormat format) {
  switch (format) {
    case TDrawsFormat::dfText:
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        // A blank line goes between kinds, but not before the first one.
        if (k) out << '\n';
        out << DrawShape(kinds[k]).Name << '\n';
        WriteTable(out, kinds[k], spans[k]);
      }
      break;
    case TDrawsFormat::dfCsv:
      // The header is written even when no kind has a row.
      out << "kind,number,date,n1,n2,n3,n4,n5,n6,bonus\r\n";
      for (std::size_t k = 0; k < kinds.size(); ++k) WriteCsvRows(out, kinds[k], spans[k]);
      break;
    case TDrawsFormat::dfJson: {
      // There is one member per kind, in the order of `kinds`.
      nlohmann::ordered_json doc = nlohmann::ordered_json::object();
      for (std::size_t k = 0; k < kinds.size(); ++k)
        doc[std::string(KindArgument(kinds[k]))] = DrawsJson(kinds[k], spans[k]);
      out << doc.dump(2) << '\n';
      break;
    }
  }
}

}  // namespace

// Any other name, the empty one included, gives text.
TDrawsFormat DrawsFormatFromName(std::string_view name) {
  if (name == "csv") return TDrawsFormat::dfCsv;
  if (name == "json") return TDrawsFormat::dfJson;
  return TDrawsFormat::dfText;
}

void WriteDraws(std::ostream& out, const TDrawHistory& history, const std::vector<TDrawKind>& kinds, std::size_t last,
                TDrawsFormat format) {
  std::vector<TDrawSpan> spans;
  for (TDrawKind kind : kinds) spans.push_back(Newest(history[kind].Draws, last));
  WriteSpans(out, kinds, spans, format);
}

void WriteNewDraws(std::ostream& out, const TNewDraws& news, TDrawsFormat format) {
  if (format == TDrawsFormat::dfText) {
    for (const std::string& line : NewDrawsLines(news)) out << line << '\n';
    return;
  }
  // Every kind in AllDrawKinds is listed, so JSON holds an empty array for a kind with no new
  // draws.
  const std::vector<TDrawKind> kinds(AllDrawKinds.begin(), AllDrawKinds.end());
  std::vector<TDrawSpan> spans;
  // A `last` of 0 takes all of the kind's new draws, newest first.
  for (TDrawKind kind : kinds) spans.push_back(Newest(news[kind], 0));
  WriteSpans(out, kinds, spans, format);
}

}  // namespace numloto
