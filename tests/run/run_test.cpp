#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "run/activity_log.h"
#include "run/folder_walk.h"
#include "run/progress.h"
#include "support/log_messages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace numloto {
namespace {

using test::TTempDir;

struct Visit {
  std::string name;
  bool isFile;
  int depth;
  auto operator<=>(const Visit&) const = default;  // NOLINT(modernize-use-nullptr): a false report in its expansion
};

std::set<Visit> Walk(const std::string& folder, bool descend) {
  std::set<Visit> seen;
  WalkFolder(folder, 0, [&](const std::string& path, bool isFile, int depth, bool& d) {
    seen.insert({path.substr(folder.size()), isFile, depth});
    if (!isFile) d = descend;
    return false;
  });
  return seen;
}

TEST(FolderWalk, VisitsEveryEntryAndDescendsOnRequest) {
  TTempDir dir;
  dir.Write("a.html", "");
  dir.Write(".hidden", "");
  dir.Write("sub/x.html", "");
  dir.Write("sub/deeper/y", "");
  std::filesystem::create_symlink("a.html", dir.Path() + "link");
  // A link to a folder is a sub-folder; a link to nothing is a file.
  std::filesystem::create_directory_symlink("sub/deeper", dir.Path() + "folder link");
  std::filesystem::create_symlink("nothing", dir.Path() + "dangling");

  EXPECT_EQ(Walk(dir.Path(), false), (std::set<Visit>{{"a.html", true, 0},
                                                      {".hidden", true, 0},
                                                      {"link", true, 0},
                                                      {"dangling", true, 0},
                                                      {"folder link", false, 0},
                                                      {"sub", false, 0}}));
  EXPECT_EQ(Walk(dir.Path(), true), (std::set<Visit>{{"a.html", true, 0},
                                                     {".hidden", true, 0},
                                                     {"link", true, 0},
                                                     {"dangling", true, 0},
                                                     {"folder link", false, 0},
                                                     {"folder link/y", true, 1},
                                                     {"sub", false, 0},
                                                     {"sub/x.html", true, 1},
                                                     {"sub/deeper", false, 1},
                                                     {"sub/deeper/y", true, 2}}));
  // The folder given without its trailing delimiter gets one.
  std::string noSlash = dir.Path();
  noSlash.pop_back();
  EXPECT_EQ(Walk(noSlash, false).size(), 6u);
  EXPECT_TRUE(Walk(dir.Path() + "missing/", true).empty());
}

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(FolderWalk, StopEndsOnlyTheCurrentFolderAndErrorsPassThrough) {
  TTempDir dir;
  for (const char* name : {"a", "b", "c", "d"}) dir.Write(name, "");
  int calls = 0;
  WalkFolder(dir.Path(), 0, [&](const std::string&, bool, int, bool&) { return ++calls == 2; });
  EXPECT_EQ(calls, 2);

  // A stop inside a sub-folder leaves the parent's walk going.
  TTempDir tree;
  tree.Write("sub/1", "");
  tree.Write("sub/2", "");
  tree.Write("top", "");
  std::set<std::string> seen;
  WalkFolder(tree.Path(), 0, [&](const std::string& path, bool isFile, int depth, bool&) {
    seen.insert(path.substr(tree.Path().size()));
    return isFile && depth == 1;
  });
  EXPECT_EQ(seen.size(), 3u);  // sub, one of its files, top
  EXPECT_TRUE(seen.count("top"));

  const int before = OpenDescriptors();
  EXPECT_THROW(WalkFolder(tree.Path(), 0,
                          [](const std::string&, bool isFile, int, bool&) -> bool {
                            if (isFile) throw std::runtime_error("visitor failed");
                            return false;
                          }),
               std::runtime_error);
  EXPECT_EQ(OpenDescriptors(), before);  // every enumeration closed
}

TEST(PageRun, SaysSoWhenItsFolderHoldsNoFile) {
  TTempDir tmp;
  tmp.Write("pages/page.html", "");
  tmp.Write("subs/sub/page.html", "");
  std::filesystem::create_directories(tmp.Path() + "empty");
  const struct {
    std::string folder;
    bool noFile;
  } cases[] = {{tmp.Path() + "missing/", true},
               {tmp.Path() + "empty/", true},
               {tmp.Path() + "subs/", true},  // sub-folders are not the run's files
               {tmp.Path() + "pages/", false}};
  for (const auto& c : cases) {
    TLogLines log;
    log.Append("earlier run");
    int visits = 0;
    RunPages(c.folder, log, "first", "last", [&](const std::string&, bool, int, bool& descend) {
      ++visits;
      descend = false;
      return false;
    });
    std::vector<std::string> expected{"first", "last"};
    if (c.noFile) expected.insert(expected.begin() + 1, "  対象のファイルがありません: " + c.folder);
    EXPECT_EQ(test::LogMessages(log.lines), expected) << c.folder;
    EXPECT_EQ(visits, c.folder.ends_with("missing/") || c.folder.ends_with("empty/") ? 0 : 1) << c.folder;
  }
}

TEST(ActivityLog, LineFormatKeepsTheMessage) {
  test::TScopedEnv utc("TZ", "UTC");
  std::tm tm{};
  tm.tm_year = 2004 - 1900;
  tm.tm_mon = 10;
  tm.tm_mday = 13;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 3;
  const std::time_t when = timegm(&tm);
  EXPECT_EQ(LogLine("解析開始", when), "2004/11/13 09:05:03 >解析開始");
  EXPECT_EQ(LogLine("  対象: /x/dat/a.html", when), "2004/11/13 09:05:03 >  対象: /x/dat/a.html");

  TLogLines lines;
  AddLog("one", lines);
  AddLog("two", lines);
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[1].substr(19), " >two");
}

TEST(Progress, StatusTextByKind) {
  EXPECT_EQ(ProgressStatusText(0, 0, pkStart), "サイズ不明");
  EXPECT_EQ(ProgressStatusText(5000, 0, pkStart), "0バイト/5000バイト");
  EXPECT_EQ(ProgressStatusText(0, 1024, pkRead), "1024バイト/サイズ不明");
  EXPECT_EQ(ProgressStatusText(5000, 1024, pkRead), "1024バイト/5000バイト");
  EXPECT_EQ(ProgressStatusText(5000, 5000, pkDone), "");
  EXPECT_EQ(ProgressStatusText(0, 7, pkDone), "");
}

TEST(Gauge, ClampsAndRepaintsOnlyWhenThePictureChanges) {
  TGaugeState g;
  int repaints = 0;
  g.OnRepaint = [&] { ++repaints; };
  EXPECT_EQ(g.MaxValue(), 100);
  EXPECT_EQ(g.Progress(), 0);
  EXPECT_EQ(g.PercentDone(), 0);

  g.SetProgress(50);
  EXPECT_EQ(g.PercentDone(), 50);
  EXPECT_EQ(repaints, 1);
  g.SetMaxValue(40);  // below the position: the position follows
  EXPECT_EQ(g.Progress(), 40);
  EXPECT_EQ(g.PercentDone(), 100);
  EXPECT_EQ(repaints, 2);
  g.SetProgress(-5);
  EXPECT_EQ(g.Progress(), 0);
  g.SetProgress(1000);
  EXPECT_EQ(g.Progress(), 40);

  g.SetMaxValue(1000);
  g.SetProgress(1);
  const int before = repaints;
  g.SetProgress(2);  // still 0 %
  g.SetMaxValue(1000);
  EXPECT_EQ(repaints, before);
  g.SetProgress(10);
  EXPECT_EQ(repaints, before + 1);

  g.SetMaxValue(INT_MAX);
  g.SetProgress(INT_MAX);
  EXPECT_EQ(g.PercentDone(), 100);  // no overflow on the way
  g.SetMaxValue(0);
  EXPECT_EQ(g.Progress(), 0);
  EXPECT_EQ(g.PercentDone(), 0);

  try {
    g.SetMaxValue(-1);
    FAIL();
  } catch (const ERangeError& e) {
    EXPECT_EQ(std::string(e.what()), "1 から 2147483647 の間の値でなければなりません");
  }
  EXPECT_EQ(g.MaxValue(), 0);
}

}  // namespace
}  // namespace numloto
