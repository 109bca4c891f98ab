/*
 * WalkFolder lists a folder's entries and hands each to a visitor, recursing into the sub-folders
 * the visitor lets through. RunPages wraps one walk with the log's first and last lines, a stop
 * check before each entry and one save batch committed at the end. BeginPageVisit is the common
 * first step of the page visitors.
 */
#include "run/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "files/fd.h"
#include "files/folder_list.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "text/errors.h"
#include "text/format.h"

namespace numloto {
namespace {

// A symbolic link to a folder counts as a folder; a dangling one as a file.
bool IsDirectory(int dirFd, const TFolderEntry& entry) {
  if (entry.Type == DT_DIR) return true;
  // Entries typed DT_UNKNOWN or DT_LNK are settled by EntryMode; every other type is a file.
  if (entry.Type != DT_UNKNOWN && entry.Type != DT_LNK) return false;
  unsigned mode = 0;
  return EntryMode(dirFd, entry, mode) == 0 && S_ISDIR(mode);
}

}  // namespace

void WalkFolder(const std::string& Folder, int Depth, const TWalkEvent& Visitor) {
  const std::string dir = IncludeTrailingDelimiter(Folder);
  const TFd handle(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<TFolderEntry> entries;
  // A failure to open or list the folder returns with no visitor calls.
  if (handle.get() < 0 || ListFolder(handle.get(), entries) != 0) return;
  for (const TFolderEntry& entry : entries) {
    const std::string path = dir + entry.Name;
    if (IsDirectory(handle.get(), entry)) {
      bool descend = true;
      // Returning true stops only this folder; an outer level goes on with its next entry.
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
    // Stop is asked before every entry, sub-folders included.
    if (Stop && Stop()) {
      stopped = true;
      return true;
    }
    anyFile = anyFile || isFile;
    return Visitor(path, isFile, depth, descend);
  });
  // The no-file line is not written after a stop.
  if (!anyFile && !stopped) AddLog(Format("  対象のファイルがありません: %s", Folder), Log);
  // Commit runs before EAbort, so the pages done so far are in place.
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
