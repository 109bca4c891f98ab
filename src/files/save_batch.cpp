#include "files/save_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files/fd.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "text/errors.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

constexpr const char* kPartial = ".partial";

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int Flock(int fd, int operation) {
  int rc;
  while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

void RemoveLeftovers(int partial) {
  const int fd = ::openat(partial, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") ::unlinkat(partial, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Every save holds a shared lock on ".partial" while its file is there;
// leftovers, and the folder itself once empty, are removed only under the
// exclusive lock. So a file that another save (of this program or of
// another copy of it) still needs is never removed.
void LockPartial(int partial) {
  if (Flock(partial, LOCK_EX | LOCK_NB) == 0) {
    RemoveLeftovers(partial);
    Flock(partial, LOCK_SH);
  } else if (errno == EWOULDBLOCK) {
    Flock(partial, LOCK_SH);  // waits at most for another save's removal
  }
  // A file system without locks gets no removal at all.
}

// ".partial" of the folder, made when missing, locked shared; -1 when it
// cannot be had.
int OpenPartial(int dir) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    ::mkdirat(dir, kPartial, 0777);  // an existing one serves
    TFd partial(::openat(dir, kPartial, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (partial.get() < 0) {
      if (errno == ENOENT) continue;  // another save's end removed it just now
      return -1;
    }
    LockPartial(partial.get());
    struct stat st {};
    if (::fstat(partial.get(), &st) == 0 && st.st_nlink == 0) continue;  // removed before the lock
    return partial.Take();
  }
  return -1;
}

// A replaced file's blocks are freed when its last user lets go of it, and
// some file systems wait for the disk there (ext4 without a journal,
// mounted with discard, discards them at once: milliseconds a file). The
// commit holds each replaced file open and lets go of them all at the end,
// on a few threads side by side.
void LetGo(std::vector<TFd>& files) noexcept {
  const std::size_t threadCount = std::min<std::size_t>(8, files.size() / 16);
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 0; t < threadCount; ++t)
      threads.emplace_back([&files, t, threadCount] {
        for (std::size_t i = t; i < files.size(); i += threadCount) files[i].Close();
      });
  } catch (...) {
    // Without threads of its own, this one lets go of what is left.
  }
  for (auto& thread : threads) thread.join();
  for (auto& file : files) file.Close();
  files.clear();
}

// Short whatever the target's name, and never one that a page's name
// pattern could match (hex digits only after ".~").
std::string TempName() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char name[20];
  std::snprintf(name, sizeof name, ".~%016llx", static_cast<unsigned long long>(random()));
  return name;
}

struct TFolder {
  dev_t dev = 0;
  ino_t ino = 0;
  TFd dir;
  TFd partial;  // locked shared while the round uses it
};

thread_local TSaveRound* tActive = nullptr;

}  // namespace

// The saves of one batch not yet in place.
class TSaveRound {
 public:
  TSaveRound() = default;
  TSaveRound(const TSaveRound&) = delete;
  TSaveRound& operator=(const TSaveRound&) = delete;
  ~TSaveRound() { Release(); }

  void Save(const std::string& path, std::string_view bytes);
  void Commit();

 private:
  struct TEntry {
    std::string path;  // as the caller gave it, for the error
    TFolder* folder;
    std::string name;  // the target's
    std::string temp;  // the file in ".partial"
    bool pending = true;
  };

  TFolder& FolderOf(const std::string& path);
  bool SyncFileSystems(const std::vector<TEntry*>& entries);
  void Drop(TEntry& entry) noexcept;
  void Release() noexcept;

  std::vector<std::unique_ptr<TFolder>> folders_;
  std::vector<std::pair<std::string, TFolder*>> spellings_;
  std::vector<TEntry> entries_;
  std::map<std::pair<const TFolder*, std::string>, std::size_t> latest_;
};

TFolder& TSaveRound::FolderOf(const std::string& path) {
  const std::string folderPath = ExtractFilePath(path);
  for (auto& [spelling, folder] : spellings_)
    if (spelling == folderPath) return *folder;
  TFd dir(::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) RaiseCreateError(path);
  TFolder* found = nullptr;
  for (auto& folder : folders_)
    if (folder->dev == st.st_dev && folder->ino == st.st_ino) found = folder.get();
  if (!found) {
    auto folder = std::make_unique<TFolder>();
    folder->dev = st.st_dev;
    folder->ino = st.st_ino;
    folder->partial = TFd(OpenPartial(dir.get()));
    if (folder->partial.get() < 0) RaiseCreateError(path);
    folder->dir = std::move(dir);
    found = folder.get();
    folders_.push_back(std::move(folder));
  }
  spellings_.emplace_back(folderPath, found);
  return *found;
}

void TSaveRound::Save(const std::string& path, std::string_view bytes) {
  const std::string name = ExtractFileName(path);
  if (name.empty() || name == "." || name == "..") RaiseCreateError(path);
  TFolder& folder = FolderOf(path);
  // The file system judges the name now (a name too long for it fails
  // here), and a folder standing where the file should go could not be
  // replaced later.
  struct stat st {};
  if (::fstatat(folder.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? S_ISDIR(st.st_mode) : errno != ENOENT)
    RaiseCreateError(path);

  std::string temp;
  TFd fd;
  for (int attempt = 0; fd.get() < 0 && attempt < 100; ++attempt) {
    temp = TempName();
    fd = TFd(::openat(folder.partial.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0 && errno != EEXIST) break;
  }
  if (fd.get() < 0) RaiseCreateError(path);
  const bool written = WriteAll(fd.get(), bytes);
  if (!fd.Close() || !written) {
    ::unlinkat(folder.partial.get(), temp.c_str(), 0);
    RaiseCreateError(path);
  }

  entries_.push_back(TEntry{path, &folder, name, std::move(temp)});
  auto [at, added] = latest_.try_emplace({&folder, name}, entries_.size() - 1);
  if (!added) {
    Drop(entries_[at->second]);  // the later save of the target wins
    at->second = entries_.size() - 1;
  }
}

// One flush of each file system for a round of several files; false when
// that cannot be had (then each file is synced by itself).
bool TSaveRound::SyncFileSystems(const std::vector<TEntry*>& entries) {
  if (entries.size() < 2) return false;
  std::vector<dev_t> synced;
  for (TEntry* entry : entries) {
    if (std::find(synced.begin(), synced.end(), entry->folder->dev) != synced.end()) continue;
    if (::syncfs(entry->folder->partial.get()) != 0) return false;
    synced.push_back(entry->folder->dev);
  }
  return true;
}

void TSaveRound::Commit() {
  const TScopeExit release([this] { Release(); });

  std::vector<TEntry*> entries;
  for (auto& entry : entries_)
    if (entry.pending) entries.push_back(&entry);
  std::string failed;
  int failedErr = 0;  // errno of the first failure, before later calls change it
  auto fail = [&](TEntry& entry) {
    const int err = errno;
    Drop(entry);
    if (failed.empty()) {
      failed = entry.path;
      failedErr = err;
    }
  };

  // Every file is on the disk before any of them replaces its target.
  if (!SyncFileSystems(entries)) {
    for (TEntry* entry : entries) {
      TFd fd(::openat(entry->folder->partial.get(), entry->temp.c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.get() < 0 || ::fsync(fd.get()) != 0) fail(*entry);
    }
  }

  std::vector<std::pair<TFolder*, const std::string*>> renamedInto;  // each folder with its first file
  std::vector<TFd> replaced;
  for (TEntry* entry : entries) {
    if (!entry->pending) continue;
    TFolder& folder = *entry->folder;
    TFd old(::openat(folder.dir.get(), entry->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (::renameat(folder.partial.get(), entry->temp.c_str(), folder.dir.get(), entry->name.c_str()) != 0) {
      fail(*entry);
      continue;
    }
    if (old.get() >= 0) replaced.push_back(std::move(old));
    entry->pending = false;
    if (std::none_of(renamedInto.begin(), renamedInto.end(), [&](const auto& f) { return f.first == &folder; }))
      renamedInto.emplace_back(&folder, &entry->path);
  }
  for (auto [folder, firstPath] : renamedInto)
    if (::fsync(folder->dir.get()) != 0 && failed.empty()) {
      failed = *firstPath;
      failedErr = errno;
    }
  LetGo(replaced);
  if (!failed.empty()) RaiseCreateError(failed, failedErr);
}

void TSaveRound::Drop(TEntry& entry) noexcept {
  if (!entry.pending) return;
  ::unlinkat(entry.folder->partial.get(), entry.temp.c_str(), 0);
  entry.pending = false;
}

void TSaveRound::Release() noexcept {
  for (auto& entry : entries_) Drop(entry);
  entries_.clear();
  latest_.clear();
  spellings_.clear();
  // The empty ".partial" goes unless another save is using it.
  for (auto& folder : folders_)
    if (Flock(folder->partial.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder->dir.get(), kPartial, AT_REMOVEDIR);
  folders_.clear();  // closing ".partial" releases its lock
}

TSaveBatch::TSaveBatch() {
  if (tActive) return;
  round_ = std::make_unique<TSaveRound>();
  tActive = round_.get();
}

TSaveBatch::~TSaveBatch() {
  if (!round_) return;
  try {
    round_->Commit();
  } catch (...) {
    // Whatever ended the run is the error shown; the file keeps its old content.
  }
  tActive = nullptr;
}

void TSaveBatch::Commit() {
  if (round_) round_->Commit();
}

void SaveFileBytes(const std::string& path, std::string_view bytes) {
  if (tActive) {
    tActive->Save(path, bytes);
    return;
  }
  TSaveRound round;
  round.Save(path, bytes);
  round.Commit();
}

}  // namespace numloto
