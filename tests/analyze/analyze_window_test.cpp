/*
 * Window-level tests of the analyze step. Each test points the folders at a fresh temporary
 * directory and writes pages into work/. It then switches the main window's PageMain to index 2
 * and clicks BitBtn1. The checks cover the result files, the captured error boxes, the memo log
 * and the status panel text. Expected file contents go through Sj, and pages come from PageText.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "run/folders.h"
#include "shell/main_window.h"
#include "support/cp932_pages.h"
#include "support/temp_dir.h"
#include "support/window_support.h"

namespace numloto {
namespace {

using test::MemoMessages;
using test::PageText;
using test::ReadFile;
using test::Sj;
using test::TTempDir;

// Exact whole-line match, not a substring search.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AnalyzeWindowTest : public ::testing::Test {
 protected:
  // Folders are set in the constructor so every test's work/ and result/ live inside dir_.
  AnalyzeWindowTest() { InitFolders(dir_.Path()); }

  // Index 2 is the page whose button runs the analysis. The button is clicked only after it is
  // selected.
  void Execute() {
    form_.PageMain->setCurrentIndex(2);
    form_.BitBtn1Click();
  }

  TTempDir dir_;
  test::TErrorBoxes boxes_;
  // An alias for the texts of the captured error boxes. It binds after boxes_ is constructed.
  std::vector<std::string>& errors_ = boxes_.texts;
  TForm1 form_;
};

TEST_F(AnalyzeWindowTest, ExecuteWritesEveryRecognisedPage) {
  dir_.Write("work/loto0001.html", PageText({"ミニロト", "第1回", "1999.4.6", "03", "11", "15", "22", "27", "09"}));
  dir_.Write("work/loto60001.html", PageText({"第1回", "2000年10月5日(木)", "02", "08", "10", "13", "27", "30", "39"}));
  dir_.Write("work/num0001.html", PageText({"回別", "第1回", "第2回", "抽せん日", "H6.10.7", "1994/10/14", "-", "-",
                                            "191", "620", "-", "-", "0422", "7895"}));
  dir_.Write("work/numtop01.html", PageText({"ナンバーズ"}));
  // A page in a subfolder of work/ is not analysed. Only three result files appear, and the log
  // covers four pages.
  dir_.Write("work/sub/loto0002.html", PageText({}));
  // Earlier memo text must be gone: the log below begins with 解析開始.
  form_.MemMain->setPlainText(QStringLiteral("an older run"));

  Execute();

  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ReadFile(ResultDir + "loto0001.txt"), Sj("MINI_LOTO,第1回,1999.4.6,1999/04/06,03,11,15,22,27,09\r\n"));
  EXPECT_EQ(ReadFile(ResultDir + "loto60001.txt"),
            Sj("LOTO6,第1回,2000年10月5日(木),2000/10/05,02,08,10,13,27,30,39\r\n"));
  // Each draw of a numbers page yields a NUM3 and a NUM4 row. The date H6.10.7 becomes 1994/10/07,
  // and the second draw's date is kept as written.
  EXPECT_EQ(ReadFile(ResultDir + "num0001.txt"), Sj("NUM3,第1回,H6.10.7,1994/10/07,191\r\n"
                                                    "NUM4,第1回,H6.10.7,1994/10/07,0422\r\n"
                                                    "NUM3,第2回,1994/10/14,1994/10/14,620\r\n"
                                                    "NUM4,第2回,1994/10/14,1994/10/14,7895\r\n"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(ResultDir)) ++files;
  EXPECT_EQ(files, 3u);

  auto log = MemoMessages(form_.MemMain);
  // Every draw is new to an empty result/: said per game, at the end.
  const std::vector<std::string> news = {
      "新しい抽せん: NUMBERS3 2件 (第1回 1994/10/07 ～ 第2回 1994/10/14)",
      "新しい抽せん: NUMBERS4 2件 (第1回 1994/10/07 ～ 第2回 1994/10/14)",
      "新しい抽せん: MINI LOTO 1件 (第1回 1999/04/06)",
      "新しい抽せん: LOTO6 1件 (第1回 2000/10/05)",
  };
  ASSERT_GE(log.size(), 2 + news.size());
  // The last four log lines are the per-game summaries of new draws.
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), news);
  EXPECT_EQ(form_.StatusPanel1->text().toStdString(),
            "解析完了、新しい抽せん: NUMBERS3 2件 (第1回 1994/10/07 ～ 第2回 1994/10/14)、NUMBERS4 2件 (第1回 "
            "1994/10/07 ～ 第2回 "
            "1994/10/14)、MINI LOTO 1件 (第1回 1999/04/06)、LOTO6 1件 (第1回 2000/10/05)");
  // Drops the summaries so the remaining lines can be counted.
  log.resize(log.size() - news.size());
  EXPECT_EQ(log.front(), "解析開始");
  EXPECT_EQ(log.back(), "解析完了");
  // Start and end lines (2), three lines for each of the three recognised pages (9), and two for
  // numtop01 (2), making 13.
  EXPECT_EQ(log.size(), 2 + 3 * 3 + 2u);  // three pages of a kind, one of none
  EXPECT_TRUE(Contains(log, "  対象: " + WorkDir + "num0001.html"));
  EXPECT_TRUE(Contains(log, "  判定結果: num0001.html ... NUMBERS共通 過去のデータ"));
  EXPECT_TRUE(Contains(log, "  保存完了: " + ResultDir + "num0001.txt"));
  EXPECT_TRUE(Contains(log, "  処理せず: numtop01.html"));
}

TEST_F(AnalyzeWindowTest, AnErrorEndsTheRun) {
  // Good pages around one with an impossible date; the bad page's result
  // from an earlier run must survive.
  for (const char* name : {"loto0001.html", "loto0002.html", "loto0003.html", "loto0004.html"})
    dir_.Write(std::string("work/") + name, PageText({"第1回", "2004/11/9", "1", "2", "3", "4", "5", "6"}));
  // 2004/2/30 is not a real date, so converting it raises the error below.
  dir_.Write("work/loto60001.html", PageText({"第1回", "2004/2/30", "1", "2", "3", "4", "5", "6", "7"}));
  // A result file from an earlier run. The failed page must not overwrite it.
  dir_.Write("result/loto60001.txt", "earlier rows\r\n");

  Execute();

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Could not convert variant of type (String) into type (Date)");
  EXPECT_EQ(ReadFile(ResultDir + "loto60001.txt"), "earlier rows\r\n");

  // The log stops at the bad page: nothing after its kind line but the
  // error, no closing line.
  const auto log = MemoMessages(form_.MemMain);
  ASSERT_GE(log.size(), 2u);
  // The failing page gets its kind line, then the error line, with no save line after it.
  EXPECT_EQ(log[log.size() - 2], "  判定結果: loto60001.html ... LOTO6 過去のデータ");
  EXPECT_EQ(log.back(), "エラー: " + errors_[0]);
  EXPECT_FALSE(Contains(log, "解析完了"));
  // Pages the run reached before have their file; those after, none.
  for (const char* name : {"loto0001", "loto0002", "loto0003", "loto0004"}) {
    // Reaching a page in the log is enough to have its file. Those not reached have none, whatever
    // order the run used.
    const bool reached = Contains(log, "  対象: " + WorkDir + name + ".html");
    EXPECT_EQ(std::filesystem::exists(ResultDir + name + ".txt"), reached) << name;
  }
}

}  // namespace
}  // namespace numloto
