#include "run/folders.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/paths.h"
#include "support/temp_dir.h"

namespace numloto {
namespace {

using test::TTempDir;
namespace fs = std::filesystem;

TEST(Folders, BaseFolderByWritabilityAndEnvironment) {
  struct Row {
    const char* exe;
    bool writable;
    const char* xdg;
    const char* home;
    const char* base;
  };
  const Row rows[] = {
      // A build folder or portable copy keeps its folders beside it.
      {"/opt/nl/", true, "/data", "/home/u", "/opt/nl/"},
      {"/opt/nl", true, "", "", "/opt/nl/"},
      // An installed copy uses the user's data folder.
      {"/usr/bin/", false, "/data", "/home/u", "/data/numloto/"},
      {"/usr/local/bin/", false, "/data/", "/home/u", "/data/numloto/"},
      {"/usr/bin/", false, "", "/home/u", "/home/u/.local/share/numloto/"},
      {"/usr/bin/", false, "", "/home/u/", "/home/u/.local/share/numloto/"},
      // A relative XDG_DATA_HOME is invalid and ignored.
      {"/usr/bin/", false, "data", "/home/u", "/home/u/.local/share/numloto/"},
      // Nowhere else to go: the executable's folder, never the current one.
      {"/usr/bin/", false, "", "", "/usr/bin/"},
      {"/usr/bin/", false, "data", "home", "/usr/bin/"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(BaseFolder(r.exe, r.writable, r.xdg, r.home), r.base)
        << r.exe << " writable=" << r.writable << " XDG_DATA_HOME=" << r.xdg << " HOME=" << r.home;
  }
}

// Runs the probe with exactly `env`, as the unprivileged "nobody" when
// `asNobody` (the tests run as root, who may write almost anywhere), and
// answers its output.
std::string RunProbe(const std::string& exe, std::vector<std::string> args, std::vector<std::string> env,
                     bool asNobody = false) {
  args.insert(args.begin(), exe);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  if (asNobody) {
    const passwd* pw = getpwnam("nobody");
    if (!pw) {
      ADD_FAILURE() << "no user nobody";
      return {};
    }
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
  return text;
}

// A copy of the probe in `folder`/bin/, as if installed there.
std::string PlaceProbe(const std::string& folder) {
  fs::create_directories(folder + "bin");
  fs::copy_file(FOLDERS_PROBE, folder + "bin/probe");
  return folder + "bin/probe";
}

void MarkInstalled(const TTempDir& prefix) {
  prefix.Write("share/metainfo/" NUMLOTO_APP_ID ".metainfo.xml", "<component/>");
}

TEST(Folders, WritableCheckSeesPermissionsAndInstalledCopies) {
  TTempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string probe = PlaceProbe(dir.Path());
  fs::create_directory(dir.Path() + "locked");
  fs::permissions(dir.Path() + "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir.Path() + "open");
  fs::permissions(dir.Path() + "open", fs::perms::all);

  // The real access check, made by an ordinary user.
  const bool root = geteuid() == 0;
  EXPECT_EQ(RunProbe(probe, {"writable", dir.Path() + "locked/"}, {}, root), "no");
  EXPECT_EQ(RunProbe(probe, {"writable", dir.Path() + "open/"}, {}, root), "yes");

  EXPECT_TRUE(ExecutableFolderWritable(dir.Path() + "bin/"));
  EXPECT_TRUE(ExecutableFolderWritable(dir.Path() + "bin"));
  EXPECT_FALSE(ExecutableFolderWritable(dir.Path() + "missing/"));
  EXPECT_FALSE(ExecutableFolderWritable(""));
  // Another application's metainfo beside it changes nothing; ours makes
  // bin/ an installed copy's folder, whoever may write it.
  dir.Write("share/metainfo/org.example.other.metainfo.xml", "<component/>");
  EXPECT_TRUE(ExecutableFolderWritable(dir.Path() + "bin/"));
  MarkInstalled(dir);
  EXPECT_FALSE(ExecutableFolderWritable(dir.Path() + "bin/"));
}

std::string Folders(const std::string& base) { return base + "dat/\n" + base + "work/\n" + base + "result/"; }

TEST(Folders, StartUpDecidesFromTheRealExecutable) {
  TTempDir portable, installed;
  const std::string portableProbe = PlaceProbe(portable.Path());
  const std::string installedProbe = PlaceProbe(installed.Path());
  MarkInstalled(installed);

  // A portable copy keeps its folders beside it, whatever the environment.
  EXPECT_EQ(RunProbe(portableProbe, {}, {"XDG_DATA_HOME=/data", "HOME=/home/u"}), Folders(portable.Path() + "bin/"));

  EXPECT_EQ(RunProbe(installedProbe, {}, {"XDG_DATA_HOME=/data", "HOME=/home/u"}), Folders("/data/numloto/"));
  EXPECT_EQ(RunProbe(installedProbe, {}, {"XDG_DATA_HOME=", "HOME=/home/u"}), Folders("/home/u/.local/share/numloto/"));
  // Without HOME, the account's home folder.
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(RunProbe(installedProbe, {}, {}), Folders(IncludeTrailingDelimiter(pw->pw_dir) + ".local/share/numloto/"));
}

}  // namespace
}  // namespace numloto
