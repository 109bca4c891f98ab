#pragma once
// The list of draws as the window shows it and the command prints it: the
// texts of a draw, the search and the order. One source for both; no Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/draw_history.h"

namespace numloto {

// "第1393回".
std::string DrawNumberText(std::int64_t number);

// The main numbers or digits, one blank between: NUMBERS the digits from
// the left ("9 4 8"), LOTO the main numbers ascending in two digits
// ("03 11 25 33 38").
std::string DrawValuesText(TDrawKind kind, const TDraw& draw);

// LOTO: the bonus in two digits ("07"); NUMBERS: "".
std::string DrawBonusText(TDrawKind kind, const TDraw& draw);

// One draw on one line: "第1393回 2003/11/02 9 4 8"; LOTO with the bonus in
// brackets: "第213回 2006/03/02 03 11 25 33 38 41 (12)".
std::string DrawLineText(TDrawKind kind, const TDraw& draw);

// The newest of `draws` (ascending by number): "最新 " and its DrawLineText;
// "" when there is none.
std::string LatestDrawText(TDrawKind kind, const std::vector<TDraw>& draws);

// The list's columns, left to right; NUMBERS have no dcBonus.
enum TDrawColumn : std::uint8_t { dcNumber, dcDate, dcValues, dcBonus };

int DrawColumnCount(TDrawKind kind);
// "回", "抽せん日", "当せん番号" (NUMBERS) or "本数字" (LOTO), "ボーナス数字".
std::string_view DrawColumnTitle(TDrawKind kind, TDrawColumn column);
// DrawNumberText, DateText, DrawValuesText, DrawBonusText.
std::string DrawCellText(TDrawKind kind, const TDraw& draw, TDrawColumn column);

// What a search asks for.
struct TDrawQuery {
  enum TWhat : std::uint8_t {
    qwAll,     // nothing typed
    qwNumber,  // the draw Number
    qwDates,   // the draws dated From to To (yyyymmdd, both included)
    qwNone,    // no draw: what was typed is neither
  };
  TWhat What = qwAll;
  std::int64_t Number = 0;
  std::int32_t From = 0;
  std::int32_t To = 0;

  bool Matches(const TDraw& draw) const;
  friend bool operator==(const TDrawQuery&, const TDrawQuery&) = default;
};

// Reads what the user typed (UTF-8), blanks around it ignored:
//   ""                               every draw;
//   "1393", "第1393回", "第1393"     the draw of that number;
//   "2003/", "2003年"                the draws of a year;
//   "2003/11", "2003-11", "2003年11月" the draws of a month;
//   "2003/11/2", "2003.11.02", "2003年11月2日" the draws of a day.
// A date is a four-digit year, then a month (1 to 12) and a day (1 to 31)
// of one or two digits, each followed by "/", "-", "." or 年, 月, 日 (a
// trailing one may be left out after the month and the day). Full-width
// digits and separators count as their ASCII twins. Anything else (more
// than nine digits, a month 13, letters) matches no draw (qwNone).
TDrawQuery ParseDrawQuery(std::string_view text);

// The places in `draws` (ascending by number, as TKindHistory holds them)
// of the draws `query` matches, in the order of `column`: the values
// compare number by number from the left. Draws that compare equal keep
// the order of their numbers, newest first when `descending`.
std::vector<std::uint32_t> ListDraws(const std::vector<TDraw>& draws, TDrawKind kind, const TDrawQuery& query,
                                     TDrawColumn column, bool descending);

}  // namespace numloto
