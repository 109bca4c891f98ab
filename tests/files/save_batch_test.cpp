// Saves on real folders: batches, names at the file system's limit, a save
// killed half way, and two saves of one folder at once.
#include "files/save_batch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analyze/page_kinds.h"
#include "files/file_io.h"
#include "prepare/page_cleaning.h"
#include "support/temp_dir.h"
#include "text/cp932.h"
#include "text/errors.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;
using Names = std::set<std::string>;

Names Entries(const std::string& folder) {
  Names names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(SaveBatch, FilesGoInPlaceAtTheCommitAndTheLaterSaveOfATargetWins) {
  TTempDir dir;
  const std::string a = dir.Write("a.txt", "old a");
  const std::string b = dir.Path() + "b.txt";
  {
    TSaveBatch batch;
    SaveFileBytes(a, "first a");
    SaveFileBytes(b, "b");
    {
      TSaveBatch inner;  // joins the outer batch
      SaveFileBytes(dir.Path() + "./a.txt", "second a");
      inner.Commit();
    }
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_FALSE(fs::exists(b));
    batch.Commit();
    EXPECT_EQ(ReadFile(a), "second a");
    EXPECT_EQ(ReadFile(b), "b");
    // A save after the commit starts a round of its own.
    SaveFileBytes(b, "b again");
    EXPECT_EQ(ReadFile(b), "b");
  }
  EXPECT_EQ(ReadFile(b), "b again");
  EXPECT_EQ(Entries(dir.Path()), (Names{"a.txt", "b.txt"}));
}

TEST(SaveBatch, ATargetThatCannotBeReplacedIsReportedAndTheOthersGoInPlace) {
  TTempDir dir;
  const std::string x = dir.Path() + "x.txt", y = dir.Path() + "y.txt", z = dir.Path() + "z.txt";
  {
    TSaveBatch batch;
    for (const auto& path : {x, y, z}) SaveFileBytes(path, "new");
    fs::create_directory(y);  // in the way since the save
    try {
      batch.Commit();
      FAIL() << "the commit did not fail";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + y + " を作成できません");
    }
  }
  EXPECT_EQ(ReadFile(x), "new");
  EXPECT_EQ(ReadFile(z), "new");
  EXPECT_TRUE(fs::is_directory(y));
  EXPECT_EQ(Entries(dir.Path()), (Names{"x.txt", "y.txt", "z.txt"}));

  // Unwinding from a run's error, the batch commits what it holds; its own
  // failure does not replace that error.
  const std::string v = dir.Path() + "v.txt", w = dir.Path() + "w.txt";
  try {
    TSaveBatch batch;
    SaveFileBytes(v, "new");
    SaveFileBytes(w, "saved before the error");
    fs::create_directory(v);
    throw EVariantError("the run's own error");
  } catch (const EVariantError& e) {
    EXPECT_EQ(std::string(e.what()), "the run's own error");
  }
  EXPECT_EQ(ReadFile(w), "saved before the error");
  EXPECT_TRUE(fs::is_directory(v));
  EXPECT_EQ(Entries(dir.Path()), (Names{"v.txt", "w.txt", "x.txt", "y.txt", "z.txt"}));
}

TEST(Saves, AnyNameTheFileSystemTakesCanBeSaved) {
  TTempDir dir;
  std::string kana;
  for (int i = 0; i < 85; ++i) kana += "あ";  // 255 bytes of UTF-8
  const std::string names[] = {std::string(251, 'n') + ".htm", kana};
  for (const auto& name : names) {
    ASSERT_EQ(name.size(), 255u);
    const std::string path = dir.Write(name, "old");
    SaveFileBytes(path, "alone");
    EXPECT_EQ(ReadFile(path), "alone");
    {
      TSaveBatch batch;
      SaveFileBytes(path, "in a batch");
    }
    EXPECT_EQ(ReadFile(path), "in a batch");
  }
  // One byte more is refused by the file system, and nothing stays behind.
  const std::string tooLong = dir.Path() + std::string(256, 'n');
  try {
    SaveFileBytes(tooLong, "x");
    FAIL() << "a 256-byte name was saved";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + tooLong + " を作成できません");
  }
  {
    TSaveBatch batch;  // refused at the save, before a run could log it as saved
    EXPECT_THROW(SaveFileBytes(tooLong, "x"), EFCreateError);
  }
  EXPECT_EQ(Entries(dir.Path()), (Names{names[0], names[1]}));
}

// A child process saves `whole` in full, then starts on a 4 MiB `cut` and
// is killed with SIGKILL after its first MiB is written, inside a batch as
// a run saves. Returns true when the child died that way.
bool KillWhileSaving(const std::string& whole, const std::string& cut) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      TSaveBatch batch;
      SaveFileBytes(whole, "saved whole, never committed");
      // Writing past the limit raises SIGXFSZ right after the first MiB.
      std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
      const rlimit limit{1 << 20, 1 << 20};
      setrlimit(RLIMIT_FSIZE, &limit);
      SaveFileBytes(cut, std::string(4 << 20, 'x'));
    } catch (...) {
    }
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(Saves, KilledHalfWayLeaveTheOldFilesAndNothingARunVisits) {
  TTempDir dir;
  const std::string dat = dir.Path() + "dat/", work = dir.Path() + "work/", result = dir.Path() + "result/";
  std::string page = "<td>第1回</td>\r\n<td>2004/11/9</td>\r\n";
  for (int n = 1; n <= 7; ++n) page += "<td>" + std::to_string(n) + "</td>\r\n";
  page = Utf8ToCp932(page);
  dir.Write("dat/loto60001.html", page);
  dir.Write("work/loto60001.html", "old cleaned page\r\n");
  ASSERT_TRUE(KillWhileSaving(dat + "loto60002.html", dat + "loto60001.html"));
  ASSERT_TRUE(KillWhileSaving(work + "loto60002.html", work + "loto60001.html"));

  // The old files are whole; what the kills left is in ".partial" only: the
  // whole file and the cut one, under names no page pattern matches.
  EXPECT_EQ(ReadFile(dat + "loto60001.html"), page);
  EXPECT_EQ(ReadFile(work + "loto60001.html"), "old cleaned page\r\n");
  TRegExp pattern;
  pattern.SetIgnoreCase(true);
  for (const auto& folder : {dat, work}) {
    EXPECT_EQ(Entries(folder), (Names{".partial", "loto60001.html"}));
    std::multiset<std::uintmax_t> sizes;
    for (const auto& left : Entries(folder + ".partial/")) {
      sizes.insert(fs::file_size(folder + ".partial/" + left));
      for (const auto& kind : PageKinds) {
        pattern.SetPattern(std::string(kind.Pattern));
        EXPECT_FALSE(pattern.TestUtf8(left)) << left << " matches " << kind.Pattern;
      }
    }
    EXPECT_EQ(sizes, (std::multiset<std::uintmax_t>{28, 1 << 20}));
  }

  // Preparation and analysis see the real page only.
  TLineList lines, rows;
  TRegExp regExp;
  TLogLines prepareLog, analyzeLog;
  TPrepareContext prepare{lines, prepareLog, work};
  PreparePages(prepare, dat);
  TAnalyzeContext analyze{lines, rows, regExp, analyzeLog, result};
  AnalyzePages(analyze, work);
  auto visited = [](const TLogLines& log) {
    std::vector<std::string> paths;
    for (const auto& line : log.lines)
      if (auto at = line.find(">  対象: "); at != std::string::npos) paths.push_back(line.substr(at + 11));
    return paths;
  };
  EXPECT_EQ(visited(prepareLog), std::vector<std::string>{dat + "loto60001.html"});
  EXPECT_EQ(visited(analyzeLog), std::vector<std::string>{work + "loto60001.html"});
  EXPECT_EQ(Entries(result), Names{"loto60001.txt"});
  EXPECT_EQ(ReadFile(result + "loto60001.txt"), Utf8ToCp932("LOTO6,第1回,2004/11/9,2004/11/09,1,2,3,4,5,6,7\r\n"));

  // The preparation saved into work/ and took its leftovers along; dat/
  // loses its own at the next save into it.
  EXPECT_EQ(Entries(work), Names{"loto60001.html"});
  EXPECT_EQ(ReadFile(work + "loto60001.html"),
            Utf8ToCp932("第1回\r\n2004/11/9\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"));
  SaveFileBytes(dat + "lototop01.html", "index");
  EXPECT_EQ(Entries(dat), (Names{"loto60001.html", "lototop01.html"}));
}

TEST(Saves, ASaveNeverTakesAFileAnotherBatchStillHolds) {
  TTempDir dir;
  const std::string x = dir.Path() + "x.txt", y = dir.Path() + "y.txt";
  std::promise<void> saved, othersDone;
  std::thread batchThread([&] {
    TSaveBatch batch;
    SaveFileBytes(x, "x from the batch");
    saved.set_value();
    othersDone.get_future().wait();
  });
  saved.get_future().wait();
  // Saves of this thread, one of the same target, while the batch holds its file.
  SaveFileBytes(y, "y");
  SaveFileBytes(x, "x alone");
  EXPECT_EQ(ReadFile(x), "x alone");
  othersDone.set_value();
  batchThread.join();
  EXPECT_EQ(ReadFile(x), "x from the batch");
  EXPECT_EQ(ReadFile(y), "y");
  EXPECT_EQ(Entries(dir.Path()), (Names{"x.txt", "y.txt"}));
}

}  // namespace
}  // namespace numloto
