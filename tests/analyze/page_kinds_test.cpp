/*
 * Tests AnalyzePage, which picks a page's kind from its file name, parses the page into rows and
 * saves them to a `.txt` file under the context's result folder, logging each step. The fixture
 * builds one TAnalyzeContext over its own line lists, regex, log and a result folder inside a
 * temporary directory, and every call shares it. Because that folder's parents are absent at the
 * start, the first successful save also shows that they get created. The tests cover the name
 * table, CP932 output that replaces an old file, recent pages per game, folders being passed over,
 * odd entries met during a WalkFolder run, and load and save failures raised as exceptions.
 */
#include "analyze/page_kinds.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run/folder_walk.h"
#include "support/cp932_pages.h"
#include "support/odd_entries.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace numloto {
namespace {

using test::LogMessages;
using test::PageText;
using test::ReadFile;
using test::TTempDir;

class PageKindsTest : public ::testing::Test {
 protected:
  // Passes isFile true at depth 0; the descend flag this returns is never looked at here.
  bool Analyze(const std::string& path) {
    bool descend = true;
    return AnalyzePage(ctx_, path, true, 0, descend);
  }

  TTempDir dir_;
  TLineList lines_;
  TLineList rows_;
  TRegExp regExp_;
  TLogLines log_;
  // The result folder's parents do not exist yet.
  TAnalyzeContext ctx_{lines_, rows_, regExp_, log_, dir_.Path() + "out/result/"};
};

// One row of the name table: the file written under work/, the kind text expected in the log, and
// the expected result file name. A null kind means the page is logged as not processed and no file
// is made.
struct TKindCase {
  const char* name;
  const char* kind;    // nullptr: no kind
  const char* result;  // result file name
};

TEST_F(PageKindsTest, ClassifiesByFileNameAndNamesTheResultFile) {
  // Matching ignores case and treats "." as any character. The result name drops only the last
  // extension and adds ".txt", so "old_loto0001.html.bak" gives "old_loto0001.html.txt". Four
  // digits after "loto" give MINI LOTO, while "loto001" with three digits matches no kind.
  const TKindCase cases[] = {
      {"loto60001.html", "LOTO6 過去のデータ", "loto60001.txt"},
      {"loto6000.html", "MINI LOTO 過去のデータ", "loto6000.txt"},
      {"loto0001.html", "MINI LOTO 過去のデータ", "loto0001.txt"},
      {"LOTO0001.HTML", "MINI LOTO 過去のデータ", "LOTO0001.txt"},
      {"old_loto0001.html.bak", "MINI LOTO 過去のデータ", "old_loto0001.html.txt"},
      {"loto0002_html", "MINI LOTO 過去のデータ", "loto0002_html.txt"},  // "." is any character
      {"loto-h0001.html", "MINI LOTO 最近のデータ", "loto-h0001.txt"},
      {"lt6-h0001.html", "LOTO6 最近のデータ", "lt6-h0001.txt"},
      {"num0001.html", "NUMBERS共通 過去のデータ", "num0001.txt"},
      {"num3-h0123.html", "NUMBERS3 最近のデータ", "num3-h0123.txt"},
      {"Num4-H0001.Html", "NUMBERS4 最近のデータ", "Num4-H0001.txt"},
      {"numtop01.html", nullptr, ""},
      {"lototop01.html", nullptr, ""},
      {"loto001.html", nullptr, ""},
      {"README", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    // Every page gets the same text, so its kind can only come from the name; that text holds no
    // draw, so each result file is empty.
    const std::string path = dir_.Write(std::string("work/") + c.name, PageText({"ミニロト", "ご案内"}));
    // AnalyzePage returns false for each file, whether its kind is known or not.
    EXPECT_FALSE(Analyze(path));
    const auto messages = LogMessages(log_.lines);
    if (c.kind) {
      const std::string out = ctx_.ResultDir + c.result;
      EXPECT_EQ(messages,
                (std::vector<std::string>{"  対象: " + path, "  判定結果: " + std::string(c.name) + " ... " + c.kind,
                                          "  保存完了: " + out}));
      // A result file is written even when the page yields no rows.
      ASSERT_TRUE(std::filesystem::is_regular_file(out));
      EXPECT_EQ(std::filesystem::file_size(out), 0u);
    } else {
      EXPECT_EQ(messages, (std::vector<std::string>{"  対象: " + path, std::string("  処理せず: ") + c.name}));
    }
    // Set for every page, known or not, and left set.
    EXPECT_TRUE(regExp_.IgnoreCase());
  }
  // Only the named result files, nothing for the pages of no kind.
  std::size_t files = 0;
  // Eleven cases carry a kind, and each has its own result name, so there is one file per case.
  for (const auto& e : std::filesystem::directory_iterator(ctx_.ResultDir)) files += e.is_regular_file();
  EXPECT_EQ(files, 11u);
}

TEST_F(PageKindsTest, RowsSavedAsCp932LinesReplacingAnOldFile) {
  // Both the old file's contents and the row left in rows_ must be gone afterwards: the save
  // replaces the file, and only this page's row appears.
  dir_.Write("out/result/loto0001.txt", "old rows\r\nmore\r\n");
  rows_.Add("left over from the previous page");
  const std::string path =
      dir_.Write("work/loto0001.html", PageText({"第1回", "2004.11.9", "01", "02", "03", "04", "05", "06"}));
  Analyze(path);
  // The row holds the kind tag, the heading, the date as written, the date as yyyy/mm/dd, then the
  // six numbers, ending in CRLF; Sj gives the CP932 bytes.
  EXPECT_EQ(ReadFile(ctx_.ResultDir + "loto0001.txt"),
            test::Sj("MINI_LOTO,第1回,2004.11.9,2004/11/09,01,02,03,04,05,06\r\n"));
}

// Each recent-data kind reads its own game's draws: a NUMBERS page gives
// the number of its game, a LOTO page none of a NUMBERS table.
TEST_F(PageKindsTest, RecentPagesGiveTheRowsOfTheirGame) {
  // Two NUMBERS tables and a MINI LOTO table share one page; each kind keeps only the table its
  // game reads, so LOTO6 saves an empty file.
  const auto page = PageText({"回別", "第1回", "抽せん日", "2004/11/13", "当せん番号",   "123",
                              "回別", "第2回", "抽せん日", "2004/11/14", "当せん番号",   "4567",
                              "回別", "第3回", "抽せん日", "2004/11/15", "本数字",       "1",
                              "2",    "3",     "4",        "5",          "ボーナス数字", "6"});
  const std::pair<const char*, const char*> cases[] = {
      {"num3-h0001.html", "NUM3,第1回,2004/11/13,2004/11/13,123\r\n"},
      {"num4-h0001.html", "NUM4,第2回,2004/11/14,2004/11/14,4567\r\n"},
      {"loto-h0001.html", "MINI_LOTO,第3回,2004/11/15,2004/11/15,1,2,3,4,5,6\r\n"},
      {"lt6-h0001.html", ""},
  };
  for (const auto& [name, rows] : cases) {
    Analyze(dir_.Write(std::string("work/") + name, page));
    EXPECT_EQ(ReadFile(ctx_.ResultDir + ResultFileName(name)), test::Sj(rows)) << name;
  }
}

TEST_F(PageKindsTest, SubFoldersAreNotEntered) {
  bool descend = true;
  // With isFile false the entry is a folder: AnalyzePage returns false, clears descend and logs
  // nothing.
  EXPECT_FALSE(AnalyzePage(ctx_, dir_.Path() + "work/sub", false, 0, descend));
  EXPECT_FALSE(descend);
  EXPECT_TRUE(log_.lines.empty());
}

// The analysis walk over work/: what is no file is refused at once with the
// load error, a link to a folder is a sub-folder and is passed over.
TEST_F(PageKindsTest, RefusesAtOnceWhatIsNoFileAndSkipsLinksToFolders) {
  using test::TOddKind;
  const std::string page = PageText({"第1回", "2004.11.9", "01", "02", "03", "04", "05", "06"});
  int round = 0;
  for (TOddKind kind :
       {TOddKind::Fifo, TOddKind::Socket, TOddKind::Device, TOddKind::DanglingLink, TOddKind::FolderLink}) {
    SCOPED_TRACE(test::OddKindName(kind));
    log_.Clear();
    // Each round uses a fresh work folder, but all rounds share the result folder, so loto0001.txt
    // is rewritten in every round.
    const std::string workDir = dir_.Path() + "work" + std::to_string(++round) + "/";
    dir_.Write("work" + std::to_string(round) + "/loto0001.html", page);
    const std::string odd = workDir + "loto0002.html";
    test::MakeOddEntry(odd, kind);
    // Stop() returning true would mean the load blocked on the FIFO and had to be released.
    test::TFifoRelease release(odd);
    std::string error;
    try {
      // WalkFolder calls back for each entry; the descend flag AnalyzePage sets decides whether a
      // folder entry is entered.
      WalkFolder(workDir, 0, [this](const std::string& path, bool isFile, int depth, bool& descend) {
        return AnalyzePage(ctx_, path, isFile, depth, descend);
      });
    } catch (const EFOpenError& e) {
      error = e.what();
    }
    EXPECT_FALSE(release.Stop()) << "the load waited on the FIFO";
    const auto messages = LogMessages(log_.lines);
    if (kind == TOddKind::FolderLink) {
      EXPECT_EQ(error, "");
      // Three messages, all from loto0001.html; the folder link adds none.
      EXPECT_EQ(messages.size(), 3u);  // the real page alone
    } else {
      EXPECT_EQ(error, "ファイル " + odd + " は開けません");
      ASSERT_FALSE(messages.empty());
      // The odd entry's target line is logged before its load fails, so it is the last message.
      EXPECT_EQ(messages.back(), "  対象: " + odd);
    }
    EXPECT_FALSE(std::filesystem::exists(ctx_.ResultDir + "loto0002.txt"));
  }
}

TEST_F(PageKindsTest, LoadAndSaveFailures) {
  const std::string missing = dir_.Path() + "work/loto0009.html";
  try {
    Analyze(missing);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + missing + " は開けません");
  }

  // A file where the result folder should be: the save reports the file.
  dir_.Write("blocked", "");
  // A regular file sits where the result folder would be, so creating loto0001.txt fails even for
  // an empty page.
  ctx_.ResultDir = dir_.Path() + "blocked/";
  try {
    Analyze(dir_.Write("work/loto0001.html", ""));
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + ctx_.ResultDir + "loto0001.txt を作成できません");
  }
}

}  // namespace
}  // namespace numloto
