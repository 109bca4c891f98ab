/*
 * Holds the four global data paths and picks the base folder they share. InitFolders() finds the
 * executable's folder, checks whether data may live there, and otherwise falls back to
 * XDG_DATA_HOME, then to the home folder. The result is passed to InitFolders(base), which fills
 * every path from that one base.
 */
#include "run/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/paths.h"

namespace numloto {

std::string DatDir;
std::string WorkDir;
std::string ResultDir;
std::string ValidatorsFile;

void InitFolders(const std::string& baseFolder) {
  const std::string base = IncludeTrailingDelimiter(baseFolder);
  // For example, base "/opt/x" gives "/opt/x/dat/" and "/opt/x/validators".
  DatDir = base + "dat/";
  WorkDir = base + "work/";
  ResultDir = base + "result/";
  ValidatorsFile = base + "validators";
}

namespace {

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

// $HOME, or the account's home when HOME is unusable.
std::string HomeFolder() {
  // HOME counts only when absolute; otherwise the passwd entry of the real user id is used, and an
  // empty string if that lookup fails.
  if (IsAbsolute(Env("HOME"))) return std::string(Env("HOME"));
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return std::string();
}

}  // namespace

std::string BaseFolder(const std::string& exeFolder, bool exeFolderWritable, std::string_view xdgDataHome,
                       std::string_view home) {
  // The order is the executable's folder, then XDG_DATA_HOME, then HOME; when none applies, the
  // executable's folder is used anyway.
  if (exeFolderWritable) return IncludeTrailingDelimiter(exeFolder);
  if (IsAbsolute(xdgDataHome)) return IncludeTrailingDelimiter(xdgDataHome) + "numloto/";
  if (IsAbsolute(home)) return IncludeTrailingDelimiter(home) + ".local/share/numloto/";
  return IncludeTrailingDelimiter(exeFolder);
}

bool ExecutableFolderWritable(const std::string& exeFolder) {
  if (exeFolder.empty()) return false;
  std::error_code ec;
  const std::string base = IncludeTrailingDelimiter(exeFolder);
  // For an executable in /usr/bin/, this looks under /usr/bin/../share/metainfo/. With error_code,
  // a failed check counts as absent instead of throwing.
  if (std::filesystem::exists(base + "../share/metainfo/" NUMLOTO_APP_ID ".metainfo.xml", ec)) return false;
  // Write and search permission are both needed to create entries in the folder.
  return access(base.c_str(), W_OK | X_OK) == 0;
}

void InitFolders() {
  const std::string exe = ExecutableFolder();
  InitFolders(BaseFolder(exe, ExecutableFolderWritable(exe), Env("XDG_DATA_HOME"), HomeFolder()));
}

}  // namespace numloto
