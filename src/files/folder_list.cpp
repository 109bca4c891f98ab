/*
 * Lists a folder's entries through a descriptor of its own, and looks up an entry's mode with a
 * stat that follows symbolic links. The path form opens the folder and hands its descriptor to the
 * descriptor form, which closes only the copy it opened.
 */
#include "files/folder_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/fd.h"

namespace numloto {

int ListFolder(int dirFd, std::vector<TFolderEntry>& entries) {
  entries.clear();
  // fdopendir takes over the descriptor it gets: it gets one of its own.
  TFd own(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (own.get() < 0) return errno;
  DIR* dir = ::fdopendir(own.get());
  if (!dir) return errno;
  own.Take();
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only the cleared errno tells them
    // apart, so a 0 here means the listing ended.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({entry->d_name, entry->d_type});
  }
  ::closedir(dir);
  return error;
}

int ListFolder(const std::string& path, std::vector<TFolderEntry>& entries) {
  entries.clear();
  // This descriptor is closed on return, once the listing has opened and closed its own.
  const TFd dir(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno;
  return ListFolder(dir.get(), entries);
}

int EntryMode(int dirFd, const TFolderEntry& entry, unsigned& mode) {
  struct stat st {};
  if (::fstatat(dirFd, entry.Name.c_str(), &st, 0) != 0) return errno;
  mode = st.st_mode;
  return 0;
}

}  // namespace numloto
