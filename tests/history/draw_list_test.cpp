/*
 * Checks the draw list: how one draw is written as a line and as cells, how typed text becomes a
 * TDrawQuery, and how ListDraws filters and sorts a kind's draws. ListDraws returns positions into
 * the vector it was given, and the tests map those back to draw numbers. Queries from
 * ParseDrawQuery go straight into ListDraws, so the two are tested together.
 */
#include "history/draw_list.h"

#include <gtest/gtest.h>

namespace numloto {
namespace {

// Builds a draw directly from a seven-slot value array. Slots the kind does not use stay zero.
TDraw Draw(std::int64_t number, std::int32_t date, std::array<std::uint8_t, 7> values) {
  TDraw d;
  d.Number = number;
  d.Date = date;
  d.Values = values;
  return d;
}

TEST(DrawListTest, ADrawAsTheListAndTheNewestLineWriteIt) {
  struct TCase {
    TDrawKind kind;
    TDraw draw;
    const char* line;
    const char* bonus;
  };
  // LOTO values print with two digits and the bonus in brackets, while NUMBERS digits print alone.
  // NUMBERS have an empty bonus cell and one column fewer.
  for (const TCase& c : {
           TCase{dkNumbers3, Draw(1393, 20031102, {9, 4, 8}), "第1393回 2003/11/02 9 4 8", ""},
           TCase{dkNumbers4, Draw(7, 20030105, {0, 0, 7, 0}), "第7回 2003/01/05 0 0 7 0", ""},
           TCase{dkMiniLoto, Draw(417, 20070626, {1, 9, 10, 22, 31, 5}), "第417回 2007/06/26 01 09 10 22 31 (05)",
                 "05"},
           TCase{dkLoto6, Draw(213, 20060302, {3, 11, 25, 33, 38, 43, 12}), "第213回 2006/03/02 03 11 25 33 38 43 (12)",
                 "12"},
       }) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DrawLineText(c.kind, c.draw), c.line);
    // The newest line is c.draw's, not that of draw 1 listed before it. An empty list gives "".
    EXPECT_EQ(LatestDrawText(c.kind, {Draw(1, 20000101, {1, 2, 3, 4, 5, 6, 7}), c.draw}),
              std::string("最新 ") + c.line);
    EXPECT_EQ(DrawCellText(c.kind, c.draw, dcBonus), c.bonus);
    EXPECT_EQ(DrawColumnCount(c.kind), *c.bonus ? 4 : 3);
  }
  EXPECT_EQ(LatestDrawText(dkLoto6, {}), "");
  EXPECT_EQ(DrawColumnTitle(dkNumbers3, dcValues), "当せん番号");
  EXPECT_EQ(DrawColumnTitle(dkLoto6, dcValues), "本数字");
}

TEST(DrawListTest, WhatIsTypedReadsAsANumberADateOrNothing) {
  using Q = TDrawQuery;
  // A year alone covers 0101 to 1231. A month always ends on day 31, so 2003/11 runs to 20031131.
  // A draw number may be wrapped in 第…回, full-width or zero-padded, up to nine digits, and
  // 1000000000 reads as nothing.
  const std::vector<std::pair<const char*, TDrawQuery>> cases = {
      {"", {}},
      {"  　", {}},
      {"1393", {Q::qwNumber, 1393}},
      {" 第1393回 ", {Q::qwNumber, 1393}},
      {"第1393", {Q::qwNumber, 1393}},
      {"１３９３回", {Q::qwNumber, 1393}},
      {"0001", {Q::qwNumber, 1}},
      {"999999999", {Q::qwNumber, 999999999}},
      {"2003/", {Q::qwDates, 0, 20030101, 20031231}},
      {"2003年", {Q::qwDates, 0, 20030101, 20031231}},
      {"2003/11", {Q::qwDates, 0, 20031101, 20031131}},
      {"2003-1-", {Q::qwDates, 0, 20030101, 20030131}},
      {"２００３年１１月", {Q::qwDates, 0, 20031101, 20031131}},
      {"2003/11/2", {Q::qwDates, 0, 20031102, 20031102}},
      {"2003.11.02", {Q::qwDates, 0, 20031102, 20031102}},
      {"2003年11月2日", {Q::qwDates, 0, 20031102, 20031102}},
      {"2003／11／02", {Q::qwDates, 0, 20031102, 20031102}},
      // Neither a number nor a date.
      {"1000000000", {Q::qwNone}},
      {"第回", {Q::qwNone}},
      {"回1393", {Q::qwNone}},
      {"13 93", {Q::qwNone}},
      {"03/11", {Q::qwNone}},
      {"0000/", {Q::qwNone}},
      {"2003/13", {Q::qwNone}},
      {"2003/11/32", {Q::qwNone}},
      {"2003/11/02/1", {Q::qwNone}},
      {"2003//", {Q::qwNone}},
      {"abc", {Q::qwNone}},
      {"1393x", {Q::qwNone}},
  };
  for (const auto& [typed, want] : cases) {
    const TDrawQuery got = ParseDrawQuery(typed);
    // Prints the query field by field, with the enum as an int, so a failure shows what was read.
    EXPECT_TRUE(got == want) << typed << ": " << int{got.What} << " " << got.Number << " " << got.From << "-" << got.To;
  }
}

// Five LOTO6 draws: two on one day (as no real draws are, but the order
// must not depend on it), two with the same numbers, two with one bonus.
TEST(DrawListTest, TheListIsSearchedAndSortedByEachColumn) {
  const std::vector<TDraw> draws = {
      Draw(101, 20040108, {1, 2, 3, 4, 5, 6, 7}),        //
      Draw(102, 20040115, {1, 2, 3, 4, 5, 9, 8}),        //
      Draw(103, 20040115, {10, 20, 30, 40, 41, 43, 7}),  //
      Draw(104, 20040201, {1, 2, 3, 4, 5, 6, 9}),        //
      Draw(105, 20050107, {2, 3, 4, 5, 6, 7, 1}),        //
  };
  // Turns the positions ListDraws yields into draw numbers.
  const auto numbers = [&](const std::vector<std::uint32_t>& places) {
    std::vector<std::int64_t> n;
    for (std::uint32_t p : places) n.push_back(draws[p].Number);
    return n;
  };
  using N = std::vector<std::int64_t>;
  const TDrawQuery all;
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcNumber, true)), (N{105, 104, 103, 102, 101}));
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcNumber, false)), (N{101, 102, 103, 104, 105}));
  // 102 and 103 share a day, so they follow their numbers in the direction of the sort.
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcDate, true)), (N{105, 104, 103, 102, 101}));
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcDate, false)), (N{101, 102, 103, 104, 105}));
  // Main numbers compare from the first. 101 and 104 hold the same six and fall back on their
  // numbers, and 103, starting at 10, comes last ascending.
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcValues, false)), (N{101, 104, 102, 105, 103}));
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcValues, true)), (N{103, 105, 102, 104, 101}));
  // Ascending by bonus gives 1 (105), then 7 (101 before 103 by number), then 8 (102), then 9
  // (104).
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcBonus, false)), (N{105, 101, 103, 102, 104}));
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, all, dcBonus, true)), (N{104, 102, 103, 101, 105}));

  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, ParseDrawQuery("第103回"), dcNumber, true)), (N{103}));
  // "2004/1" keeps the three January draws.
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, ParseDrawQuery("2004/1"), dcNumber, true)), (N{103, 102, 101}));
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, ParseDrawQuery("2004年1月15日"), dcValues, true)), (N{103, 102}));
  EXPECT_EQ(numbers(ListDraws(draws, dkLoto6, ParseDrawQuery("2004/"), dcNumber, false)), (N{101, 102, 103, 104}));
  EXPECT_TRUE(ListDraws(draws, dkLoto6, ParseDrawQuery("106"), dcNumber, true).empty());
  EXPECT_TRUE(ListDraws(draws, dkLoto6, ParseDrawQuery("x"), dcNumber, true).empty());
  EXPECT_TRUE(ListDraws({}, dkLoto6, all, dcValues, true).empty());

  // NUMBERS: the digits from the left.
  const std::vector<TDraw> digits = {Draw(1, 20030101, {9, 0, 0}), Draw(2, 20030102, {0, 9, 9}),
                                     Draw(3, 20030103, {0, 9, 1})};
  std::vector<std::int64_t> byDigits;
  // Digits compare from the left, so {0,9,1} < {0,9,9} < {9,0,0}.
  for (std::uint32_t p : ListDraws(digits, dkNumbers3, all, dcValues, false)) byDigits.push_back(digits[p].Number);
  EXPECT_EQ(byDigits, (N{3, 2, 1}));
}

}  // namespace
}  // namespace numloto
