// Saves on real folders: batches, bytes already there, names at the file
// system's limit, a save killed at each step, and two saves of one folder at
// once.
#include "files/save_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analyze/page_kinds.h"
#include "files/file_io.h"
#include "files/paths.h"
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

// The inode and modification time of what the name leads to (not following a link).
std::pair<ino_t, std::int64_t> Stamp(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// Dates the file back, so that any write to it would show in its time.
void Age(const std::string& path) {
  const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(Saves, BytesAlreadyThereLeaveTheFileAloneOthersReplaceIt) {
  struct TCase {
    const char* name;
    std::optional<std::string> old;  // none: no file yet
    std::string bytes;
    bool kept;
  };
  std::string page(200'000, 'p'), lastDiffers = page;  // longer than one read
  lastDiffers.back() = 'q';
  const TCase cases[] = {
      {"the same bytes", "rows\r\n", "rows\r\n", true},
      {"a long page, the same bytes", page, page, true},
      {"a long page, its last byte differs", page, lastDiffers, false},
      {"an empty file and no bytes", "", "", true},
      {"one byte differs", "rows\r\n", "rowz\r\n", false},
      {"a byte more", "rows\r\n", "rows\r\n\r", false},
      {"a byte less", "rows\r\n", "rows\r", false},
      {"no file yet", std::nullopt, "rows\r\n", false},
  };
  for (const bool inBatch : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inBatch ? ", in a batch" : ", alone"));
      TTempDir dir;
      const std::string path = dir.Path() + "r.txt";
      std::pair<ino_t, std::int64_t> before{};
      if (c.old) {
        dir.Write("r.txt", *c.old);
        Age(path);
        before = Stamp(path);
      }
      {
        std::optional<TSaveBatch> batch;
        if (inBatch) batch.emplace();
        SaveFileBytes(path, c.bytes);
      }
      EXPECT_EQ(ReadFile(path), c.bytes);
      EXPECT_EQ(Stamp(path) == before, c.kept);
      EXPECT_EQ(Entries(dir.Path()), Names{"r.txt"});
    }
  }

  // A later save of the bytes already there undoes an earlier one of the batch.
  TTempDir dir;
  const std::string path = dir.Write("r.txt", "rows");
  Age(path);
  const auto before = Stamp(path);
  {
    TSaveBatch batch;
    SaveFileBytes(path, "other rows");
    SaveFileBytes(path, "rows");
  }
  EXPECT_EQ(Stamp(path), before);
  EXPECT_EQ(Entries(dir.Path()), Names{"r.txt"});

  // A link is no file holding the bytes: it is replaced, as before, and
  // what it led to stays.
  const std::string link = dir.Path() + "link.txt";
  fs::create_symlink(path, link);
  SaveFileBytes(link, "rows");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(link), "rows");
  EXPECT_EQ(Stamp(path), before);
}

// A LOTO6 page as downloaded, one draw.
std::string DownloadedPage(int draw) {
  std::string page = "<td>第" + std::to_string(draw) + "回</td>\r\n<td>2004/11/9</td>\r\n";
  for (int n = 1; n <= 7; ++n) page += "<td>" + std::to_string(n) + "</td>\r\n";
  return Utf8ToCp932(page);
}

TEST(Saves, ARunAgainReplacesOnlyTheFilesThatChange) {
  TTempDir dir;
  const std::string dat = dir.Path() + "dat/", work = dir.Path() + "work/", result = dir.Path() + "result/";
  for (int n : {1, 2, 3}) dir.Write("dat/loto6000" + std::to_string(n) + ".html", DownloadedPage(n));
  TLineList lines, rows;
  TRegExp regExp;
  auto run = [&] {
    TLogLines prepareLog, analyzeLog;
    TPrepareContext prepare{lines, prepareLog, work};
    PreparePages(prepare, dat);
    TAnalyzeContext analyze{lines, rows, regExp, analyzeLog, result};
    AnalyzePages(analyze, work);
    std::vector<std::string> saved;  // every page's file is saved, changed or not
    for (const auto* log : {&prepareLog, &analyzeLog})
      for (const auto& line : log->lines)
        if (auto at = line.find(">  保存完了: "); at != std::string::npos) saved.push_back(ExtractFileName(line));
    std::sort(saved.begin(), saved.end());
    return saved;
  };
  run();
  std::map<std::string, std::pair<ino_t, std::int64_t>> before;
  for (const auto& folder : {work, result})
    for (const auto& name : Entries(folder)) {
      Age(folder + name);
      before[folder + name] = Stamp(folder + name);
    }

  dir.Write("dat/loto60002.html", DownloadedPage(22));
  dir.Write("dat/loto60004.html", DownloadedPage(4));
  EXPECT_EQ(run(), (std::vector<std::string>{"loto60001.html", "loto60001.txt", "loto60002.html", "loto60002.txt",
                                             "loto60003.html", "loto60003.txt", "loto60004.html", "loto60004.txt"}));

  for (const auto& folder : {work, result}) {
    EXPECT_EQ(Entries(folder).size(), 4u) << folder;
    for (const auto& [path, stamp] : before)
      EXPECT_EQ(Stamp(path) == stamp, path.find("loto60002") == std::string::npos) << path;
  }
  EXPECT_EQ(ReadFile(result + "loto60002.txt"), Utf8ToCp932("LOTO6,第22回,2004/11/9,2004/11/09,1,2,3,4,5,6,7\r\n"));
  EXPECT_EQ(ReadFile(result + "loto60004.txt"), Utf8ToCp932("LOTO6,第4回,2004/11/9,2004/11/09,1,2,3,4,5,6,7\r\n"));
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

// A ".partial" the saves did not make is the user's: its files stay, and so
// does the folder; only what a save left there under a name of its own goes.
TEST(Saves, AFolderNamedPartialThatTheSavesDidNotMakeKeepsWhatItHolds) {
  struct TCase {
    const char* label;
    Names before;  // in ".partial"; a name ending in "/" is a folder
    Names after;
  };
  const std::string leftover = ".~0123456789abcdef";  // as a killed save leaves it
  const TCase cases[] = {
      {"empty", {}, {}},
      {"the user's notes", {"notes.txt"}, {"notes.txt"}},
      {"the user's notes and a save's leftover", {"notes.txt", leftover}, {"notes.txt"}},
      {"names like a save's but not quite",
       {".~0123456789ABCDEF", ".~0123456789abcde", ".~mark0"},
       {".~0123456789ABCDEF", ".~0123456789abcde", ".~mark0"}},
      {"a folder of the user's", {"photos/"}, {"photos"}},
  };
  for (const bool inBatch : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (inBatch ? ", in a batch" : ", alone"));
      TTempDir dir;
      fs::create_directory(dir.Path() + ".partial");
      for (const std::string& name : c.before) {
        if (name.ends_with('/')) {
          dir.Write(".partial/" + name + "kept.txt", "kept");
        } else {
          dir.Write(".partial/" + name, "kept");
        }
      }
      {
        std::optional<TSaveBatch> batch;
        if (inBatch) batch.emplace();
        SaveFileBytes(dir.Path() + "r.txt", "rows");
        SaveFileBytes(dir.Path() + "s.txt", "rows");
      }
      EXPECT_EQ(ReadFile(dir.Path() + "r.txt"), "rows");
      EXPECT_EQ(Entries(dir.Path()), (Names{".partial", "r.txt", "s.txt"}));
      EXPECT_EQ(Entries(dir.Path() + ".partial"), c.after);
      for (const std::string& name : c.after) {
        const std::string path = dir.Path() + ".partial/" + name;
        EXPECT_EQ(ReadFile(fs::is_directory(path) ? path + "/kept.txt" : path), "kept") << name;
      }
    }
  }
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
  // whole file and the cut one, under names no page pattern matches, beside
  // the empty file that marks the folder as the saves' own.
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
    EXPECT_EQ(sizes, (std::multiset<std::uintmax_t>{0, 28, 1 << 20}));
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

// Ends this process (SIGSYS) at its first call of any of `calls`, on
// whichever thread makes it.
bool KillAtCall(std::initializer_list<long> calls) {
  std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (long call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

TEST(Saves, KilledAtEachStepOfTheCommitLeaveOldOrNewAndTheNextSaveClearsUp) {
  struct TStep {
    const char* name;
    std::initializer_list<long> calls;
    bool renamed;  // the targets hold their new content
  };
  const TStep steps[] = {
      {"before the files are synced", {SYS_fdatasync, SYS_fsync, SYS_syncfs, SYS_sync}, false},
      {"synced, before the renames", {SYS_rename, SYS_renameat, SYS_renameat2}, false},
      {"renamed, before the folder's sync", {SYS_fsync, SYS_syncfs, SYS_sync}, true},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    TTempDir dir;
    const std::string changed = dir.Write("changed.txt", "old"), same = dir.Write("same.txt", "same");
    const std::string added = dir.Path() + "added.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      TSaveBatch batch;
      SaveFileBytes(changed, "new");
      SaveFileBytes(added, "added");
      SaveFileBytes(same, "same");
      if (!KillAtCall(step.calls)) _exit(3);
      batch.Commit();
      _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "status " << status;

    EXPECT_EQ(ReadFile(changed), step.renamed ? "new" : "old");
    EXPECT_EQ(fs::exists(added), step.renamed);
    if (step.renamed) {
      EXPECT_EQ(ReadFile(added), "added");
    }
    EXPECT_EQ(ReadFile(same), "same");
    Names names = Entries(dir.Path());
    EXPECT_TRUE(names.count(".partial"));  // the kill came before its removal
    // The next save into the folder takes the leftovers, even one that
    // writes nothing.
    SaveFileBytes(same, "same");
    names = Entries(dir.Path());
    EXPECT_EQ(names,
              step.renamed ? (Names{"added.txt", "changed.txt", "same.txt"}) : (Names{"changed.txt", "same.txt"}));
  }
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
