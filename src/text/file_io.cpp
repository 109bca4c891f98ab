#include "text/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "text/errors.h"
#include "text/paths.h"

namespace numloto {
namespace {

// Closes the descriptor on every way out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd& operator=(TFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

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

}  // namespace

std::string LoadFileBytes(const std::string& path) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer; only a
  // regular file is read, so the flag changes nothing for what is.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) RaiseOpenError(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) RaiseOpenError(path);
  // Refused by the program, not the system: a reason only for a folder.
  if (!S_ISREG(st.st_mode)) RaiseOpenError(path, S_ISDIR(st.st_mode) ? EISDIR : 0);
  // Room for one byte more than the file holds, so a short read of a file
  // that did not grow tells its end without another call.
  std::string data(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOpenError(path);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used < data.size()) break;
  }
  data.resize(used);
  return data;
}

void SaveFileBytes(const std::string& path, std::string_view bytes) {
  const std::string name = ExtractFileName(path);
  if (name.empty() || name == "." || name == "..") RaiseCreateError(path);
  // A hidden name beside the target, created exclusively with the modes a
  // plain create would give.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string tmp;
  TFd fd(-1);
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random()));
    tmp = ExtractFilePath(path) + "." + name + suffix;
    TFd created(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (created.get() < 0 && errno != EEXIST) break;
    fd = std::move(created);
  }
  if (fd.get() < 0) RaiseCreateError(path);
  bool ok = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ok = ::close(fd.release()) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    RaiseCreateError(path);
  }
}

}  // namespace numloto
