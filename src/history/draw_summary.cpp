/*
 * Turns a draw history into the text of the statistics tab and the command. DrawHistoryState picks
 * one message, checked in this order: a folder error, then unreadable files, then no files at all.
 * DrawSummary returns that message in place of any figures whenever it is non-empty. Otherwise it
 * joins the count of draws, the first and last draw, and the missing numbers and conflicts, and
 * Listed cuts each of those lists to its first five items. PlaceText, ValueText and ShareText
 * format single figures for the tables.
 */
#include "history/draw_summary.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace numloto {
namespace {

constexpr std::size_t kListedAtMost = 5;

std::string Draw(std::int64_t number) { return "第" + std::to_string(number) + "回"; }

std::string Range(const TDrawRange& r) {
  // A gap of one number prints like a single draw, "第12回"; a run from 12 to 14 prints "第12～14回".
  return r.First == r.Last ? Draw(r.First) : "第" + std::to_string(r.First) + "～" + std::to_string(r.Last) + "回";
}

// "n (a, b, c, …)" with at most kListedAtMost items named.
template <typename T, typename F>
std::string Listed(std::int64_t count, const std::vector<T>& items, F name) {
  // The figure comes from `count`, not items.size(), so the figure and the named items may count
  // different things; a zero count prints "なし" whatever `items` holds.
  if (count == 0) return "なし";
  std::string text = std::to_string(count) + " (";
  for (std::size_t k = 0; k < items.size() && k < kListedAtMost; ++k) text += (k ? ", " : "") + name(items[k]);
  // Seven items print the first five, then ", …".
  if (items.size() > kListedAtMost) text += ", …";
  return text + ")";
}

}  // namespace

std::string DrawHistoryState(const TDrawHistory& history) {
  if (!history.FolderError.empty()) return "結果フォルダを読めません: " + history.FolderError;
  if (history.UnreadableFiles > 0) {
    // The first file by name and its reason; the window's tooltip lists the rest.
    std::string text = "結果ファイルを読めません";
    std::int64_t named = 0;
    if (!history.UnreadableAt.empty()) {
      const TUnreadableFile& first = history.UnreadableAt.front();
      text += ": " + first.File;
      if (!first.Reason.empty()) text += ": " + first.Reason;
      named = 1;
    }
    // With 3 unreadable files and one named, this appends "ほか 2ファイル"; when UnreadableAt is empty,
    // every file is counted here instead.
    if (history.UnreadableFiles > named)
      text += "　ほか " + std::to_string(history.UnreadableFiles - named) + "ファイル";
    return text;
  }
  if (history.Files == 0) return "結果ファイルがありません。取得・解析準備・解析を実行してください。";
  return {};
}

std::string DrawSummary(TDrawKind kind, const TDrawHistory& history) {
  // Any state message replaces the whole summary, so no figures print for an unreadable or empty
  // folder.
  if (std::string state = DrawHistoryState(history); !state.empty()) return state;
  const TKindHistory& h = history[kind];
  std::string text;
  if (h.Draws.empty()) {
    text = "抽せん 0回分";
  } else {
    const TDraw& first = h.Draws.front();
    const TDraw& last = h.Draws.back();
    text = "抽せん " + std::to_string(h.Draws.size()) + "回分: " + Draw(first.Number) + " (" + DateText(first.Date) +
           ") ～ " + Draw(last.Number) + " (" + DateText(last.Date) + ")";
  }
  text += "　欠番: " + Listed(h.MissingCount(), h.Missing, Range);
  text += "　読めない行: " + std::to_string(h.SkippedRows);
  text += "　食い違い: " + Listed(static_cast<std::int64_t>(h.Conflicts.size()), h.Conflicts, Draw);
  // OtherRows belongs to the whole history, not to a kind, so every kind's summary shows the same
  // figure.
  if (history.OtherRows > 0) text += "　種類のない行: " + std::to_string(history.OtherRows);
  return text;
}

std::string PlaceText(TDrawKind kind, int place) {
  static const char* const kPlaces[] = {"千の位", "百の位", "十の位", "一の位"};
  // Places are counted so that the last one is always 一の位: with Picks 3, place 0 gives at 1 (百の位)
  // and place 2 gives 一の位; with Picks 4, place 0 gives 千の位. Any `at` outside 0 to 3 yields "".
  const int at = place + 4 - DrawShape(kind).Picks;
  return at >= 0 && at < 4 ? kPlaces[at] : "";
}

std::string ValueText(TDrawKind kind, int value) {
  char text[16];
  // Positional kinds print 5 as "5"; the others pad it to "05".
  std::snprintf(text, sizeof text, DrawShape(kind).Positional ? "%d" : "%02d", value);
  return text;
}

std::string ShareText(double share) {
  // The share is a fraction: 2/3 gives 666.67 tenths of a percent, rounded to 667, shown as
  // "66.7%". llround rounds halves away from zero.
  const long long tenths = std::llround(share * 1000);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace numloto
