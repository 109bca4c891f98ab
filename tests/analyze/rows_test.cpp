#include <gtest/gtest.h>

#include "analyze/lotto_rows.h"
#include "analyze/numbers_rows.h"
#include "history/draw_history.h"
#include "support/cp932_pages.h"
#include "text/errors.h"

namespace numloto {
namespace {

using test::Page;
using test::Sj;

// Runs an extractor over `lines` as the analysis run does.
struct TExtract {
  explicit TExtract(TLineList page) : lines(std::move(page)) { regExp.SetIgnoreCase(true); }
  TLineList lines;
  TLineList rows;
  TRegExp regExp;
  TLogLines log;
  TAnalyzeContext ctx{lines, rows, regExp, log, "/nowhere/"};
};

std::vector<std::string> SjRows(std::initializer_list<std::string_view> utf8Rows) {
  std::vector<std::string> out;
  for (auto r : utf8Rows) out.push_back(Sj(r));
  return out;
}

template <typename E>
std::string ErrorOf(TExtractor extract, TLineList page) {
  TExtract x(std::move(page));
  try {
    extract(x.ctx);
  } catch (const E& e) {
    return e.what();
  }
  return "no error";
}

const char* const kIndexError9 = "リストのインデックスが範囲を超えています (9)";

TEST(LottoRowsTest, MiniLotoDrawsFromHeadings) {
  TLineList page = Page({
      "ミニロト 当せん番号",
      "第1回 ミニロト 抽せん結果",  // text around the heading: still a draw
      "1999.4.6",
      "03",
      "11",
      "15",
      "22",
      "27",
  });
  // A code CP932 has twice (NEC-selected IBM 0xED40) passes unchanged.
  page.Add("\xED\x40");
  const TLineList rest = Page({
      "第2回",
      "1999/4/13",
      "02",
      "第3回",
      "14",
      "20",
      "28",
      "31",  // a heading inside a draw is a field
      "ご注意",
      "第4回",
      "1999年4月20日",
      "05",
      "06",
      "17",
      "19",
      "30",
      "12",
  });
  for (const auto& l : rest.Lines()) page.Add(l);
  TExtract x(std::move(page));
  ParseMiniLotoPast(x.ctx);
  auto expected = SjRows({
      "MINI_LOTO,第1回 ミニロト 抽せん結果,1999.4.6,1999/04/06,03,11,15,22,27,",
      "MINI_LOTO,第2回,1999/4/13,1999/04/13,02,第3回,14,20,28,31",
      "MINI_LOTO,第4回,1999年4月20日,1999/04/20,05,06,17,19,30,12",
  });
  expected[0] += "\xED\x40";
  EXPECT_EQ(x.rows.Lines(), expected);
}

TEST(LottoRowsTest, Loto6TakesSevenLinesAfterTheDate) {
  TExtract x(Page({
      "第1回",
      "2000/10/5",
      "02",
      "08",
      "10",
      "13",
      "27",
      "30",
      "(39)",
      "第2回",
      "2000/10/12",
      "01",
      "09",
      "16",
      "20",
      "21",
      "43",
      "(05)",
  }));
  ParseLoto6Past(x.ctx);
  EXPECT_EQ(x.rows.Lines(), SjRows({
                                "LOTO6,第1回,2000/10/5,2000/10/05,02,08,10,13,27,30,(39)",
                                "LOTO6,第2回,2000/10/12,2000/10/12,01,09,16,20,21,43,(05)",
                            }));
}

TEST(LottoRowsTest, NoHeadingNoRows) {
  // Full-width digits and a missing 回 are no heading.
  TExtract x(Page({"第１回", "2004/11/13", "第12", "回", "ミニロト"}));
  ParseMiniLotoPast(x.ctx);
  ParseLoto6Past(x.ctx);
  EXPECT_TRUE(x.rows.Empty());
}

TEST(LottoRowsTest, DrawRunningPastTheEnd) {
  // Nine lines: a heading at line 2 needs lines up to 9 (MINI LOTO).
  EXPECT_EQ(ErrorOf<EListError>(ParseMiniLotoPast, Page({"x", "y", "第1回", "2004/11/13", "a", "b", "c", "d", "e"})),
            kIndexError9);
  // A heading on the last line fails reading its date line.
  EXPECT_EQ(ErrorOf<EListError>(ParseLoto6Past, Page({"a", "b", "c", "d", "e", "f", "g", "h", "第9回"})), kIndexError9);
  // LOTO6 needs one line more than MINI LOTO.
  EXPECT_EQ(ErrorOf<EListError>(ParseLoto6Past, Page({"第1回", "2004/11/13", "a", "b", "c", "d", "e", "f", "g", "第2回",
                                                      "2004/11/20", "a", "b", "c", "d", "e", "f"})),
            "リストのインデックスが範囲を超えています (17)");
}

TEST(LottoRowsTest, BadDateNearTheEndIsTheConversionError) {
  EXPECT_EQ(ErrorOf<EVariantError>(ParseMiniLotoPast, Page({"第1回", "2004/2/30"})),
            "Could not convert variant of type (String) into type (Date)");
  EXPECT_EQ(ErrorOf<EVariantError>(ParseLoto6Past, Page({"第1回", "10000/1/1", "a"})),
            "Overflow while converting variant of type (String) into type (Date)");
}

// A NUMBERS block of n draws: draw lines, dates, two skipped lines, NUMBERS3
// values, two skipped lines, NUMBERS4 values.
TEST(NumbersRowsTest, BlockRowsInDrawOrder) {
  TExtract x(Page({
      "ナンバーズ 過去の当せん番号",
      "回別",
      "第1回",
      "第2回",
      "第3回",
      "抽せん日",
      "1994.10.7",
      "1994年10月14日",
      "H6.10.21",
      "ナンバーズ3",
      "当せん番号",
      "191",
      "620",
      "045",
      "ナンバーズ4",
      "当せん番号",
      "0422",
      "7895",
      "3312",
      "回別",
      "第4回",
      "抽せん日",
      "1994/10/28",
      "-",
      "-",
      "789",
      "-",
      "-",
      "0001",
  }));
  ParseNumbersPast(x.ctx);
  EXPECT_EQ(x.rows.Lines(), SjRows({
                                "NUM3,第1回,1994.10.7,1994/10/07,191",
                                "NUM4,第1回,1994.10.7,1994/10/07,0422",
                                "NUM3,第2回,1994年10月14日,1994/10/14,620",
                                "NUM4,第2回,1994年10月14日,1994/10/14,7895",
                                "NUM3,第3回,H6.10.21,1994/10/21,045",
                                "NUM4,第3回,H6.10.21,1994/10/21,3312",
                                "NUM3,第4回,1994/10/28,1994/10/28,789",
                                "NUM4,第4回,1994/10/28,1994/10/28,0001",
                            }));
}

TEST(NumbersRowsTest, EmptyBlockSkipsFourLinesAfterTheLabel) {
  // After an empty block the next four lines are passed over, a "回別" among
  // them included; a label with blanks around it starts nothing.
  TExtract x(Page({
      "回別",      "抽せん日",  "x",         "回別",  "x",     "x",     " 回別",    "第9回",     "抽せん日",
      "回別",      "第5回",     "第6回",     "第7回", "第8回", "第9回", "抽せん日", "2004/11/1", "2004/11/2",
      "2004/11/3", "2004/11/4", "2004/11/5", "-",     "-",     "1",     "2",        "3",         "4",
      "5",         "-",         "-",         "11",    "12",    "13",    "14",       "15",
  }));
  ParseNumbersPast(x.ctx);
  ASSERT_EQ(x.rows.Count(), 10);
  EXPECT_EQ(x.rows[0], Sj("NUM3,第5回,2004/11/1,2004/11/01,1"));
  EXPECT_EQ(x.rows[9], Sj("NUM4,第9回,2004/11/5,2004/11/05,15"));
}

TEST(NumbersRowsTest, NoBlockNoRows) {
  TExtract x(Page({"ナンバーズ", "回別 ", "第1回", "抽せん日", "2004/11/13"}));
  ParseNumbersPast(x.ctx);
  EXPECT_TRUE(x.rows.Empty());
}

TEST(NumbersRowsTest, Errors) {
  EXPECT_EQ(ErrorOf<ERangeError>(ParseNumbersPast,
                                 Page({"回別", "第1回", "第2回", "第3回", "第4回", "第5回", "第6回", "抽せん日"})),
            "Range check error");
  // "抽せん日" never comes.
  EXPECT_EQ(ErrorOf<EListError>(ParseNumbersPast, Page({"x", "回別", "第1回", "第2回", "抽せん日 ", "a"})),
            "リストのインデックスが範囲を超えています (6)");
  // The NUMBERS4 values stop short.
  EXPECT_EQ(ErrorOf<EListError>(ParseNumbersPast,
                                Page({"回別", "第1回", "抽せん日", "2004/11/13", "-", "-", "123", "-", "-"})),
            kIndexError9);
  EXPECT_EQ(ErrorOf<EVariantError>(ParseNumbersPast,
                                   Page({"回別", "第1回", "第2回", "抽せん日", "2004/11/13", "2004/11/31"})),
            "Could not convert variant of type (String) into type (Date)");
}

// The writers and the reader of result rows share one table of row shapes:
// every row a writer makes reads back as a draw of its kind, with the
// page's values.
TEST(RowShapesTest, RowsTheWritersMakeReadBackAsTheirDraws) {
  struct TCase {
    TExtractor extract;
    TLineList page;
    std::vector<std::pair<TDrawKind, std::vector<int>>> draws;  // kind, number and values
  };
  const TCase cases[] = {
      {ParseMiniLotoPast,
       Page({"第7回", "2005/4/5", "31", "02", "17", "09", "05", "(30)"}),
       {{dkMiniLoto, {7, 2, 5, 9, 17, 31, 30}}}},
      {ParseLoto6Past,
       Page({"第8回", "2000/10/5", "02", "08", "10", "13", "27", "30", "(39)"}),
       {{dkLoto6, {8, 2, 8, 10, 13, 27, 30, 39}}}},
      {ParseNumbersPast,
       Page({"回別", "第9回", "第10回", "抽せん日", "1994.10.7", "1994.10.14", "-", "-", "191", "620", "-", "-", "0422",
             "7895"}),
       {{dkNumbers3, {9, 1, 9, 1}},
        {dkNumbers4, {9, 0, 4, 2, 2}},
        {dkNumbers3, {10, 6, 2, 0}},
        {dkNumbers4, {10, 7, 8, 9, 5}}}},
  };
  for (const TCase& c : cases) {
    TExtract x(c.page);
    c.extract(x.ctx);
    ASSERT_EQ(x.rows.Count(), static_cast<int>(c.draws.size()));
    for (int k = 0; k < x.rows.Count(); ++k) {
      const auto& [kind, want] = c.draws[static_cast<std::size_t>(k)];
      SCOPED_TRACE(x.rows[k]);
      TDrawKind read = dkNumbers3;
      TDraw draw;
      ASSERT_EQ(ReadDrawRow(x.rows[k], read, draw), rrDraw);
      EXPECT_EQ(read, kind);
      std::vector<int> got = {static_cast<int>(draw.Number)};
      const TDrawShape& shape = DrawShape(kind);
      for (int v = 0; v < shape.Picks + (shape.Bonus ? 1 : 0); ++v)
        got.push_back(draw.Values[static_cast<std::size_t>(v)]);
      EXPECT_EQ(got, want);
      // As many fields as the shape says (no field here holds a comma).
      EXPECT_EQ(std::count(x.rows[k].begin(), x.rows[k].end(), ',') + 1, shape.Fields());
    }
  }
}

}  // namespace
}  // namespace numloto
