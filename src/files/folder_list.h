#pragma once
// Folder listings: the one place that reads folder entries.
#include <string>
#include <vector>

namespace numloto {

struct TFolderEntry {
  std::string Name;
  unsigned char Type = 0;  // the entry's d_type (DT_UNKNOWN when the file system does not say)
};

// The entries of the folder open as `dirFd` (a descriptor of its own is
// used, `dirFd` stays open and unmoved), in the order the file system gives
// them, dot files included, "." and ".." left out. 0, or the system's reason
// number when the folder cannot be read.
int ListFolder(int dirFd, std::vector<TFolderEntry>& entries);

// The same for a path (UTF-8; "" is the current folder).
int ListFolder(const std::string& path, std::vector<TFolderEntry>& entries);

// What an entry of the folder open as `dirFd` is, following a symbolic
// link: 0 with `mode` set, or the system's reason number (ENOENT for a
// dangling link).
int EntryMode(int dirFd, const TFolderEntry& entry, unsigned& mode);

}  // namespace numloto
