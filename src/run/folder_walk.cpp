#include "run/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "files/paths.h"
#include "files/save_batch.h"
#include "text/errors.h"
#include "text/format.h"

namespace numloto {
namespace {

struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// A symbolic link to a folder counts as a folder; a dangling one as a file.
bool IsDirectory(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN && type != DT_LNK) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void WalkFolder(const std::string& Folder, int Depth, const TWalkEvent& Visitor) {
  const std::string dir = IncludeTrailingDelimiter(Folder);
  std::unique_ptr<DIR, TDirCloser> handle(::opendir(dir.empty() ? "." : dir.c_str()));
  if (!handle) return;
  while (dirent* entry = ::readdir(handle.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const std::string path = dir + name;
    if (IsDirectory(path, entry->d_type)) {
      bool descend = true;
      if (Visitor(path, false, Depth, descend)) break;
      if (descend) WalkFolder(path, Depth + 1, Visitor);
    } else {
      bool ignored = true;
      if (Visitor(path, true, Depth, ignored)) break;
    }
  }
}

void RunPages(const std::string& Folder, TLogTarget& Log, std::string_view FirstLine, std::string_view LastLine,
              const TWalkEvent& Visitor, const TStopRequest& Stop) {
  Log.Clear();
  AddLog(FirstLine, Log);
  TSaveBatch saves;
  bool anyFile = false;
  bool stopped = false;
  // The page visitors never descend, so leaving this folder ends the walk.
  WalkFolder(Folder, 0, [&](const std::string& path, bool isFile, int depth, bool& descend) {
    if (Stop && Stop()) {
      stopped = true;
      return true;
    }
    anyFile = anyFile || isFile;
    return Visitor(path, isFile, depth, descend);
  });
  if (!anyFile && !stopped) AddLog(Format("  対象のファイルがありません: %s", Folder), Log);
  saves.Commit();
  if (stopped) throw EAbort("中止");
  AddLog(LastLine, Log);
}

bool BeginPageVisit(const std::string& Path, bool IsFile, bool& Descend, TLogTarget& Log) {
  if (!IsFile) {
    Descend = false;
    return false;
  }
  AddLog(Format("  対象: %s", Path), Log);
  return true;
}

}  // namespace numloto
