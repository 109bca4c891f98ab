/*
 * Writes the number statistics of chosen games as an aligned text table, as CSV or as JSON. For
 * each kind, WriteStats asks CountNumbers for the counts and either hands them to WriteTable,
 * writes CSV rows directly or builds an object with KindJson. kArguments maps kinds to their
 * command-line names, which also serve as the CSV kind column and the JSON keys.
 */
#include "cli/stats_output.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/console.h"
#include "history/draw_summary.h"

namespace numloto {
namespace {

// Indexed by TDrawKind, so its order must follow the kinds' values.
constexpr std::array<std::string_view, kDrawKinds> kArguments = {"numbers3", "numbers4", "miniloto", "loto6"};

using TRow = std::vector<std::string>;

// Width is measured with TextWidth rather than in bytes, so wide Japanese text lines up; text
// already as wide as `width` gets no blanks.
std::string Pad(const std::string& text, std::size_t width, bool left) {
  const std::size_t w = TextWidth(text);
  const std::string blanks(w < width ? width - w : 0, ' ');
  return left ? text + blanks : blanks + text;
}

// The table as the tab shows it: its header and one row per count.
void WriteTable(std::ostream& out, TDrawKind kind, const std::vector<TNumberCount>& counts) {
  // Positional games get a place column and no bonus column.
  const bool positional = DrawShape(kind).Positional;
  std::vector<TRow> rows;
  rows.push_back(positional ? TRow{"位", "数字", "出現回数", "出現率", "未出現回数"}
                            : TRow{"数字", "出現回数", "ボーナス", "出現率", "未出現回数"});
  for (const TNumberCount& c : counts) {
    TRow row;
    if (positional) row.push_back(PlaceText(kind, c.Place));
    row.push_back(ValueText(kind, c.Value));
    row.push_back(std::to_string(c.Drawn));
    if (!positional) row.push_back(std::to_string(c.Bonus));
    row.push_back(ShareText(c.Share));
    row.push_back(std::to_string(c.Since));
    rows.push_back(std::move(row));
  }
  // Column widths come from the header and from every row.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const TRow& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], TextWidth(row[k]));
  for (const TRow& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      // The place names read from the left; the figures line up on the right.
      line += (k ? "  " : "") + Pad(row[k], widths[k], positional && k == 0);
    }
    out << line << '\n';
  }
}

std::string Fixed6(double value) {
  char text[32];
  // Six fixed decimals give the CSV one share format, e.g. 0.125 becomes "0.125000".
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// DateText's "2006/03/02" becomes "2006-03-02".
std::string IsoDate(std::int32_t yyyymmdd) {
  std::string date = DateText(yyyymmdd);
  for (char& c : date)
    if (c == '/') c = '-';
  return date;
}

nlohmann::ordered_json DrawJson(const std::vector<TDraw>& draws, bool last) {
  // With no draws, "first" and "last" are null.
  if (draws.empty()) return nullptr;
  const TDraw& d = last ? draws.back() : draws.front();
  return {{"number", d.Number}, {"date", IsoDate(d.Date)}};
}

nlohmann::ordered_json KindJson(TDrawKind kind, const TKindHistory& h, const std::vector<TNumberCount>& counts) {
  const bool positional = DrawShape(kind).Positional;
  nlohmann::ordered_json missing = nlohmann::ordered_json::array();
  for (const TDrawRange& r : h.Missing) missing.push_back({{"first", r.First}, {"last", r.Last}});
  nlohmann::ordered_json skippedAt = nlohmann::ordered_json::array();
  for (const TRowPlace& p : h.SkippedAt) skippedAt.push_back({{"file", p.File}, {"line", p.Line}});
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const TNumberCount& c : counts) {
    // The JSON place is 1-based; place is null for non-positional games and bonus is null for
    // positional ones.
    rows.push_back({{"place", positional ? nlohmann::ordered_json(c.Place + 1) : nlohmann::ordered_json()},
                    {"number", c.Value},
                    {"drawn", c.Drawn},
                    {"bonus", positional ? nlohmann::ordered_json() : nlohmann::ordered_json(c.Bonus)},
                    {"share", c.Share},
                    {"since", c.Since}});
  }
  return {{"name", DrawShape(kind).Name},
          {"draws", h.Draws.size()},
          {"first", DrawJson(h.Draws, false)},
          {"last", DrawJson(h.Draws, true)},
          {"missing", missing},
          {"missing_count", h.MissingCount()},
          {"skipped_rows", h.SkippedRows},
          {"skipped_at", skippedAt},
          {"conflicts", h.Conflicts},
          {"counts", rows}};
}

}  // namespace

std::string_view KindArgument(TDrawKind kind) { return kArguments[kind]; }

// Exact, case-sensitive match; an unknown name gives nothing.
std::optional<TDrawKind> KindFromArgument(std::string_view name) {
  for (TDrawKind kind : AllDrawKinds)
    if (kArguments[kind] == name) return kind;
  return std::nullopt;
}

void WriteStats(std::ostream& out, const TDrawHistory& history, const std::vector<TDrawKind>& kinds,
                TStatsFormat format) {
  switch (format) {
    case TStatsFormat::sfText:
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        const TDrawKind kind = kinds[k];
        // A blank line separates games.
        if (k) out << '\n';
        out << DrawShape(kind).Name << '\n' << DrawSummary(kind, history) << '\n';
        WriteTable(out, kind, CountNumbers(kind, history[kind]));
      }
      break;
    case TStatsFormat::sfCsv:
      // CSV lines end with "\r\n"; the place or bonus field is left empty where the game has none.
      out << "kind,place,number,drawn,bonus,share,since\r\n";
      for (TDrawKind kind : kinds) {
        const bool positional = DrawShape(kind).Positional;
        for (const TNumberCount& c : CountNumbers(kind, history[kind])) {
          out << KindArgument(kind) << ',' << (positional ? std::to_string(c.Place + 1) : "") << ',' << c.Value << ','
              << c.Drawn << ',' << (positional ? "" : std::to_string(c.Bonus)) << ',' << Fixed6(c.Share) << ','
              << c.Since << "\r\n";
        }
      }
      break;
    case TStatsFormat::sfJson: {
      nlohmann::ordered_json doc = {
          {"files", history.Files}, {"unreadable_files", history.UnreadableFiles}, {"other_rows", history.OtherRows}};
      for (TDrawKind kind : kinds)
        doc[std::string(KindArgument(kind))] = KindJson(kind, history[kind], CountNumbers(kind, history[kind]));
      // Indented by two spaces, with non-ASCII kept as UTF-8; invalid UTF-8 in strings is replaced
      // by U+FFFD instead of throwing.
      out << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
      break;
    }
  }
}

}  // namespace numloto
