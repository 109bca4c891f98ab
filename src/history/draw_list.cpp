/*
 * Turns draws into the text of a draw table and a latest-draw line, and turns what the user types
 * into a query that picks draws. ParseDrawQuery first maps the typed text through Normalised to
 * one ASCII character per character, then reads it as a draw number or hands it to DateQuery for a
 * year, month or day range. ListDraws tests each draw with the query's Matches and returns the
 * positions of the matching draws in the chosen column's order. The cell functions then give the
 * text of each column for those draws.
 */
#include "history/draw_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <utility>

namespace numloto {
namespace {

// What the search reads, one ASCII character per character typed: digits
// as themselves, date separators as '/', 第 as 'D', 回 as 'K', blanks as
// ' ', anything else as '?'.
std::string Normalised(std::string_view text) {
  struct TWide {
    std::string_view Utf8;
    char As;
  };
  static constexpr std::array<TWide, 9> kWide = {{
      {"／", '/'},
      {"－", '/'},
      {"．", '/'},
      {"年", '/'},
      {"月", '/'},
      {"日", '/'},
      {"第", 'D'},
      {"回", 'K'},
      {"　", ' '},
  }};
  std::string out;
  // Each pass consumes one whole character and adds one character to the output, so "2024年5月1日"
  // becomes "2024/5/1/".
  while (!text.empty()) {
    const char c = text.front();
    if ((c >= '0' && c <= '9') || c == ' ') {
      out += c;
      text.remove_prefix(1);
      continue;
    }
    if (c == '/' || c == '-' || c == '.') {
      out += '/';
      text.remove_prefix(1);
      continue;
    }
    if (c == '\t') {
      out += ' ';
      text.remove_prefix(1);
      continue;
    }
    // Full-width digits are U+FF10 to U+FF19: EF BC 90 to EF BC 99.
    if (text.size() >= 3 && text.starts_with("\xEF\xBC") && static_cast<unsigned char>(text[2]) >= 0x90 &&
        static_cast<unsigned char>(text[2]) <= 0x99) {
      out += static_cast<char>('0' + (static_cast<unsigned char>(text[2]) - 0x90));
      text.remove_prefix(3);
      continue;
    }
    const auto wide =
        std::find_if(kWide.begin(), kWide.end(), [&](const TWide& w) { return text.starts_with(w.Utf8); });
    if (wide != kWide.end()) {
      out += wide->As;
      text.remove_prefix(wide->Utf8.size());
      continue;
    }
    out += '?';
    // The rest of a UTF-8 character is one '?' with its lead byte.
    text.remove_prefix(1);
    while (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80) text.remove_prefix(1);
  }
  return out;
}

// Digits at `at` in `text`: their count, their value in `value` (at most
// nine significant digits are read; more give false).
bool Digits(std::string_view text, std::size_t& at, std::size_t& count, std::int64_t& value) {
  count = 0;
  value = 0;
  int significant = 0;
  // Leading zeros add to the count but not to the value or to the significant digits: "0001" gives
  // count 4 and value 1. A tenth significant digit returns false, so the value stays within nine
  // digits.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count) {
    if (significant == 0 && text[at] == '0') continue;
    if (++significant > 9) return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

TDrawQuery Nothing() { return {TDrawQuery::qwNone}; }

// A date query, as ParseDrawQuery says; qwNone when `text` is none.
TDrawQuery DateQuery(std::string_view text) {
  std::size_t at = 0, count = 0;
  std::int64_t year = 0, month = 0, day = 0;
  // The year needs exactly four digits and may not be 0000; it then fills the top of yyyymmdd, so
  // 2024 gives 20240000.
  if (!Digits(text, at, count, year) || count != 4 || year == 0) return Nothing();
  if (at == text.size() || text[at] != '/') return Nothing();
  ++at;
  const std::int32_t y = static_cast<std::int32_t>(year) * 10000;
  // A year alone spans its whole calendar: "2024/" gives 20240101 to 20241231.
  if (at == text.size()) return {TDrawQuery::qwDates, 0, y + 101, y + 1231};
  if (!Digits(text, at, count, month) || count < 1 || count > 2 || month < 1 || month > 12) return Nothing();
  const std::int32_t m = y + static_cast<std::int32_t>(month) * 100;
  if (at < text.size() && text[at] == '/') ++at;
  // A month alone spans days 1 to 31 whatever its length. Dates compare as numbers, so "2024/2"
  // gives 20240201 to 20240231, which still takes in every day of February.
  if (at == text.size()) return {TDrawQuery::qwDates, 0, m + 1, m + 31};
  if (!Digits(text, at, count, day) || count < 1 || count > 2 || day < 1 || day > 31) return Nothing();
  // One trailing separator is allowed, the one that 日 leaves behind: "2024年5月1日" ends in "1/" and
  // gives 20240501 to 20240501.
  if (at < text.size() && text[at] == '/') ++at;
  if (at != text.size()) return Nothing();
  const std::int32_t d = m + static_cast<std::int32_t>(day);
  return {TDrawQuery::qwDates, 0, d, d};
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string DrawNumberText(std::int64_t number) { return "第" + std::to_string(number) + "回"; }

std::string DrawValuesText(TDrawKind kind, const TDraw& draw) {
  const TDrawShape& shape = DrawShape(kind);
  std::string text;
  for (int k = 0; k < shape.Picks; ++k) {
    const int value = draw.Values[static_cast<std::size_t>(k)];
    if (k) text += ' ';
    // LOTO numbers are padded to two digits, as in "01 05 12"; NUMBERS digits are not, as in "1 2
    // 3".
    text += shape.Positional ? std::to_string(value) : TwoDigits(value);
  }
  return text;
}

std::string DrawBonusText(TDrawKind kind, const TDraw& draw) {
  const TDrawShape& shape = DrawShape(kind);
  // The bonus sits in the slot after the main numbers; a kind without a bonus gives an empty text.
  return shape.Bonus ? TwoDigits(draw.Values[static_cast<std::size_t>(shape.Picks)]) : std::string();
}

std::string DrawLineText(TDrawKind kind, const TDraw& draw) {
  std::string text = DrawNumberText(draw.Number) + " " + DateText(draw.Date) + " " + DrawValuesText(kind, draw);
  if (DrawShape(kind).Bonus) text += " (" + DrawBonusText(kind, draw) + ")";
  return text;
}

std::string LatestDrawText(TDrawKind kind, const std::vector<TDraw>& draws) {
  return draws.empty() ? std::string() : "最新 " + DrawLineText(kind, draws.back());
}

int DrawColumnCount(TDrawKind kind) { return DrawShape(kind).Bonus ? 4 : 3; }

std::string_view DrawColumnTitle(TDrawKind kind, TDrawColumn column) {
  switch (column) {
    case dcNumber:
      return "回";
    case dcDate:
      return "抽せん日";
    case dcValues:
      return DrawShape(kind).Positional ? "当せん番号" : "本数字";
    case dcBonus:
      return "ボーナス数字";
  }
  return {};
}

std::string DrawCellText(TDrawKind kind, const TDraw& draw, TDrawColumn column) {
  switch (column) {
    case dcNumber:
      return DrawNumberText(draw.Number);
    case dcDate:
      return DateText(draw.Date);
    case dcValues:
      return DrawValuesText(kind, draw);
    case dcBonus:
      return DrawBonusText(kind, draw);
  }
  return {};
}

bool TDrawQuery::Matches(const TDraw& draw) const {
  switch (What) {
    case qwAll:
      return true;
    case qwNumber:
      return draw.Number == Number;
    case qwDates:
      return draw.Date >= From && draw.Date <= To;
    case qwNone:
      return false;
  }
  return false;
}

TDrawQuery ParseDrawQuery(std::string_view text) {
  std::string s = Normalised(text);
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // This trim also drops full-width spaces and tabs, because Normalised turned both into ' '.
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  // Any separator makes the text a date query, so "第12/" is not read as a draw number but as a
  // date that fails.
  if (s.find('/') != std::string::npos) return DateQuery(s);
  // 第 and 回 around the digits, either or both.
  std::string_view digits = s;
  if (digits.starts_with('D')) digits.remove_prefix(1);
  if (digits.ends_with('K')) digits.remove_suffix(1);
  std::size_t at = 0, count = 0;
  std::int64_t number = 0;
  // Rejects whatever is left besides digits: an inner blank ("12 34"), a '?' character, or no
  // digits at all ("第回").
  if (!Digits(digits, at, count, number) || count == 0 || at != digits.size()) return Nothing();
  return {TDrawQuery::qwNumber, number};
}

std::vector<std::uint32_t> ListDraws(const std::vector<TDraw>& draws, TDrawKind kind, const TDrawQuery& query,
                                     TDrawColumn column, bool descending) {
  std::vector<std::uint32_t> places;
  // Only a query that matches every draw knows the result's size in advance.
  places.reserve(query.What == TDrawQuery::qwAll ? draws.size() : 0);
  for (std::size_t k = 0; k < draws.size(); ++k)
    if (query.Matches(draws[k])) places.push_back(static_cast<std::uint32_t>(k));
  const TDrawShape& shape = DrawShape(kind);
  // Draws are already ascending by number, as TKindHistory keeps them. So number order, and bonus
  // order for a kind with no bonus, need no sort, and descending order is just a reversal.
  if (column == dcNumber || (column == dcBonus && !shape.Bonus)) {
    // Ascending by number already.
    if (descending) std::reverse(places.begin(), places.end());
    return places;
  }
  // Each draw's sort key beside its place: one plain sort of pairs, ties
  // by place, costs a fraction of comparing draws through their places.
  const auto key = [&](const TDraw& d) -> std::uint64_t {
    if (column == dcDate) return static_cast<std::uint64_t>(d.Date);
    if (column == dcBonus) return d.Values[static_cast<std::size_t>(shape.Picks)];
    // Six bits a value (at most 43), the leftmost highest.
    std::uint64_t packed = 0;
    // With seven slots the packed key takes at most 42 bits, and left-to-right order compares the
    // way the values do: 1 2 3 packs to 4096 + 128 + 3 = 4227.
    for (int k = 0; k < shape.Picks; ++k) packed = packed << 6 | d.Values[static_cast<std::size_t>(k)];
    return packed;
  };
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
  keyed.reserve(places.size());
  for (std::uint32_t place : places) keyed.emplace_back(key(draws[place]), place);
  if (descending) {
    // Pairs compare by key and then by place, so draws with equal keys come out in descending
    // place order, just as the reversal above would give them.
    std::sort(keyed.begin(), keyed.end(), std::greater<>());
  } else {
    std::sort(keyed.begin(), keyed.end());
  }
  for (std::size_t k = 0; k < keyed.size(); ++k) places[k] = keyed[k].second;
  return places;
}

}  // namespace numloto
