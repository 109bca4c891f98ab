/*
 * Checks how draw rows are read, how a folder of result files becomes one history per draw kind,
 * and how numbers are counted over a history. Rows are written here in UTF-8 and passed through
 * Sj, so ReadDrawRow and ReadDrawHistory see the CP932 bytes that the result files hold. The
 * folder tests write files under "result/" in a TTempDir and call ReadDrawHistory on that path.
 * They then index the returned TDrawHistory by kind to compare draws, missing ranges, conflicts
 * and skipped rows. The CountNumbers tests build their history from files in the same way, so they
 * also rely on the folder being read correctly.
 */
#include "history/draw_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>

#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/user_permissions.h"

namespace numloto {
namespace {

using test::Sj;
using test::TTempDir;
using TValues = std::vector<int>;

// Keeps only the slots the kind fills, which is Picks values plus one when the kind has a bonus,
// so unused slots in draw.Values never enter a comparison. For a LOTO6 row the expected list
// therefore has seven entries, the six main numbers and then the bonus, and for NUMBERS3 it has
// three digits.
TValues ValuesOf(TDrawKind kind, const TDraw& draw) {
  const TDrawShape& s = DrawShape(kind);
  const int n = s.Picks + (s.Bonus ? 1 : 0);
  return TValues(draw.Values.begin(), draw.Values.begin() + n);
}

// Holds one row and what reading it should give. The defaults suit refused rows: for rrBad only
// read and kind are compared, and for rrOther only read.
struct TRowCase {
  const char* label;
  const char* row;  // UTF-8
  TRowRead read;
  TDrawKind kind = dkNumbers3;
  std::int64_t number = 0;
  const char* date = "";
  TValues values = {};
};

TEST(DrawRowTest, RowsAsTheAnalysisWritesThemAndWhatIsRefused) {
  // The expectations show how a row is taken apart. The tag before the first comma picks the kind,
  // the draw number comes from a 第…回 heading, the date comes from the normalised field just before
  // the values, and the values come from the last fields. LOTO main numbers come back sorted with
  // the bonus last, so 31,02,17,09,05,30 gives 2,5,9,17,31,30. NUMBERS digits keep their places.
  const TRowCase cases[] = {
      // Rows of each kind, as the analysis writes them.
      {"mini loto",
       "MINI_LOTO,第301回  (東京),２００５/０４/０５,2005/04/05,01,13,19,20,26,16",
       rrDraw,
       dkMiniLoto,
       301,
       "2005/04/05",
       {1, 13, 19, 20, 26, 16}},
      {"loto6",
       "LOTO6,第101回,２００４/０１/０８,2004/01/08,2,27,30,36,37,43,35",
       rrDraw,
       dkLoto6,
       101,
       "2004/01/08",
       {2, 27, 30, 36, 37, 43, 35}},
      {"numbers3", "NUM3,第1201回,2003.02.03,2003/02/03,251", rrDraw, dkNumbers3, 1201, "2003/02/03", {2, 5, 1}},
      {"numbers4 keeps leading zeros",
       "NUM4,第1回,H6.10.7,1994/10/07,0422",
       rrDraw,
       dkNumbers4,
       1,
       "1994/10/07",
       {0, 4, 2, 2}},
      // Values read from their digits.
      {"bonus in brackets",
       "LOTO6,第2回,2000/10/12,2000/10/12,01,09,16,20,21,43,(05)",
       rrDraw,
       dkLoto6,
       2,
       "2000/10/12",
       {1, 9, 16, 20, 21, 43, 5}},
      {"full-width digits and brackets",
       "MINI_LOTO,第１２回,x,2005/04/05,０１, 2 ,3,4,5,（０６）",
       rrDraw,
       dkMiniLoto,
       12,
       "2005/04/05",
       {1, 2, 3, 4, 5, 6}},
      {"main numbers in any order",
       "MINI_LOTO,第7回,x,2005/04/05,31,02,17,09,05,30",
       rrDraw,
       dkMiniLoto,
       7,
       "2005/04/05",
       {2, 5, 9, 17, 31, 30}},
      {"text around the heading",
       "MINI_LOTO,ミニロト 第1回 抽せん結果,1999.4.6,1999/04/06,03,11,15,22,27,09",
       rrDraw,
       dkMiniLoto,
       1,
       "1999/04/06",
       {3, 11, 15, 22, 27, 9}},
      {"commas inside the date line",
       "NUM3,第5回,2003年2月3日, 月曜,2003/02/03,007",
       rrDraw,
       dkNumbers3,
       5,
       "2003/02/03",
       {0, 0, 7}},
      {"heading with no number before a real one",
       "NUM3,第回 第9回,x,2003/02/03,123",
       rrDraw,
       dkNumbers3,
       9,
       "2003/02/03",
       {1, 2, 3}},
      {"leading zeros are no digits of the draw number",
       "NUM3,第0000000001回,x,2003/02/03,123",
       rrDraw,
       dkNumbers3,
       1,
       "2003/02/03",
       {1, 2, 3}},
      {"full-width leading zeros",
       "NUM3,第００１２回,x,2003/02/03,123",
       rrDraw,
       dkNumbers3,
       12,
       "2003/02/03",
       {1, 2, 3}},
      {"leap day", "NUM3,第1回,x,2004/02/29,123", rrDraw, dkNumbers3, 1, "2004/02/29", {1, 2, 3}},
      {"first day a date field holds",
       "NUM3,第1回,0100/01/01,0100/01/01,123",
       rrDraw,
       dkNumbers3,
       1,
       "0100/01/01",
       {1, 2, 3}},
      {"last day", "NUM3,第1回,x,9999/12/31,123", rrDraw, dkNumbers3, 1, "9999/12/31", {1, 2, 3}},
      {"nine-digit draw number",
       "NUM3,第999999999回,x,2003/02/03,123",
       rrDraw,
       dkNumbers3,
       999999999,
       "2003/02/03",
       {1, 2, 3}},
      // Rows of a kind that do not read.
      {"a field missing", "MINI_LOTO,第1回,1999.4.6,1999/04/06,03,11,15,22,27", rrBad, dkMiniLoto},
      {"tag alone", "LOTO6", rrBad, dkLoto6},
      {"no draw line", "NUM3,2003/02/03,123", rrBad, dkNumbers3},
      {"no draw number", "NUM3,ご注意,2003.02.03,2003/02/03,251", rrBad, dkNumbers3},
      {"draw number of ten digits", "NUM3,第1234567890回,x,2003/02/03,251", rrBad, dkNumbers3},
      {"date not normalised", "NUM3,第1回,x,2003/2/3,251", rrBad, dkNumbers3},
      {"ten significant digits after zeros", "NUM3,第01234567890回,x,2003/02/03,251", rrBad, dkNumbers3},
      {"impossible month", "NUM3,第1回,x,2003/13/03,251", rrBad, dkNumbers3},
      {"impossible day", "NUM3,第1回,x,2003/02/30,251", rrBad, dkNumbers3},
      {"leap day of a common year", "NUM3,第1回,x,2003/02/29,251", rrBad, dkNumbers3},
      {"day 31 of a month of 30", "NUM3,第1回,x,2003/04/31,251", rrBad, dkNumbers3},
      {"year 0", "NUM3,第1回,x,0000/12/31,251", rrBad, dkNumbers3},
      {"year before 100", "NUM3,第1回,x,0099/12/31,251", rrBad, dkNumbers3},
      {"mini loto number above 31", "MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,32,06", rrBad, dkMiniLoto},
      {"mini loto bonus above 31", "MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,(32)", rrBad, dkMiniLoto},
      {"loto6 number above 43", "LOTO6,第1回,x,2005/04/05,1,2,3,4,5,44,7", rrBad, dkLoto6},
      {"number 0", "LOTO6,第1回,x,2005/04/05,0,2,3,4,5,6,7", rrBad, dkLoto6},
      {"number repeated", "LOTO6,第1回,x,2005/04/05,1,2,3,4,5,5,7", rrBad, dkLoto6},
      {"bonus among the main numbers", "MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,(05)", rrBad, dkMiniLoto},
      {"a heading taken as a value", "MINI_LOTO,第2回,1999/4/13,1999/04/13,02,第3回,14,20,28,31", rrBad, dkMiniLoto},
      {"empty value", "MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,", rrBad, dkMiniLoto},
      {"two numbers in one field", "MINI_LOTO,第1回,x,2005/04/05,01,02,03,04,05,6 7", rrBad, dkMiniLoto},
      {"numbers3 of two digits", "NUM3,第1回,x,2003/02/03,25", rrBad, dkNumbers3},
      {"numbers3 of four digits", "NUM3,第1回,x,2003/02/03,2511", rrBad, dkNumbers3},
      {"numbers4 with a letter", "NUM4,第1回,x,2003/02/03,25a1", rrBad, dkNumbers4},
      // Rows of no kind.
      {"unknown tag", "NUM5,第1回,x,2003/02/03,25", rrOther},
      {"tag in other case", "num3,第1回,x,2003/02/03,251", rrOther},
      {"no comma at all", "メモ", rrOther},
  };
  for (const TRowCase& c : cases) {
    // Reset before each row. It is compared only when the row has a kind, because a row of no kind
    // leaves nothing to check.
    TDrawKind kind = dkNumbers3;
    TDraw draw;
    const TRowRead read = ReadDrawRow(Sj(c.row), kind, draw);
    EXPECT_EQ(read, c.read) << c.label;
    // A wrong result makes the later fields meaningless, so the case stops here instead of piling
    // up unrelated failures.
    if (read != c.read) continue;
    // A refused row whose tag is known still reports its kind, so the rrBad cases check the kind
    // as well.
    if (read != rrOther) {
      EXPECT_EQ(kind, c.kind) << c.label;
    }
    if (read != rrDraw) continue;
    EXPECT_EQ(draw.Number, c.number) << c.label;
    EXPECT_EQ(DateText(draw.Date), c.date) << c.label;
    EXPECT_EQ(ValuesOf(kind, draw), c.values) << c.label;
  }
}

// Result files written as UTF-8 rows, stored as CP932 with CR LF.
using TFiles = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Puts CR LF after every row, the last one included.
std::string Rows(const std::vector<std::string>& utf8Rows) {
  std::string text;
  for (const auto& r : utf8Rows) text += Sj(r) + "\r\n";
  return text;
}

// Returns draw numbers in the order the history holds its draws. The gap case writes 9,2,5,6,1 and
// expects 1,2,5,6,9, so a kind's draws are held sorted by number.
std::vector<std::int64_t> Numbers(const TKindHistory& h) {
  std::vector<std::int64_t> out;
  for (const TDraw& d : h.Draws) out.push_back(d.Number);
  return out;
}

// Builds a MINI_LOTO row with an unnormalised date field followed by the normalised 2005/04/05
// that the reader takes. For example, Mini(2, "1,2,3,4,5,7") gives
// "MINI_LOTO,第2回,2005/4/5,2005/04/05,1,2,3,4,5,7".
std::string Mini(int n, const char* values) {
  return "MINI_LOTO,第" + std::to_string(n) + "回,2005/4/5,2005/04/05," + values;
}

struct THistoryCase {
  const char* label;
  TFiles files;
  TDrawKind kind;
  std::vector<std::int64_t> draws;
  // Each range is inclusive at both ends, so {3, 4} stands for draws 3 and 4.
  std::vector<TDrawRange> missing = {};
  std::vector<std::int64_t> conflicts = {};
  // A file name and a 1-based line number. An entry appears only under the kind that the bad row's
  // tag names.
  std::vector<TRowPlace> skipped = {};
};

TEST(DrawHistoryTest, GathersEachKindsDrawsFromTheResultFiles) {
  // In the skipped case, b.txt's empty line and its LOTO6 row are not MINI LOTO skips. The row cut
  // after its heading, the number 99, and draw 0 with repeated numbers all are. In the conflict
  // case, c.txt has the same numbers on another date, which also disagrees. In the last case,
  // b.TXT is read, so the .txt check ignores case.
  const THistoryCase cases[] = {
      {"a draw in two files counts once",
       {{"loto0001.txt", {Mini(1, "1,2,3,4,5,6"), Mini(2, "1,2,3,4,5,7")}},
        {"loto0002.txt", {Mini(2, "1,2,3,4,5,7"), Mini(3, "1,2,3,4,5,8")}}},
       dkMiniLoto,
       {1, 2, 3}},
      {"the bonus in brackets is the same draw as without",
       {{"a.txt", {Mini(1, "01,02,03,04,05,(06)")}}, {"b.txt", {Mini(1, "05,04,03,02,01,06")}}},
       dkMiniLoto,
       {1}},
      {"a conflict is counted once however many files disagree",
       {{"a.txt", {Mini(4, "1,2,3,4,5,6")}},
        {"b.txt", {Mini(4, "1,2,3,4,5,7")}},
        {"c.txt", {"MINI_LOTO,第4回,2005/4/12,2005/04/12,1,2,3,4,5,6"}},
        {"d.txt", {Mini(4, "1,2,3,4,5,6")}}},
       dkMiniLoto,
       {4},
       {},
       {4}},
      {"a gap between the first and the last draw",
       {{"num0001.txt",
         {"NUM3,第9回,x,2003/02/03,111", "NUM3,第2回,x,2003/02/03,111", "NUM3,第5回,x,2003/02/03,111",
          "NUM3,第6回,x,2003/02/03,111", "NUM3,第1回,x,2003/02/03,111"}}},
       dkNumbers3,
       {1, 2, 5, 6, 9},
       {{3, 4}, {7, 8}}},
      {"bad rows are skipped where they are",
       {{"a.txt", {Mini(1, "1,2,3,4,5,6"), "MINI_LOTO,第2回,x", Mini(3, "1,2,3,4,5,99")}},
        {"b.txt", {"", "LOTO6,第1回,x,2004/01/01,1,2,3,4,5,6,7", Mini(0, "1,1,1,1,1,1")}}},
       dkMiniLoto,
       {1},
       {},
       {},
       {{"a.txt", 2}, {"a.txt", 3}, {"b.txt", 3}}},
      {"each kind only its own rows",
       {{"num0001.txt",
         {"NUM3,第1回,x,2003/02/03,123", "NUM4,第1回,x,2003/02/03,1234", "NUM3,第2回,x,2003/02/04,456",
          "NUM4,第2回,x,2003/02/04,4567"}},
        {"loto60001.txt", {"LOTO6,第7回,x,2004/01/01,1,2,3,4,5,6,7"}},
        {"loto0001.txt", {Mini(3, "1,2,3,4,5,6")}}},
       dkNumbers4,
       {1, 2}},
      {"files not read: other extensions, sub-folders",
       {{"a.txt", {Mini(1, "1,2,3,4,5,6")}},
        {"b.TXT", {Mini(2, "1,2,3,4,5,6")}},
        {"c.txt.bak", {Mini(3, "1,2,3,4,5,6")}},
        {"sub/d.txt", {Mini(4, "1,2,3,4,5,6")}},
        {".e.txt.0123456789abcdef", {Mini(5, "1,2,3,4,5,6")}}},
       dkMiniLoto,
       {1, 2}},
  };
  for (const THistoryCase& c : cases) {
    TTempDir dir;
    // Every file goes under "result/", and the path handed to ReadDrawHistory keeps its trailing
    // slash. sub/d.txt lands in a sub-folder, which the reader does not enter.
    for (const auto& [name, rows] : c.files) dir.Write("result/" + name, Rows(rows));
    const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
    const TKindHistory& h = history[c.kind];
    EXPECT_EQ(Numbers(h), c.draws) << c.label;
    EXPECT_EQ(h.Missing, c.missing) << c.label;
    EXPECT_EQ(h.Conflicts, c.conflicts) << c.label;
    // SkippedRows is a count kept beside SkippedAt, and both are checked so that they agree.
    EXPECT_EQ(h.SkippedRows, static_cast<int>(c.skipped.size())) << c.label;
    EXPECT_EQ(h.SkippedAt, c.skipped) << c.label;
  }
}

TEST(DrawHistoryTest, ConflictKeepsTheFirstFileByByteOrderThenTheFirstLine) {
  TTempDir dir;
  // Byte order puts "Z" before "a" (a dictionary order would not).
  dir.Write("result/a.txt", Rows({Mini(1, "1,2,3,4,5,6")}));
  // Z.txt's first line gives draw 1 as 7..12. Its second line and a.txt agree with each other but
  // not with that line. The kept values show that Z.txt was read first and that its first line
  // won.
  dir.Write("result/Z.txt", Rows({Mini(1, "7,8,9,10,11,12"), Mini(1, "1,2,3,4,5,6")}));
  // The two rows differ only in the date, which is enough for a conflict. The first line's date is
  // the one kept.
  dir.Write("result/b.txt", Rows({"NUM4,第8回,x,2003/02/03,1111", "NUM4,第8回,x,2003/02/04,2222"}));
  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");

  const TKindHistory& mini = history[dkMiniLoto];
  ASSERT_EQ(mini.Draws.size(), 1u);
  EXPECT_EQ(ValuesOf(dkMiniLoto, mini.Draws[0]), (TValues{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(mini.Conflicts, (std::vector<std::int64_t>{1}));
  const TKindHistory& n4 = history[dkNumbers4];
  ASSERT_EQ(n4.Draws.size(), 1u);
  EXPECT_EQ(DateText(n4.Draws[0].Date), "2003/02/03");
  EXPECT_EQ(n4.Conflicts, (std::vector<std::int64_t>{8}));
  // Counts all three .txt files read, whatever kinds they held.
  EXPECT_EQ(history.Files, 3);
}

TEST(DrawHistoryTest, FolderTotals) {
  TTempDir dir;
  // "メモ" and "NUM9,1" count as other rows, while the empty line counts as nothing, so OtherRows is
  // 2.
  dir.Write("result/a.txt", Rows({"メモ", "", "NUM3,第1回,x,2003/02/03,123", "NUM9,1"}));
  dir.Write("result/empty.txt", "");
  // A directory named like a .txt file and a link to nothing are neither files nor unreadable
  // files, so Files counts only a.txt and the empty file.
  std::filesystem::create_directory(dir.Path() + "result/folder.txt");
  std::filesystem::create_symlink(dir.Path() + "nowhere", dir.Path() + "result/dangling.txt");
  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
  EXPECT_EQ(history.Files, 2);
  EXPECT_EQ(history.UnreadableFiles, 0);
  EXPECT_EQ(history.OtherRows, 2);
  EXPECT_EQ(history[dkNumbers3].Draws.size(), 1u);

  // A folder that does not exist reads as an empty history.
  const TDrawHistory none = ReadDrawHistory(dir.Path() + "no-such-folder/");
  EXPECT_EQ(none.Files, 0);
  for (TDrawKind kind : AllDrawKinds) EXPECT_TRUE(none[kind].Draws.empty());
}

TEST(DrawHistoryTest, LinesBreakAsTheLineListSplitsThem) {
  TTempDir dir;
  // CR LF, a lone CR, a lone LF, an empty line, no break after the last
  // line; a NUL spoils its own row (draws 6 and 7 run together) and no
  // other.
  const std::string text =
      Sj(Mini(1, "1,2,3,4,5,6")) + "\r\n" + Sj(Mini(2, "1,2,3,4,5,6")) + "\r" + Sj(Mini(3, "1,2,3,4,5,6")) + "\n" +
      "MINI_LOTO,x\r\n\r\n" + Sj(Mini(4, "1,2,3,4,5,6")) + "\n\r" + "MINI_LOTO,y\r\r\n" + Sj(Mini(5, "1,2,3,4,5,6")) +
      "\r\n" + Sj(Mini(6, "1,2,3,4,5,6")) + std::string(1, '\0') + Sj(Mini(7, "1,2,3,4,5,6")) + "\r\n" +
      Sj(Mini(8, "1,2,3,4,5,6")) + "\r\n" + Sj(Mini(9, "1,2,3,4,5,6")).insert(15, 1, '\0');  // after 第9回
  dir.Write("result/a.txt", text);
  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
  const TKindHistory& h = history[dkMiniLoto];
  EXPECT_EQ(Numbers(h), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 8}));
  EXPECT_EQ(h.SkippedAt, (std::vector<TRowPlace>{{"a.txt", 4}, {"a.txt", 8}, {"a.txt", 11}, {"a.txt", 13}}));
}

TEST(DrawHistoryTest, AFolderThatIsNoFolderSaysWhy) {
  TTempDir dir;
  dir.Write("result", Rows({Mini(1, "1,2,3,4,5,6")}));
  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
  // The text is the system's message for the error, here for a path whose folder part is a file.
  EXPECT_EQ(history.FolderError, "Not a directory");
  // A folder that cannot be opened makes the history incomplete. A folder that does not exist,
  // checked below, stays complete with no error.
  EXPECT_FALSE(history.Complete());
  EXPECT_EQ(history.Files, 0);

  const TDrawHistory none = ReadDrawHistory(dir.Path() + "no-such-folder/");
  EXPECT_TRUE(none.Complete());
  EXPECT_EQ(none.FolderError, "");
}

TEST(DrawHistoryTest, WhatAnOrdinaryUserCannotReadIsCountedWithTheReason) {
  namespace fs = std::filesystem;
  TTempDir dir;
  dir.Write("result/a.txt", Rows({Mini(1, "1,2,3,4,5,6")}));
  dir.Write("result/b.txt", Rows({Mini(2, "1,2,3,4,5,6")}));
  dir.Write("result/c.txt", Rows({Mini(3, "1,2,3,4,5,6")}));
  const std::string result = dir.Path() + "result/";
  fs::permissions(result + "b.txt", fs::perms::none);
  test::TUserPermissions user;
  // Checks that the mode really keeps this user out, and skips the test otherwise.
  if (!test::TUserPermissions::Unreadable(result + "b.txt"))
    GTEST_SKIP() << "SKIPPED: a file with mode 000 can still be read here, so the unreadable case cannot be made";

  TDrawHistory history = ReadDrawHistory(result);
  // Files counts only files that were read. b.txt is counted apart with its reason, its draw 2 is
  // lost, and the history is marked incomplete.
  EXPECT_EQ(history.Files, 2);
  EXPECT_EQ(history.UnreadableFiles, 1);
  EXPECT_EQ(history.UnreadableAt, (std::vector<TUnreadableFile>{{"b.txt", "Permission denied"}}));
  EXPECT_FALSE(history.Complete());
  EXPECT_EQ(Numbers(history[dkMiniLoto]), (std::vector<std::int64_t>{1, 3}));

  // Now the folder itself cannot be listed, so no file counts as read or unreadable. The
  // assignment also drops everything the earlier read found.
  fs::permissions(result, fs::perms::none);
  history = ReadDrawHistory(result);
  EXPECT_EQ(history.FolderError, "Permission denied");
  EXPECT_EQ(history.Files, 0);
  EXPECT_EQ(history.UnreadableFiles, 0);
  EXPECT_TRUE(history[dkMiniLoto].Draws.empty());
  // Without this the folder would stay closed after the test.
  fs::permissions(result, fs::perms::owner_all);
}

TEST(DrawHistoryTest, MissingCountSpansRanges) {
  TKindHistory h;
  h.Missing = {{3, 4}, {7, 7}, {100, 199}};
  // The inclusive sizes add up: 2 + 1 + 100 = 103.
  EXPECT_EQ(h.MissingCount(), 103);
}

// Worked out by hand. Draws held, in order: 1, 2, 4, 5 (3 is missing).
//   第1回  01 02 03 04 05  bonus 06
//   第2回  01 10 20 30 31  bonus 02
//   第4回  05 06 07 08 09  bonus 01
//   第5回  01 06 11 12 13  bonus 31
TEST(CountNumbersTest, LotoCountsSharesAndDrawsSince) {
  TTempDir dir;
  dir.Write("result/loto0002.txt", Rows({Mini(4, "05,06,07,08,09,01"), Mini(5, "13,12,11,06,01,(31)")}));
  dir.Write("result/loto0001.txt", Rows({Mini(1, "01,02,03,04,05,06"), Mini(2, "01,10,20,30,31,02")}));
  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
  // Gives one TNumberCount per possible number, 31 for MINI LOTO, stored at index number - 1.
  const auto counts = CountNumbers(dkMiniLoto, history[dkMiniLoto]);
  ASSERT_EQ(counts.size(), 31u);
  auto at = [&](int number) { return counts[static_cast<std::size_t>(number - 1)]; };
  //                     place value drawn bonus share since
  EXPECT_EQ(at(1), (TNumberCount{-1, 1, 3, 1, 0.75, 0}));
  EXPECT_EQ(at(2), (TNumberCount{-1, 2, 1, 1, 0.25, 3}));
  EXPECT_EQ(at(5), (TNumberCount{-1, 5, 2, 0, 0.5, 1}));
  EXPECT_EQ(at(6), (TNumberCount{-1, 6, 2, 1, 0.5, 0}));
  EXPECT_EQ(at(10), (TNumberCount{-1, 10, 1, 0, 0.25, 2}));
  EXPECT_EQ(at(14), (TNumberCount{-1, 14, 0, 0, 0.0, 4}));
  EXPECT_EQ(at(31), (TNumberCount{-1, 31, 1, 1, 0.25, 2}));
  int drawn = 0, bonus = 0;
  // Each of the four draws has five main numbers and one bonus.
  for (const auto& c : counts) drawn += c.Drawn, bonus += c.Bonus;
  EXPECT_EQ(drawn, 4 * 5);
  EXPECT_EQ(bonus, 4);
}

// 第10回 0422, 第11回 0400, 第12回 9421.
TEST(CountNumbersTest, NumbersCountsEachPlaceApart) {
  TTempDir dir;
  // The rows are out of number order, yet 第12回 is still the newest draw that since counts from.
  dir.Write("result/num0001.txt",
            Rows({"NUM4,第12回,x,2003/02/05,9421", "NUM4,第10回,x,2003/02/03,0422", "NUM4,第11回,x,2003/02/04,0400"}));
  const TDrawHistory history = ReadDrawHistory(dir.Path() + "result/");
  const auto counts = CountNumbers(dkNumbers4, history[dkNumbers4]);
  ASSERT_EQ(counts.size(), 40u);
  // Counts are grouped by place, ten digits each, with place 0 the leftmost.
  auto at = [&](int place, int digit) {
    return counts[static_cast<std::size_t>(place) * 10 + static_cast<std::size_t>(digit)];
  };
  const double third = 1.0 / 3, twoThirds = 2.0 / 3;
  // Place 0 holds 0 in 第10回 and 第11回, so it is drawn 2 of 3 times. Its since is 1 because 第12回
  // (9421) follows. In at(3,5), 5 never appears in the last place, so its since is all 3 draws.
  EXPECT_EQ(at(0, 0), (TNumberCount{0, 0, 2, 0, twoThirds, 1}));
  EXPECT_EQ(at(0, 9), (TNumberCount{0, 9, 1, 0, third, 0}));
  EXPECT_EQ(at(1, 4), (TNumberCount{1, 4, 3, 0, 1.0, 0}));
  EXPECT_EQ(at(2, 2), (TNumberCount{2, 2, 2, 0, twoThirds, 0}));
  EXPECT_EQ(at(2, 0), (TNumberCount{2, 0, 1, 0, third, 1}));
  EXPECT_EQ(at(3, 2), (TNumberCount{3, 2, 1, 0, third, 2}));
  EXPECT_EQ(at(3, 1), (TNumberCount{3, 1, 1, 0, third, 0}));
  EXPECT_EQ(at(3, 5), (TNumberCount{3, 5, 0, 0, 0.0, 3}));
  // Each draw puts exactly one digit in every place.
  for (int place = 0; place < 4; ++place) {
    int drawn = 0;
    for (int digit = 0; digit < 10; ++digit) drawn += at(place, digit).Drawn;
    EXPECT_EQ(drawn, 3) << "place " << place;
  }
}

TEST(CountNumbersTest, NoDrawsNoShares) {
  // With no draws, every share stays 0.0 with nothing to divide by, and since is 0.
  const auto counts = CountNumbers(dkLoto6, TKindHistory{});
  ASSERT_EQ(counts.size(), 43u);
  EXPECT_EQ(counts.back(), (TNumberCount{-1, 43, 0, 0, 0.0, 0}));
}

}  // namespace
}  // namespace numloto
