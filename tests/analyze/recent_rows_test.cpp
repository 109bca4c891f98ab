/*
 * Tests ParseRecent, which reads the CP932 cell lines of a recent-draws page and adds one row in
 * the past-rows format for each draw it can read whole, logging the count and headings of the
 * draws it cannot. ReadRecent runs each page through a fresh TAnalyzeContext and feeds every row
 * back through ReadDrawRow and DrawShape, so the result-file reader judges each row's kind and
 * field count. Table-driven cases cover the known layouts and damaged pages. TPageMaker builds
 * random pages with known truth for a test asserting that one missing, doubled or inserted line
 * never produces a wrong row. A last test goes through AnalyzePages and the draw history.
 */
#include "analyze/recent_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "analyze/page_kinds.h"
#include "history/draw_history.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"

namespace numloto {
namespace {

using test::LogMessages;
using test::Page;
using test::Sj;
using TLines = std::vector<std::string>;

// Converts each UTF-8 line with Sj before adding it, so lines can be put before or after a page
// that Page built.
void Append(TLineList& page, std::initializer_list<std::string_view> utf8Lines) {
  for (auto l : utf8Lines) page.Add(Sj(l));
}

// What one ParseRecent run gave: its rows turned back into UTF-8 for comparison, and its log
// messages.
struct TRead {
  TLines rows;  // UTF-8
  TLines log;
};

// Runs the recent reader of `kind` over a cleaned page; every row it writes
// must read back as a draw of its kind with the kind's field count, since
// the reader of result files is the one that counts.
TRead ReadRecent(TDrawKind kind, const TLineList& page) {
  // ParseRecent works on the context's line list, so the page is copied; after the call only the
  // rows list and the log are read.
  TLineList lines = page;
  TLineList rows;
  TRegExp regExp;
  TLogLines log;
  TAnalyzeContext ctx{lines, rows, regExp, log, "/nowhere/"};
  ParseRecent(ctx, kind);
  TRead read;
  for (const std::string& row : rows.Lines()) {
    // Any starting kind will do, because ReadDrawRow fills readKind from the row and the next
    // check compares it with the kind that was read for.
    TDrawKind readKind = dkNumbers3;
    TDraw draw;
    EXPECT_EQ(ReadDrawRow(row, readKind, draw), rrDraw) << Cp932ToUtf8(row);
    EXPECT_EQ(readKind, kind) << Cp932ToUtf8(row);
    // A field count is commas plus one. "MINI_LOTO,第301回,2005/4/5,2005/04/05,03,11,15,22,27,(12)"
    // has ten: tag, heading, date as written, yyyy/mm/dd date, five main numbers and the bonus.
    EXPECT_EQ(std::count(row.begin(), row.end(), ',') + 1, DrawShape(kind).Fields()) << Cp932ToUtf8(row);
    read.rows.push_back(Cp932ToUtf8(row));
  }
  read.log = LogMessages(log.lines);
  return read;
}

struct TCase {
  const char* what;
  TDrawKind kind;
  TLineList page;
  TLines rows;
  // Defaults to no messages, which is what a page read in full must log.
  TLines log = {};
};

void Check(const TCase& c) {
  SCOPED_TRACE(c.what);
  const TRead read = ReadRecent(c.kind, c.page);
  EXPECT_EQ(read.rows, c.rows);
  EXPECT_EQ(read.log, c.log);
}

// The layouts a results site gives its latest draws.
TEST(RecentRowsTest, ReadsEachLayoutIntoThePastRowsShapes) {
  // Expected rows keep the heading and date cells as written, bonus brackets included, and add the
  // date as yyyy/mm/dd, so "平成16年1月8日" becomes 2004/01/08. Numbers in one cell are split on ASCII
  // or full-width spaces. In the place-by-place column case the cells alternate between the draws:
  // 第2回 takes 02, 05, 14, 20, 28 and 第1回 takes 03, 11, 15, 22, 27.
  const TCase cases[] = {
      {"a draw per table, labels in rows, in any order",
       dkMiniLoto,
       Page({"ミニロト　最近の当せん番号",
             "回別",
             "第301回",
             "抽せん日",
             "2005/4/5",
             "本数字",
             "03",
             "11",
             "15",
             "22",
             "27",
             "ボーナス数字",
             "(12)",  // the next table puts the date last and the bonus first
             "回別",
             "第302回 抽せん",
             "ボーナス数字",
             "05",
             "本数字",
             "01",
             "02",
             "16",
             "30",
             "31",
             "1等",
             "該当なし",
             "抽せん日",
             "2005年4月12日(火)"}),
       {"MINI_LOTO,第301回,2005/4/5,2005/04/05,03,11,15,22,27,(12)",
        "MINI_LOTO,第302回 抽せん,2005年4月12日(火),2005/04/12,01,02,16,30,31,05"}},
      {"a draw per table, its numbers in one cell, full-width digits, era dates",
       dkLoto6,
       Page({"回別", "第１０１回", "抽せん日", "平成16年1月8日", "当せん番号", "本数字",
             "０２ ０８ １０ １３ ２７ ３０", "ボーナス数字", "（３９）", "回別", "第102回", "抽選日", "H16.1.15",
             "本数字", "1　9　16　20　21　43", "ボーナス数字", "5"}),
       {"LOTO6,第１０１回,平成16年1月8日,2004/01/08,０２,０８,１０,１３,２７,３０,（３９）",
        "LOTO6,第102回,H16.1.15,2004/01/15,1,9,16,20,21,43,5"}},
      {"a draw alone, under a caption, its labels then its cells",
       dkMiniLoto,
       Page(
           {"第303回 ミニロト", "抽せん日", "本数字", "ボーナス数字", "2005.4.19", "04", "08", "17", "19", "30", "21"}),
       {"MINI_LOTO,第303回 ミニロト,2005.4.19,2005/04/19,04,08,17,19,30,21"}},
      {"draws in columns, NUMBERS",
       dkNumbers3,
       Page({"回別", "第1203回", "第1202回", "第1201回", "抽せん日", "2003/2/5", "2003/2/4", "2003/2/3", "当せん番号",
             "045", "620", "191", "ストレート", "90,400円"}),
       {"NUM3,第1203回,2003/2/5,2003/02/05,045", "NUM3,第1202回,2003/2/4,2003/02/04,620",
        "NUM3,第1201回,2003/2/3,2003/02/03,191"}},
      {"draws in columns, a row of single main numbers for each place",
       dkMiniLoto,
       Page({"回別", "第2回", "第1回", "抽せん日", "1999/4/13", "1999/4/6", "本数字", "02",           "03", "05",
             "11",   "14",    "15",    "20",       "22",        "28",       "27",     "ボーナス数字", "31", "12"}),
       {"MINI_LOTO,第2回,1999/4/13,1999/04/13,02,05,14,20,28,31",
        "MINI_LOTO,第1回,1999/4/6,1999/04/06,03,11,15,22,27,12"}},
      {"a draw per row under a two-row header, a column of notes after the draws",
       dkLoto6,
       Page({"回別",
             "抽せん日",
             "当せん番号",
             "備考",
             "本数字",
             "ボーナス数字",
             "第208回",
             "2006/1/26",
             "02",
             "13",
             "16",
             "19",
             "31",
             "40",
             "(21)",
             "&nbsp;",
             "第207回",
             "2006/1/19",
             "15 25 31 32 33 39",
             "(35)",
             "キャリーオーバー",
             "※当せん番号は販売店でもご確認ください。"}),
       {"LOTO6,第208回,2006/1/26,2006/01/26,02,13,16,19,31,40,(21)",
        "LOTO6,第207回,2006/1/19,2006/01/19,15,25,31,32,33,39,(35)"}},
      {"a draw per row with the date first and the draw column second",
       dkNumbers4,
       Page({"抽せん日", "回別", "当せん番号", "2003/8/15", "第1340回", "0422", "2003/8/14", "第1339回", "7895"}),
       {"NUM4,第1340回,2003/8/15,2003/08/15,0422", "NUM4,第1339回,2003/8/14,2003/08/14,7895"}},
      {"a header without a draw label",
       dkNumbers4,
       Page({"抽せん日", "当せん番号", "第9回", "2004/11/13", "3312"}),
       {"NUM4,第9回,2004/11/13,2004/11/13,3312"}},
      {"both layouts on one page, each read by its own labels",
       dkNumbers3,
       Page({"回別", "第11回", "抽せん日", "2004/11/14", "当せん番号", "123", "回別", "抽せん日", "当せん番号",
             "第10回", "2004/11/13", "456"}),
       {"NUM3,第11回,2004/11/14,2004/11/14,123", "NUM3,第10回,2004/11/13,2004/11/13,456"}},
  };
  for (const TCase& c : cases) Check(c);
}

// Pages off the road: a draw that does not read whole gives no row and is
// named; the draws around it are read as before.
TEST(RecentRowsTest, ADrawThatDoesNotReadWholeGivesNoRowAndIsNamed) {
  // The one draw every page in this test surrounds; each broken case must still yield its row.
  const char* const kFine = "MINI_LOTO,第9回,2004/11/20,2004/11/20,01,02,03,04,05,06";
  const std::initializer_list<std::string_view> fine = {
      "回別", "第9回", "抽せん日", "2004/11/20", "本数字", "01", "02", "03", "04", "05", "ボーナス数字", "06"};
  const auto withFine = [&](std::initializer_list<std::string_view> lines) {
    TLineList page = Page(lines);
    Append(page, fine);
    return page;
  };
  const auto fineThen = [&](std::initializer_list<std::string_view> lines) {
    TLineList page = Page(fine);
    Append(page, lines);
    return page;
  };
  const char* const kFine3 = "NUM3,第9回,2004/11/20,2004/11/20,123";
  const auto withFine3 = [&](std::initializer_list<std::string_view> lines) {
    TLineList page = Page(lines);
    Append(page, {"回別", "第9回", "抽せん日", "2004/11/20", "当せん番号", "123"});
    return page;
  };
  // When a cell could belong to two draws, the reader refuses both rather than guess. In the "draw
  // column third" case, 第2回 has only four main numbers, so reading on would take the 08 that opens
  // 第3回's row as its fifth; neither row is written. The last case shows that a heading whose cells
  // are only "-" is not counted as an unread draw.
  const TCase cases[] = {
      {"no date",
       dkMiniLoto,
       withFine({"回別", "第8回", "本数字", "01", "02", "03", "04", "05", "ボーナス数字", "06"}),
       {kFine},
       {"  読めない抽せん: 1件 (第8回)"}},
      {"a number missing",
       dkMiniLoto,
       withFine({"回別", "第8回", "抽せん日", "2004/11/13", "本数字", "01", "02", "03", "04", "ボーナス数字", "06"}),
       {kFine},
       {"  読めない抽せん: 1件 (第8回)"}},
      {"a draw of the other game: six main numbers on a MINI LOTO page",
       dkMiniLoto,
       withFine({"回別", "第8回", "抽せん日", "2004/11/13", "本数字", "01", "02", "03", "04", "05", "06",
                 "ボーナス数字", "07"}),
       {kFine},
       {"  読めない抽せん: 1件 (第8回)"}},
      {"six main numbers in one cell, and a row with one number too many",
       dkMiniLoto,
       withFine({"回別",
                 "抽せん日",
                 "本数字",
                 "ボーナス数字",
                 "第7回",
                 "2004/11/6",
                 "01 02 03 04 05 06",
                 "07",
                 "第8回",
                 "2004/11/13",
                 "01",
                 "02",
                 "03",
                 "04",
                 "05",
                 "06",
                 "07",
                 "第20回",
                 "2004/11/14",
                 "01 02 03 04 05",
                 "06"}),
       {"MINI_LOTO,第20回,2004/11/14,2004/11/14,01,02,03,04,05,06", kFine},
       {"  読めない抽せん: 2件 (第7回, 第8回)"}},
      {"six main numbers a row before the draw column: the row would take the last five",
       dkMiniLoto,
       Page({"本数字",    "回別", "抽せん日", "ボーナス数字", "01", "02", "03", "04", "05",    "06",         "第7回",
             "2004/11/6", "07",   "11",       "12",           "13", "14", "15", "16", "第8回", "2004/11/13", "17"}),
       {},
       {"  読めない抽せん: 2件 (第7回, 第8回)"}},
      {"numbers out of range or twice, a bonus among the main numbers",
       dkMiniLoto,
       withFine(
           {"回別", "第6回", "抽せん日", "2004/10/30", "本数字", "01", "02", "03", "04", "32", "ボーナス数字", "06",
            "回別", "第7回", "抽せん日", "2004/11/6",  "本数字", "01", "02", "03", "04", "04", "ボーナス数字", "06",
            "回別", "第8回", "抽せん日", "2004/11/13", "本数字", "01", "02", "03", "04", "05", "ボーナス数字", "05"}),
       {kFine},
       {"  読めない抽せん: 3件 (第6回, 第7回, 第8回)"}},
      {"a NUMBERS4 number on a NUMBERS3 page, a LOTO table there",
       dkNumbers3,
       Page({"回別", "第5回", "抽せん日", "2004/11/13", "当せん番号", "0422", "回別", "第6回", "抽せん日", "2004/11/14",
             "本数字", "01", "02", "03", "04", "05", "ボーナス数字", "06"}),
       {},
       {"  読めない抽せん: 2件 (第5回, 第6回)"}},
      {"a NUMBERS table on a LOTO page",
       dkLoto6,
       Page({"回別", "抽せん日", "当せん番号", "第5回", "2004/11/13", "0422"}),
       {},
       {"  読めない抽せん: 1件 (第5回)"}},
      {"a draw cut at the page's end",
       dkMiniLoto,
       fineThen({"回別", "第10回", "抽せん日", "2004/11/27", "本数字", "01", "02"}),
       {kFine},
       {"  読めない抽せん: 1件 (第10回)"}},
      {"a date given twice, a heading holding a comma, a day number for a date",
       dkMiniLoto,
       withFine({"回別",     "第5回",        "抽せん日", "2004/10/23",   "抽せん日", "2004/10/24",   "本数字",
                 "01",       "02",           "03",       "04",           "05",       "ボーナス数字", "06",
                 "回別",     "第6回,東京",   "抽せん日", "2004/10/30",   "本数字",   "01",           "02",
                 "03",       "04",           "05",       "ボーナス数字", "06",       "回別",         "第7回",
                 "抽せん日", "38304",        "本数字",   "01",           "02",       "03",           "04",
                 "05",       "ボーナス数字", "06"}),
       {kFine},
       {"  読めない抽せん: 3件 (第5回, 第6回, 第7回)"}},
      {"a date cell missing in columns: no draw of the table can be told",
       dkNumbers3,
       Page({"回別", "第3回", "第2回", "抽せん日", "2004/11/3", "当せん番号", "045", "620"}),
       {},
       {"  読めない抽せん: 2件 (第3回, 第2回)"}},
      {"a row missing a number, the draw column third: its neighbour's bonus would fill it",
       dkMiniLoto,
       Page({"ボーナス数字", "抽せん日", "回別",       "本数字", "06",         "2004/11/6", "第1回", "01", "02",
             "03",           "04",       "05",         "07",     "2004/11/13", "第2回",     "01",    "02", "03",
             "04",           "08",       "2004/11/20", "第3回",  "01",         "02",        "03",    "04", "05"}),
       {"MINI_LOTO,第1回,2004/11/6,2004/11/06,01,02,03,04,05,06"},
       {"  読めない抽せん: 2件 (第2回, 第3回)"}},
      {"a heading where labelled draws' fields should be: whose are the fields after it?",
       dkNumbers3,
       withFine3({"回別", "第400回", "1等", "第１回 ロト", "当せん番号", "172", "抽せん日", "2004/11/21"}),
       {kFine3},
       {"  読めない抽せん: 1件 (第1回)"}},
      {"a heading right after a row's heading: whose are the cells after them?",
       dkNumbers3,
       Page({"回別", "抽せん日", "当せん番号", "第510回", "第999回", "2004/11/13", "172", "第511回", "2004/11/14",
             "283"}),
       {"NUM3,第511回,2004/11/14,2004/11/14,283"},
       {"  読めない抽せん: 1件 (第999回)"}},
      {"the draw column last: a row's heading before the next table's labels",
       dkNumbers3,
       Page({"抽せん日", "当せん番号", "回別", "2004/11/13", "172", "第1回", "2004/11/14", "283", "第2回", "回別",
             "第3回", "抽せん日", "2004/11/15", "当せん番号", "394"}),
       {"NUM3,第1回,2004/11/13,2004/11/13,172", "NUM3,第2回,2004/11/14,2004/11/14,283",
        "NUM3,第3回,2004/11/15,2004/11/15,394"}},
      {"a header naming the draw column twice",
       dkNumbers4,
       Page(
           {"回別", "抽せん日", "当せん番号", "回別", "2004/7/19", "5266", "第440回", "2004/10/22", "2059", "第441回"}),
       {},
       {"  読めない抽せん: 1件 (第440回)"}},
      {"a page writing its fields before their draws: after the first heading, whose are they?",
       dkNumbers3,
       Page({"抽せん日", "2004/11/2", "回別", "第2回", "当せん番号", "620", "抽せん日", "2004/11/3", "回別", "第3回",
             "当せん番号", "045"}),
       {},
       {"  読めない抽せん: 2件 (第2回, 第3回)"}},
      {"headings given no cell are no draws: a title, a draw yet to come, a note",
       dkLoto6,
       Page({"ロト6　第２０１回～第２０８回", "回別", "第209回", "抽せん日", "-", "本数字", "-", "ボーナス数字", "-",
             "次回 第210回 は 2月9日 です", "回別", "抽せん日", "本数字", "ボーナス数字", "第211回", "-"}),
       {},
       {}},
  };
  for (const TCase& c : cases) Check(c);
}

TEST(RecentRowsTest, ManyUnreadableDrawsAreCountedAndTheFirstTenNamed) {
  TLineList page;
  // Each block has a heading and a date but no number label, so none of the twelve NUMBERS4 draws
  // reads. The log names the first ten and sums the rest as "ほか2件".
  for (int k = 1; k <= 12; ++k) {
    Append(page, {"回別", "抽せん日"});
    page.Add(Sj("第" + std::to_string(k) + "回"));
    // ASCII digits and slashes are the same bytes in CP932, so this line is added without Sj.
    page.Add("2004/11/13");
  }
  EXPECT_EQ(ReadRecent(dkNumbers4, page).log,
            TLines{"  読めない抽せん: 12件 (第1回, 第2回, 第3回, 第4回, 第5回, 第6回, 第7回, 第8回, 第9回, 第10回 "
                   "ほか2件)"});
}

// Pages of random draws in random layouts, as the site could lay them out.
class TPageMaker {
 public:
  // What the row for one generated draw must carry; the date is a yyyymmdd integer.
  struct TTruth {
    std::int64_t number;
    std::int32_t date;
    std::vector<int> values;  // LOTO: main numbers ascending, then the bonus
  };

  explicit TPageMaker(unsigned seed) : rng_(seed) {}

  // One to three tables of one to four draws each, UTF-8 lines.
  TLines Make(TDrawKind kind, std::vector<TTruth>& truth) {
    // Stored once per Make, before any of the helpers below reads it.
    shape_ = &DrawShape(kind);
    TLines page;
    for (int table = Pick(3); table >= 0; --table) {
      std::vector<TDraw> draws(static_cast<std::size_t>(1 + Pick(3)));
      for (TDraw& d : draws) d = NewDraw(truth);
      // Picks 0, 1 or 2 with equal chance; 2 falls to the default and lays the table out as rows.
      switch (Pick(2)) {
        case 0:
          Tables(draws, page);
          break;
        case 1:
          Columns(draws, page);
          break;
        default:
          Rows(draws, page);
      }
      // Half the time a blank cell follows a table.
      if (Pick(1)) page.push_back("&nbsp;");
    }
    return page;
  }

  // Uniform over 0 to top inclusive; it is public so the test draws kinds and faults from the same
  // seeded stream.
  int Pick(int top) { return std::uniform_int_distribution<int>(0, top)(rng_); }

 private:
  TDraw NewDraw(std::vector<TTruth>& truth) {
    TDraw d;
    // Numbers rise from 1 across every Make call, so each draw's number is unique and the test can
    // find its truth by number.
    d.Number = next_++;
    // A 2004 date: month 1 to 12, day 1 to 28. For example, Picks of 3 and 14 give 20040100 + 300
    // + 1 + 14 = 20040415.
    d.Date = 20040100 + 100 * Pick(11) + 1 + Pick(27);
    std::vector<int> values;
    if (shape_->Positional) {
      // Positional games take a digit from 0 to 9 for each place, and repeats are allowed.
      for (int k = 0; k < shape_->Picks; ++k) values.push_back(Pick(9));
    } else {
      std::vector<int> all;
      for (int v = shape_->Low; v <= shape_->High; ++v) all.push_back(v);
      std::shuffle(all.begin(), all.end(), rng_);
      // Takes Picks + 1 distinct values from the shuffled range Low to High; the last one is the
      // bonus, so it never equals a main number.
      values.assign(all.begin(), all.begin() + shape_->Picks + 1);
    }
    for (std::size_t k = 0; k < values.size(); ++k) d.Values[k] = static_cast<std::uint8_t>(values[k]);
    std::vector<int> sorted = values;
    // Only the main numbers are sorted, and the bonus stays last. The page shows them in drawn
    // order, so a row read back must hold its main numbers ascending whatever order the page used.
    if (!shape_->Positional) std::sort(sorted.begin(), sorted.begin() + shape_->Picks);
    truth.push_back({d.Number, d.Date, sorted});
    return d;
  }

  std::string Heading(const TDraw& d) { return "第" + std::to_string(d.Number) + "回"; }
  std::string Date(const TDraw& d) {
    const std::string y = std::to_string(d.Date / 10000), m = std::to_string(d.Date / 100 % 100),
                      day = std::to_string(d.Date % 100);
    // Two spellings of the same date, with or without slashes; neither is zero-padded.
    return Pick(1) ? y + "/" + m + "/" + day : y + "年" + m + "月" + day + "日";
  }
  // Half the time a value below 10 gets a leading zero, as in "07".
  std::string Number(int v) { return (Pick(1) && v < 10 ? "0" : "") + std::to_string(v); }
  std::string Value(const TDraw& d) {
    std::string v;
    // Positional digits are joined with no separator, so 0, 4, 2, 2 gives "0422".
    for (int k = 0; k < shape_->Picks; ++k) v += std::to_string(d.Values[static_cast<std::size_t>(k)]);
    return v;
  }
  std::string Bonus(const TDraw& d) { return "(" + Number(d.Values[static_cast<std::size_t>(shape_->Picks)]) + ")"; }
  // Writes the main numbers in drawn order, either as one space-separated cell or as one line
  // each.
  void Main(const TDraw& d, bool oneCell, TLines& page) {
    std::string cell;
    for (int k = 0; k < shape_->Picks; ++k) {
      const std::string n = Number(d.Values[static_cast<std::size_t>(k)]);
      if (oneCell) {
        cell += (k ? " " : "") + n;
      } else {
        page.push_back(n);
      }
    }
    if (oneCell) page.push_back(cell);
  }

  // A table per draw, its rows in any order, a prize line among them.
  void Tables(const std::vector<TDraw>& draws, TLines& page) {
    for (const TDraw& d : draws) {
      // For positional games field 2 writes nothing. A prize line may follow any field, including
      // that skipped one.
      page.insert(page.end(), {"回別", Heading(d)});
      std::array<int, 3> order = {0, 1, 2};
      std::shuffle(order.begin(), order.end(), rng_);
      for (int field : order) {
        if (field == 0) {
          page.insert(page.end(), {"抽せん日", Date(d)});
        } else if (shape_->Positional) {
          if (field == 1) page.insert(page.end(), {"当せん番号", Value(d)});
        } else if (field == 1) {
          page.push_back("本数字");
          Main(d, Pick(1), page);
        } else {
          page.insert(page.end(), {"ボーナス数字", Bonus(d)});
        }
        if (Pick(2) == 0) page.push_back("1等");
      }
    }
  }

  // All headings come first, then all dates, each in draw order. Main numbers go either one cell
  // per draw or place by place, writing the k-th number of every draw before the (k+1)-th.
  void Columns(const std::vector<TDraw>& draws, TLines& page) {
    page.push_back("回別");
    for (const TDraw& d : draws) page.push_back(Heading(d));
    page.push_back("抽せん日");
    for (const TDraw& d : draws) page.push_back(Date(d));
    if (shape_->Positional) {
      page.push_back("当せん番号");
      for (const TDraw& d : draws) page.push_back(Value(d));
      return;
    }
    page.push_back("本数字");
    if (Pick(1)) {
      for (const TDraw& d : draws) Main(d, true, page);
    } else {
      for (int k = 0; k < shape_->Picks; ++k)
        for (const TDraw& d : draws) page.push_back(Number(d.Values[static_cast<std::size_t>(k)]));
    }
    page.push_back("ボーナス数字");
    for (const TDraw& d : draws) page.push_back(Bonus(d));
  }

  // A draw per row, the columns in any order, maybe a column of notes.
  void Rows(const std::vector<TDraw>& draws, TLines& page) {
    std::vector<std::string> columns = {"回別", "抽せん日"};
    if (shape_->Positional) {
      columns.emplace_back("当せん番号");
    } else {
      columns.insert(columns.end(), {"本数字", "ボーナス数字"});
    }
    // The header is shuffled, and every row then writes its cells in that same order, followed by
    // a blank notes cell when the notes column is present.
    std::shuffle(columns.begin(), columns.end(), rng_);
    page.insert(page.end(), columns.begin(), columns.end());
    const bool notes = Pick(1);
    if (notes) page.push_back("備考");
    for (const TDraw& d : draws) {
      for (const std::string& c : columns) {
        if (c == "回別") page.push_back(Heading(d));
        if (c == "抽せん日") page.push_back(Date(d));
        if (c == "当せん番号") page.push_back(Value(d));
        if (c == "本数字") Main(d, Pick(1), page);
        if (c == "ボーナス数字") page.push_back(Bonus(d));
      }
      if (notes) page.push_back("&nbsp;");
    }
  }

  // Every random choice draws from this one engine, so each seed fixes both the pages and their
  // truth.
  std::mt19937 rng_;
  const TDrawShape* shape_ = nullptr;
  std::int64_t next_ = 1;
};

// The reader's promise, over many pages: a page as laid out reads whole,
// and one line missing, doubled or put in never makes a row that is not
// the draw's, whatever else it costs.
TEST(RecentRowsTest, OneLineMissingOrTooManyNeverGivesAWrongRow) {
  // A fixed seed makes any failing page repeat on the next run.
  TPageMaker maker(20041113);
  const char* const kInserted[] = {"回別",       "抽せん日", "本数字", "ボーナス数字",
                                   "当せん番号", "&nbsp;",   "-",      "第999回"};
  for (int page = 0; page < 20000; ++page) {
    // The index runs 0 to 3 and picks one of four kinds.
    const TDrawKind kind = AllDrawKinds[static_cast<std::size_t>(maker.Pick(3))];
    std::vector<TPageMaker::TTruth> truth;
    TLines lines = maker.Make(kind, truth);
    const bool fault = maker.Pick(1);
    if (fault) {
      // The position runs 0 to size - 1. The line there is removed or doubled, or a label, blank
      // cell, "-" or unknown heading is inserted before it.
      const auto at = lines.begin() + maker.Pick(static_cast<int>(lines.size()) - 1);
      switch (maker.Pick(2)) {
        case 0:
          lines.erase(at);
          break;
        case 1:
          lines.insert(at, *at);
          break;
        default:
          lines.insert(at, kInserted[maker.Pick(7)]);
      }
    }
    TLineList cp932;
    for (const std::string& l : lines) cp932.Add(Sj(l));
    const TRead read = ReadRecent(kind, cp932);
    const auto shown = [&] {
      std::string text;
      for (const std::string& l : lines) text += "\n  | " + l;
      return text;
    };
    // Only an undamaged page must give a row for every draw; on a damaged page draws may be lost,
    // but each row written must match its truth.
    if (!fault) {
      ASSERT_EQ(read.rows.size(), truth.size()) << shown();
    }
    for (const std::string& row : read.rows) {
      TDrawKind readKind = dkNumbers3;
      TDraw draw;
      ASSERT_EQ(ReadDrawRow(Sj(row), readKind, draw), rrDraw);
      // The row's draw is found by its number, so a row carrying "第999回" or any number not
      // generated fails here.
      const auto it = std::find_if(truth.begin(), truth.end(), [&](const auto& t) { return t.number == draw.Number; });
      ASSERT_NE(it, truth.end()) << row << shown();
      // Compares only as many values as the truth holds: Picks for NUMBERS, Picks plus the bonus
      // for LOTO.
      std::vector<int> values(draw.Values.begin(),
                              draw.Values.begin() + static_cast<std::ptrdiff_t>(it->values.size()));
      ASSERT_TRUE(draw.Date == it->date && values == it->values) << row << shown();
    }
  }
}

// Through the page-kind table: the recent pages' result files hold their
// rows, and a row that disagrees with the past page's row of the same draw
// is the history's conflict.
TEST(RecentRowsTest, RecentRowsMeetThePastRowsInTheHistory) {
  test::TTempDir dir;
  TLineList lines, rows;
  TRegExp regExp;
  TLogLines log;
  TAnalyzeContext ctx{lines, rows, regExp, log, dir.Path() + "result/"};
  // The past page gives draws 1 and 2, each with 01 to 06.
  dir.Write("work/loto0001.html", test::PageText({"第1回", "2004/11/6", "01", "02", "03", "04", "05", "06", "第2回",
                                                  "2004/11/13", "01", "02", "03", "04", "05", "06"}));
  // The recent page lists draws 3, 2, 1 and 0. Draw 2's bonus of 07 disagrees with the past row
  // and draw 1 agrees with it. Draw 0 has six main numbers in one cell, so it is not read.
  dir.Write("work/loto-h0001.html", test::PageText({"回別",
                                                    "抽せん日",
                                                    "本数字",
                                                    "ボーナス数字",
                                                    "第3回",
                                                    "2004/11/20",
                                                    "07 08 09 10 11",
                                                    "12",
                                                    "第2回",
                                                    "2004/11/13",
                                                    "01 02 03 04 05",
                                                    "07",
                                                    "第1回",
                                                    "2004/11/6",
                                                    "01 02 03 04 05",
                                                    "06",
                                                    "第0回",
                                                    "2004/10/30",
                                                    "01 02 03 04 05 06",
                                                    "07"}));
  AnalyzePages(ctx, dir.Path() + "work/");
  const TLines messages = LogMessages(log.lines);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "  読めない抽せん: 1件 (第0回)"), messages.end());
  EXPECT_EQ(messages.back(), "解析完了");

  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
  const TKindHistory& mini = history[dkMiniLoto];
  // Three draws come back, numbered 1 to 3: draw 0 left no row, draw 2 is recorded as a conflict,
  // and no row was skipped.
  ASSERT_EQ(mini.Draws.size(), 3u);
  EXPECT_EQ(mini.Draws.back().Number, 3);
  EXPECT_EQ(mini.Conflicts, std::vector<std::int64_t>{2});
  EXPECT_EQ(mini.SkippedRows, 0);
}

}  // namespace
}  // namespace numloto
