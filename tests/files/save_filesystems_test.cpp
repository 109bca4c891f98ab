// Saves on file systems made for the test: the reason each failure carries,
// and what a power cut right after a commit leaves on the disk.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/save_batch.h"
#include "scratch_fs.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using test::MountTmpfs;
using test::ReadFile;
using test::RunCommand;
using test::TTempDir;
using Names = std::set<std::string>;

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

Names Entries(const std::string& folder) {
  Names names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

struct TFailure {
  const char* name;
  std::function<std::string(const std::string& folder)> setup;  // "" or why it cannot be made here
  bool asNobody;
  const char* target;  // inside the folder
  std::string bytes;
  const char* detail;  // what the error box shows as its detail; "" for a save that succeeds
};

// In a child of its own (mounts private to it, privileges dropped when the
// case asks), saves the case's bytes in a batch as a run does. Answers
// "skip: <reason>", or the error's detail ("" when saved) and, after " | ",
// whatever the save left in the folder.
std::string SaveInChild(const TTempDir& dir, const TFailure& c) {
  int out[2];
  if (pipe(out) != 0) return "skip: pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    auto answer = [&](const std::string& text) {
      if (write(out[1], text.data(), text.size()) < 0) _exit(2);
      _exit(0);
    };
    const std::string folder = dir.Path() + "f/";
    fs::create_directory(folder);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    if (const std::string why = test::PrivateMounts(); !why.empty()) answer("skip: " + why);
    if (const std::string why = c.setup(folder); !why.empty()) answer("skip: " + why);
    if (c.asNobody) {
      const passwd* pw = getpwnam("nobody");
      if (!pw) answer("skip: no user nobody");
      if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
        answer("skip: cannot become nobody");
    }
    const Names before = Entries(folder);
    std::string detail;
    try {
      TSaveBatch batch;
      SaveFileBytes(folder + c.target, c.bytes);
      batch.Commit();
    } catch (const EFCreateError& e) {
      detail = e.Detail();
      if (std::string(e.what()) != "ファイル " + folder + c.target + " を作成できません")
        detail += " (message: " + std::string(e.what()) + ")";
    }
    std::string left;
    for (const auto& name : Entries(folder))
      if (!before.count(name)) left += name + " ";
    answer(detail + " | " + left);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
  return text;
}

std::function<std::string(const std::string&)> Tmpfs(const char* options, bool readOnly = false) {
  return [=](const std::string& folder) { return MountTmpfs(folder, options, readOnly); };
}

TEST(SaveFailures, EachCarriesItsOwnReason) {
  const auto none = [](const std::string&) { return std::string(); };
  const TFailure cases[] = {
      {"a read-only folder", Tmpfs("size=64k", true), false, "x.txt", "new", "Read-only file system"},
      {"a missing folder on a read-only file system", Tmpfs("size=64k", true), false, "new/x.txt", "new",
       "Read-only file system"},
      {"a read-only folder whose file holds the bytes already",
       [](const std::string& folder) {
         std::string why = MountTmpfs(folder, "size=64k");
         if (why.empty()) {
           Put(folder + "x.txt", "same");
           if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
             why = "remount read-only: " + SystemErrorText(errno);
         }
         return why;
       },
       false, "x.txt", "same", ""},
      {"a folder the user may not write", none, true, "x.txt", "new", "Permission denied"},
      {"a missing folder whose parent the user may not write", none, true, "new/x.txt", "new", "Permission denied"},
      {"a folder where the file should go",
       [](const std::string& folder) {
         fs::create_directory(folder + "x.txt");
         return std::string();
       },
       false, "x.txt", "new", "Is a directory"},
      {"a full disk", Tmpfs("size=64k"), false, "x.txt", std::string(1 << 20, 'x'), "No space left on device"},
      {"no free inode for the hidden folder", Tmpfs("size=64k,nr_inodes=1"), false, "x.txt", "new",
       "No space left on device"},
      {"no free inode for the file", Tmpfs("size=64k,nr_inodes=2"), false, "x.txt", "new", "No space left on device"},
  };
  std::vector<std::string> skipped;
  for (const TFailure& c : cases) {
    TTempDir dir;
    const std::string outcome = SaveInChild(dir, c);
    if (outcome.starts_with("skip: ")) {
      skipped.push_back(std::string(c.name) + ": " + outcome.substr(6));
      continue;
    }
    // Nothing is left behind, whatever failed.
    EXPECT_EQ(outcome, std::string(c.detail) + " | ") << c.name;
  }
  if (!skipped.empty()) {
    std::string reasons;
    for (const auto& s : skipped) reasons += "\n  " + s;
    GTEST_SKIP() << "cases that cannot run here:" << reasons;
  }
}

// The disk as a power cut would leave it the moment a commit returns: a copy
// of a loop-mounted image, taken while its file system is still mounted
// (what the file system has written so far, nothing it merely holds in
// memory), then mounted in its turn (its journal, where it has one,
// replayed).
TEST(SaveBatch, ItsFilesAreOnTheDiskWhenTheCommitReturns) {
  struct TFileSystem {
    const char* name;
    std::vector<std::string> mkfs;
  };
  const TFileSystem systems[] = {
      {"ext4", {"mkfs.ext4", "-q", "-F"}},
      {"ext4 without a journal", {"mkfs.ext4", "-q", "-F", "-O", "^has_journal"}},
      {"XFS", {"mkfs.xfs", "-q", "-f"}},
      {"btrfs", {"mkfs.btrfs", "-q", "-f"}},
  };
  std::vector<std::string> skipped;
  for (const TFileSystem& system : systems) {
    SCOPED_TRACE(system.name);
    TTempDir dir;
    const std::string image = dir.Path() + "disk.img", copy = dir.Path() + "copy.img", mnt = dir.Path() + "mnt/";
    fs::create_directory(mnt);
    fs::resize_file(dir.Write("disk.img", ""), 320 << 20);  // sparse; XFS takes no less than 300 MB
    std::vector<std::string> mkfs = system.mkfs;
    mkfs.push_back(image);
    std::string why = RunCommand(mkfs);
    if (why.empty()) why = RunCommand({"mount", "-o", "loop", image, mnt});
    if (!why.empty()) {
      skipped.push_back(std::string(system.name) + ": " + why);
      continue;
    }
    bool mounted = true;
    const TScopeExit unmount([&] {
      if (mounted) umount2(mnt.c_str(), MNT_DETACH);
    });
    const std::string result = mnt + "result/";
    fs::create_directory(result);
    Put(result + "changed.txt", "old rows");
    Put(result + "same.txt", "same rows");
    ASSERT_EQ(RunCommand({"sync", "-f", result}), "");

    {
      TSaveBatch batch;
      SaveFileBytes(result + "changed.txt", "new rows");
      SaveFileBytes(result + "new.txt", "new file");
      SaveFileBytes(result + "same.txt", "same rows");
      batch.Commit();
    }
    ASSERT_EQ(RunCommand({"cp", "--sparse=always", image, copy}), "");
    ASSERT_EQ(umount2(mnt.c_str(), 0), 0) << SystemErrorText(errno);
    ASSERT_EQ(RunCommand({"mount", "-o", "loop", copy, mnt}), "");
    EXPECT_EQ(ReadFile(result + "changed.txt"), "new rows");
    EXPECT_EQ(ReadFile(result + "new.txt"), "new file");
    EXPECT_EQ(ReadFile(result + "same.txt"), "same rows");
    Names names = Entries(result);
    names.erase(".partial");  // its removal need not be on the disk yet; it holds nothing but its mark
    EXPECT_EQ(names, (Names{"changed.txt", "new.txt", "same.txt"}));
    if (fs::exists(result + ".partial")) {
      Names left = Entries(result + ".partial");
      left.erase(".~mark");
      EXPECT_EQ(left, Names{});
    }
    mounted = umount2(mnt.c_str(), 0) != 0;
  }
  if (!skipped.empty()) {
    std::string reasons;
    for (const auto& s : skipped) reasons += "\n  " + s;
    GTEST_SKIP() << "file systems that cannot be made here:" << reasons;
  }
}

}  // namespace
}  // namespace numloto
