// The preparation visitor over real folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "prepare/page_cleaning.h"
#include "run/folder_walk.h"
#include "support/log_messages.h"
#include "support/odd_entries.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;

// A preparation run's state over dat/ and work/ of a temporary folder.
struct TRun {
  // Declaration order is construction order: datDir and workDir are built from dir, and ctx from
  // lines, log and workDir, so dir must stay first and ctx last.
  TTempDir dir;
  std::string datDir = dir.Path() + "dat/";
  // The work folder sits under folders no test creates. The first test finds cleaned files there,
  // and the unreadable-page test expects it to be absent when nothing was saved.
  std::string workDir = dir.Path() + "deep/er/work/";
  TLineList lines;
  TLogLines log;
  TPrepareContext ctx{lines, log, workDir};

  void Walk() {
    // The walk starts at depth 0, and PreparePage decides through descend and its return value.
    // The first test expects dat/sub/inner.html not to be cleaned.
    WalkFolder(datDir, 0, [this](const std::string& path, bool isFile, int depth, bool& descend) {
      return PreparePage(ctx, path, isFile, depth, descend);
    });
  }
  // std::filesystem::directory_iterator throws if workDir does not exist, so callers that may have
  // saved nothing check fs::exists before calling this.
  std::set<std::string> WorkFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(workDir)) names.insert(e.path().filename().string());
    return names;
  }
  std::vector<std::string> Messages() const { return test::LogMessages(log.lines); }
};

TEST(PreparePage, CleansEveryFileDirectlyInTheFolderAndLogsEachStep) {
  TRun run;
  run.dir.Write("dat/page.html", "<html>\n<td>1</td><td>2</td>\n<!-- a -->\n<td>3</td>\n</html>\n");
  run.dir.Write("dat/.hidden", "x");
  run.dir.Write("dat/no extension", "<b>y</b>");
  run.dir.Write("dat/sub/inner.html", "never cleaned");
  run.Walk();

  EXPECT_EQ(run.WorkFiles(), (std::set<std::string>{"page.html", ".hidden", "no extension"}));
  // Each tag becomes a space, so "<td>1</td><td>2</td>" gives "1  2" with the two inner spaces
  // kept. The comment line becomes blank and is dropped, and the outer spaces are trimmed. LF
  // breaks come out as CRLF.
  EXPECT_EQ(ReadFile(run.workDir + "page.html"), "1  2\r\n3\r\n");
  EXPECT_EQ(ReadFile(run.workDir + ".hidden"), "x\r\n");
  EXPECT_EQ(ReadFile(run.workDir + "no extension"), "y\r\n");

  // Four lines per page, in the order the walk met the pages.
  const auto messages = run.Messages();
  // Three pages times four log lines each gives 12.
  ASSERT_EQ(messages.size(), 12u);
  std::set<std::string> saved;
  // The walk order of the three pages is not fixed, so each page's name is read from its target
  // line and the set is checked at the end.
  for (std::size_t i = 0; i < messages.size(); i += 4) {
    const std::string name = messages[i].substr(messages[i].rfind('/') + 1);
    EXPECT_EQ(messages[i], "  対象: " + run.datDir + name);
    EXPECT_EQ(messages[i + 1], "  HTMLタグ除去");
    EXPECT_EQ(messages[i + 2], "  空白・空行除去");
    EXPECT_EQ(messages[i + 3], "  保存完了: " + run.workDir + name);
    saved.insert(name);
  }
  EXPECT_EQ(saved, run.WorkFiles());
}

TEST(PreparePage, LeavesTheCleanedLinesInTheList) {
  TRun run;
  run.dir.Write("dat/p", "<td>a</td>\n<td>b</td>");
  run.Walk();
  // After the walk, lines holds only what the single page left: its cells without markup, one per
  // line.
  EXPECT_EQ(run.lines.Lines(), (std::vector<std::string>{"a", "b"}));
}

TEST(PreparePage, MarkupOnlyPageGivesAZeroByteFile) {
  TRun run;
  run.dir.Write("dat/empty.html", "<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
  run.Walk();
  EXPECT_TRUE(fs::exists(run.workDir + "empty.html"));
  // When no line remains, not even a trailing CRLF is written.
  EXPECT_EQ(fs::file_size(run.workDir + "empty.html"), 0u);
  EXPECT_TRUE(run.lines.Empty());
}

TEST(PreparePage, UnreadablePageStopsTheRunAndEarlierFilesStay) {
  TRun run;
  for (const char* name : {"a.html", "b.html", "c.html", "d.html"})
    run.dir.Write(std::string("dat/") + name, "<p>ok</p>");
  // A link to nothing: listed like a file, cannot be opened.
  fs::create_symlink(run.dir.Path() + "gone", run.datDir + "broken.html");
  try {
    run.Walk();
    FAIL() << "the run went on";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + run.datDir + "broken.html は開けません");
  }
  // Every page cleaned before the failure is there, whole; nothing else is.
  std::set<std::string> saved;
  // Which good pages were saved before broken.html depends on walk order, so the set is rebuilt
  // from the save lines in the log.
  for (const auto& m : run.Messages())
    if (m.starts_with("  保存完了: ")) saved.insert(m.substr(m.rfind('/') + 1));
  // The target line is logged before the read fails, so it is the last message.
  EXPECT_EQ(run.Messages().back(), "  対象: " + run.datDir + "broken.html");
  // If broken.html came first, nothing was saved and the work folder was never created.
  if (saved.empty()) {
    EXPECT_FALSE(fs::exists(run.workDir));
  } else {
    EXPECT_EQ(run.WorkFiles(), saved);
    for (const auto& name : saved) EXPECT_EQ(ReadFile(run.workDir + name), "ok\r\n");
  }
}

// What is no file is refused at once with the load error (a FIFO would
// otherwise wait for a writer forever); a link to a folder is a sub-folder.
TEST(PreparePage, RefusesAtOnceWhatIsNoFileAndSkipsLinksToFolders) {
  using test::TOddKind;
  for (TOddKind kind :
       {TOddKind::Fifo, TOddKind::Socket, TOddKind::Device, TOddKind::DanglingLink, TOddKind::FolderLink}) {
    SCOPED_TRACE(test::OddKindName(kind));
    TRun run;
    run.dir.Write("dat/page.html", "<p>ok</p>");
    const std::string odd = run.datDir + "odd";
    test::MakeOddEntry(odd, kind);
    test::TFifoRelease release(odd);
    std::string error, detail;
    try {
      run.Walk();
    } catch (const EFOpenError& e) {
      error = e.what();
      detail = e.Detail();
    }
    EXPECT_FALSE(release.Stop()) << "the load waited on the FIFO";
    // The program refuses a FIFO or a device itself: no system reason.
    if (kind == TOddKind::Fifo || kind == TOddKind::Device) {
      EXPECT_EQ(detail, "");
    }
    if (kind == TOddKind::DanglingLink) {
      EXPECT_EQ(detail, SystemErrorText(ENOENT));
    }
    if (kind == TOddKind::FolderLink) {
      // A link to a folder raises no error, is not descended into and is never logged.
      EXPECT_EQ(error, "");
      EXPECT_EQ(run.WorkFiles(), std::set<std::string>{"page.html"});
      for (const auto& m : run.Messages()) EXPECT_EQ(m.find("odd"), std::string::npos) << m;
    } else {
      EXPECT_EQ(error, "ファイル " + odd + " は開けません");
      EXPECT_EQ(run.Messages().back(), "  対象: " + odd);
      EXPECT_FALSE(fs::exists(run.workDir + "odd"));
    }
  }
}

TEST(PreparePage, CleanedFileThatCannotBeCreatedStopsTheRun) {
  TRun run;
  run.dir.Write("dat/page.html", "<p>new</p>");
  run.dir.Write("deep/er/work/other.html", "old\r\n");
  // A folder in the way of the cleaned file.
  fs::create_directories(run.workDir + "page.html");
  try {
    run.Walk();
    FAIL() << "the save did not fail";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + run.workDir + "page.html を作成できません");
  }
  // Nothing half-written beside the files already there.
  EXPECT_EQ(run.WorkFiles(), (std::set<std::string>{"page.html", "other.html"}));
  EXPECT_EQ(ReadFile(run.workDir + "other.html"), "old\r\n");
  // The log ends at the white-space step, with no save line for the failed page.
  EXPECT_NE(run.Messages().back().find("空白・空行除去"), std::string::npos);
}

TEST(PreparePages, AFailedSaveEndsTheRunWithEveryFileLoggedBeforeInPlace) {
  TRun run;
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html"})
    run.dir.Write(std::string("dat/") + name, std::string("<p>") + name + "</p>");
  // The folder stands in the way of the page the walk meets last.
  std::string last;
  // This first walk only records the name of the last entry met. The test relies on the second
  // walk meeting the pages in the same order, so the blocked page is reached after the other four
  // are saved.
  WalkFolder(run.datDir, 0, [&last](const std::string& path, bool, int, bool&) {
    last = path.substr(path.rfind('/') + 1);
    return false;
  });
  fs::create_directories(run.workDir + last);
  try {
    PreparePages(run.ctx, run.datDir);
    FAIL() << "the save did not fail";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + run.workDir + last + " を作成できません");
  }
  const auto messages = run.Messages();
  // PreparePages logs its start line before walking.
  EXPECT_EQ(messages.front(), "解析前準備開始");
  EXPECT_EQ(messages.back(), "  空白・空行除去");
  std::set<std::string> saved;
  for (const auto& m : messages)
    if (m.starts_with("  保存完了: ")) saved.insert(m.substr(m.rfind('/') + 1));
  EXPECT_EQ(saved.size(), 4u);
  for (const auto& name : saved) EXPECT_EQ(ReadFile(run.workDir + name), name + "\r\n");
  // The work folder should hold the four saved pages plus the blocking folder, and nothing more.
  saved.insert(last);
  EXPECT_EQ(run.WorkFiles(), saved);
}

TEST(PreparePage, SavingOverAnEarlierCleanedFileReplacesIt) {
  TRun run;
  run.dir.Write("deep/er/work/page.html", "an older, longer cleaned page\r\n");
  run.dir.Write("dat/page.html", "<p>new</p>");
  run.Walk();
  // The old file is longer than the new one, so any leftover bytes would show after "new\r\n".
  EXPECT_EQ(ReadFile(run.workDir + "page.html"), "new\r\n");
}

}  // namespace
}  // namespace numloto
