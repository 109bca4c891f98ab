/*
 * Finds the draws a run added and words them for the window and the command. NewDraws compares two
 * histories kind by kind, by draw number only. GameParts builds one fragment for each kind that
 * has new draws, in the order of AllDrawKinds. NewDrawsLines puts those fragments on separate
 * lines and NewDrawsText joins them with "、"; both fall back to "なし" when nothing is new.
 */
#include "history/new_draws.h"

#include <algorithm>

#include "history/draw_list.h"

namespace numloto {

bool TNewDraws::Any() const {
  return std::any_of(Kinds.begin(), Kinds.end(), [](const std::vector<TDraw>& draws) { return !draws.empty(); });
}

namespace {

constexpr std::string_view kNewDraws = "新しい抽せん: ";

// "LOTO6 1件 (第213回 2006/03/02)", or with the first and the last of several.
std::vector<std::string> GameParts(const TNewDraws& news) {
  std::vector<std::string> parts;
  for (TDrawKind kind : AllDrawKinds) {
    const std::vector<TDraw>& draws = news[kind];
    if (draws.empty()) continue;
    const auto named = [](const TDraw& d) { return DrawNumberText(d.Number) + " " + DateText(d.Date); };
    std::string part =
        std::string(DrawShape(kind).Name) + " " + std::to_string(draws.size()) + "件 (" + named(draws.front());
    // One new draw is named alone; several name the first and the last, which are the oldest and
    // the newest since the list ascends.
    if (draws.size() > 1) part += " ～ " + named(draws.back());
    parts.push_back(part + ")");
  }
  return parts;
}

}  // namespace

std::vector<std::string> NewDrawsLines(const TNewDraws& news) {
  std::vector<std::string> lines;
  for (const std::string& part : GameParts(news)) lines.push_back(std::string(kNewDraws) + part);
  if (lines.empty()) lines.push_back(std::string(kNewDraws) + "なし");
  return lines;
}

std::string NewDrawsText(const TNewDraws& news) {
  std::string text;
  for (const std::string& part : GameParts(news)) text += (text.empty() ? "" : "、") + part;
  return std::string(kNewDraws) + (text.empty() ? "なし" : text);
}

TNewDraws NewDraws(const TDrawHistory& before, const TDrawHistory& after) {
  TNewDraws news;
  for (TDrawKind kind : AllDrawKinds) {
    const std::vector<TDraw>& old = before[kind].Draws;
    // set_difference needs both ranges sorted by the comparison it is given. Because only numbers
    // are compared, a draw whose rows changed counts as held, not as new.
    const auto byNumber = [](const TDraw& a, const TDraw& b) { return a.Number < b.Number; };
    // Both lists ascend by number, each number once.
    std::set_difference(after[kind].Draws.begin(), after[kind].Draws.end(), old.begin(), old.end(),
                        std::back_inserter(news.Kinds[kind]), byNumber);
  }
  return news;
}

}  // namespace numloto
