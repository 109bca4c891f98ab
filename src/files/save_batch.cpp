#include "files/save_batch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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
#include "files/folder_list.h"
#include "files/paths.h"
#include "text/errors.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

constexpr const char* kPartial = ".partial";
// An empty file that marks a ".partial" as made by a save; a folder of that
// name without it is someone else's and is never removed.
constexpr const char* kMark = ".~mark";
// Syncs of a commit in flight at once; the threads mostly wait for the disk.
constexpr std::size_t kSyncThreads = 16;

int Flock(int fd, int operation) {
  int rc;
  while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

// A name TempName gives.
bool IsTempName(std::string_view name) {
  return name.size() == 18 && name.starts_with(".~") && std::all_of(name.begin() + 2, name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Removes the saves' own files that nobody uses any more; anything else in
// the folder is left alone. True when the folder then holds nothing but,
// perhaps, its mark, and is the saves' own: marked, or `made` by the caller.
bool RemoveLeftovers(int partial, bool made = false) {
  std::vector<TFolderEntry> entries;
  if (ListFolder(partial, entries) != 0) return false;
  bool marked = false, others = false;
  for (const TFolderEntry& entry : entries) {
    if (IsTempName(entry.Name)) {
      ::unlinkat(partial, entry.Name.c_str(), 0);
    } else if (entry.Name == kMark) {
      marked = true;
    } else {
      others = true;
    }
  }
  return (marked || made) && !others;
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

// ".partial" of the folder, locked shared; with `make`, made when missing
// (`made` then says so). -1 with errno telling why when it cannot be had
// (ENOENT: absent).
int OpenPartial(int dir, bool make, bool& made) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    // An existing one serves; any other failure is the real reason, and
    // the open after it would only hide it behind ENOENT.
    made = make && ::mkdirat(dir, kPartial, 0777) == 0;
    if (make && !made && errno != EEXIST) return -1;
    TFd partial(::openat(dir, kPartial, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (partial.get() < 0) {
      if (errno == ENOENT && make) continue;  // another save's end removed it just now
      return -1;
    }
    LockPartial(partial.get());
    struct stat st {};
    if (::fstat(partial.get(), &st) == 0 && st.st_nlink == 0) continue;  // removed before the lock
    // Marked only once locked, so that no other save removes it first. A
    // crash before the mark leaves an empty folder that stays.
    if (made) TFd(::openat(partial.get(), kMark, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    return partial.Take();
  }
  errno = ENOENT;
  return -1;
}

// Runs work(0) .. work(count - 1) on this thread and up to maxThreads - 1
// more side by side. Never throws: without threads of its own, this one
// does all of it.
void SideBySide(std::size_t count, std::size_t maxThreads, const std::function<void(std::size_t)>& work) noexcept {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 1; t < std::min(maxThreads, count); ++t) threads.emplace_back(drain);
  } catch (...) {
    // Fewer helpers; the work is shared among those there are.
  }
  drain();
  for (auto& thread : threads) thread.join();
}

// True when the regular file `name` in `dir` holds exactly `bytes`.
bool Holds(int dir, const char* name, std::string_view bytes) {
  TFd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) != bytes.size())
    return false;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 && bytes.empty();  // a file that shrank since the fstat differs
    const auto got = static_cast<std::size_t>(n);
    if (got > bytes.size() || std::memcmp(buffer, bytes.data(), got) != 0) return false;
    bytes.remove_prefix(got);
  }
}

// A replaced file's blocks are freed when its last user lets go of it, and
// some file systems wait for the disk there (ext4 without a journal,
// mounted with discard, discards them at once: milliseconds a file). The
// commit holds each replaced file open and lets go of them all at the end,
// on a few threads side by side.
void LetGo(std::vector<TFd>& files) noexcept {
  SideBySide(files.size(), std::max<std::size_t>(1, std::min<std::size_t>(8, files.size() / 16)),
             [&files](std::size_t i) { files[i].Close(); });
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
  TFd partial;        // locked shared while the round uses it; made only when a file needs it
  bool made = false;  // this round made ".partial" (even if its mark could not be written)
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
  const char* openPath = folderPath.empty() ? "." : folderPath.c_str();
  TFd dir(::open(openPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 && errno == ENOENT) {
    // A folder that could not be made before the save fails here with the
    // reason of its own creation, not with the missing folder it left.
    if (const int err = ForceDirectories(folderPath)) RaiseCreateError(path, err);
    dir = TFd(::open(openPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  struct stat st {};
  if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) RaiseCreateError(path);
  TFolder* found = nullptr;
  for (auto& folder : folders_)
    if (folder->dev == st.st_dev && folder->ino == st.st_ino) found = folder.get();
  if (!found) {
    auto folder = std::make_unique<TFolder>();
    folder->dev = st.st_dev;
    folder->ino = st.st_ino;
    // An existing ".partial" is taken at once, so that a crash's leftovers
    // go even in a round that writes nothing.
    folder->partial = TFd(OpenPartial(dir.get(), false, folder->made));
    folder->dir = std::move(dir);
    found = folder.get();
    folders_.push_back(std::move(folder));
  }
  spellings_.emplace_back(folderPath, found);
  return *found;
}

void TSaveRound::Save(const std::string& path, std::string_view bytes) {
  const std::string name = ExtractFileName(path);
  if (name.empty() || name == "." || name == "..") RaiseCreateError(path, EISDIR);
  TFolder& folder = FolderOf(path);
  const auto latest = latest_.find({&folder, name});
  // The file system judges the name now (a name too long for it fails
  // here), and a folder standing where the file should go could not be
  // replaced later.
  struct stat st {};
  if (::fstatat(folder.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) RaiseCreateError(path);
  } else if (S_ISDIR(st.st_mode)) {
    RaiseCreateError(path, EISDIR);
  } else if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) == bytes.size() &&
             Holds(folder.dir.get(), name.c_str(), bytes)) {
    // Already saved: the file holds these very bytes. An earlier save of
    // the target in this round would undo that.
    if (latest != latest_.end()) {
      Drop(entries_[latest->second]);
      latest_.erase(latest);
    }
    return;
  }

  if (folder.partial.get() < 0) {
    const int partial = OpenPartial(folder.dir.get(), true, folder.made);
    if (partial < 0) RaiseCreateError(path);
    folder.partial = TFd(partial);
  }
  std::string temp;
  TFd fd;
  for (int attempt = 0; fd.get() < 0 && attempt < 100; ++attempt) {
    temp = TempName();
    fd = TFd(::openat(folder.partial.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0 && errno != EEXIST) break;
  }
  if (fd.get() < 0) RaiseCreateError(path);
  int err = WriteAll(fd.get(), bytes) ? 0 : errno;
  if (!fd.Close() && err == 0) err = errno;
  if (err != 0) {
    ::unlinkat(folder.partial.get(), temp.c_str(), 0);
    RaiseCreateError(path, err);
  }

  entries_.push_back(TEntry{path, &folder, name, std::move(temp)});
  if (latest != latest_.end()) {
    Drop(entries_[latest->second]);  // the later save of the target wins
    latest->second = entries_.size() - 1;
  } else {
    latest_.emplace(std::make_pair(&folder, name), entries_.size() - 1);
  }
}

void TSaveRound::Commit() {
  const TScopeExit release([this] { Release(); });

  std::vector<TEntry*> entries;
  for (auto& entry : entries_)
    if (entry.pending) entries.push_back(&entry);
  std::string failed;
  int failedErr = 0;
  auto fail = [&](TEntry& entry, int err) {
    Drop(entry);
    if (failed.empty()) {
      failed = entry.path;
      failedErr = err;
    }
  };

  // Every file is on the disk before any of them replaces its target. The
  // syncs go side by side, so that the file system serves them with few
  // journal commits and cache flushes.
  std::vector<int> syncErrs(entries.size(), 0);
  SideBySide(entries.size(), kSyncThreads, [&](std::size_t i) {
    const TEntry& entry = *entries[i];
    TFd fd(::openat(entry.folder->partial.get(), entry.temp.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fdatasync(fd.get()) != 0) syncErrs[i] = errno;
  });
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (syncErrs[i] != 0) fail(*entries[i], syncErrs[i]);

  std::vector<std::pair<TFolder*, const std::string*>> renamedInto;  // each folder with its first file
  std::vector<TFd> replaced;
  for (TEntry* entry : entries) {
    if (!entry->pending) continue;
    TFolder& folder = *entry->folder;
    TFd old(::openat(folder.dir.get(), entry->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (::renameat(folder.partial.get(), entry->temp.c_str(), folder.dir.get(), entry->name.c_str()) != 0) {
      fail(*entry, errno);
      continue;
    }
    if (old.get() >= 0) replaced.push_back(std::move(old));
    entry->pending = false;
    if (std::none_of(renamedInto.begin(), renamedInto.end(), [&](const auto& f) { return f.first == &folder; }))
      renamedInto.emplace_back(&folder, &entry->path);
  }
  for (auto [folder, firstPath] : renamedInto) {
    // Without a journal, the disk would otherwise keep the moved files'
    // names in ".partial" too, and the next save's clearing of leftovers
    // would take their files from the targets. First, so that a crash
    // between the two leaves a target its old file, not a new one named
    // twice.
    ::fsync(folder->partial.get());
    if (::fsync(folder->dir.get()) != 0 && failed.empty()) {
      failed = *firstPath;
      failedErr = errno;
    }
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
  // ".partial" goes when a save made it, nothing but its mark is left in
  // it and no other save is using it.
  for (auto& folder : folders_) {
    if (folder->partial.get() < 0 || Flock(folder->partial.get(), LOCK_EX | LOCK_NB) != 0 ||
        !RemoveLeftovers(folder->partial.get(), folder->made))
      continue;
    ::unlinkat(folder->partial.get(), kMark, 0);
    if (::unlinkat(folder->dir.get(), kPartial, AT_REMOVEDIR) != 0) {
      // Something came in meanwhile (not a save: those wait for the lock);
      // the folder stays, still marked.
      TFd(::openat(folder->partial.get(), kMark, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    }
  }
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
  SaveFileBytesAtOnce(path, bytes);
}

void SaveFileBytesAtOnce(const std::string& path, std::string_view bytes) {
  TSaveRound round;
  round.Save(path, bytes);
  round.Commit();
}

}  // namespace numloto
