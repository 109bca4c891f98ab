/*
 * Creates folder entries that are not regular files and watches a FIFO so that a reader stuck on
 * it can be freed. MakeOddEntry builds each kind with a system call or a filesystem link and
 * throws when that fails. OddKindName gives a label for each kind. TFifoRelease starts a thread in
 * its constructor that waits on wake_ for up to the patience. Stop sets done_ under mutex_, wakes
 * the thread, joins it and reports whether the timeout path ran. The destructor calls Stop, so the
 * thread is joined in every case.
 */
#include "support/odd_entries.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace numloto::test {

const char* OddKindName(TOddKind kind) {
  switch (kind) {
    case TOddKind::Fifo:
      return "FIFO";
    case TOddKind::Socket:
      return "socket";
    case TOddKind::Device:
      return "device";
    case TOddKind::FolderLink:
      return "link to a folder";
    case TOddKind::DanglingLink:
      return "dangling link";
  }
  return "?";
}

void MakeOddEntry(const std::string& path, TOddKind kind) {
  namespace fs = std::filesystem;
  switch (kind) {
    case TOddKind::Fifo:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
      return;
    case TOddKind::Socket: {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // A path as long as sun_path leaves no room for the terminating NUL that the memcpy below
      // copies.
      if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long: " + path);
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      // The descriptor is closed whether or not bind succeeded; the socket file stays on disk.
      if (fd >= 0) ::close(fd);  // the bound entry stays
      if (!bound) throw std::runtime_error("bind " + path);
      return;
    }
    case TOddKind::Device:
      fs::create_symlink("/dev/null", path);
      return;
    case TOddKind::FolderLink:
      fs::create_directories(path + ".target");
      // The link target is relative, the bare name plus ".target", so it resolves to the folder
      // created beside the link.
      fs::create_directory_symlink(fs::path(path).filename().string() + ".target", path);
      return;
    case TOddKind::DanglingLink:
      fs::create_symlink(path + ".missing", path);
      return;
  }
}

TFifoRelease::TFifoRelease(std::string fifo, std::chrono::seconds patience) : fifo_(std::move(fifo)) {
  thread_ = std::thread([this, patience] {
    std::unique_lock lock(mutex_);
    // This returns true when done_ was set before the patience ran out, and the thread then leaves
    // the FIFO alone; spurious wakes do not end the wait early.
    if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
    // Stop reads this only after join, so no lock is needed there.
    released_ = true;
    // Succeeds only while a reader waits in its open.
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
}

TFifoRelease::~TFifoRelease() { Stop(); }

bool TFifoRelease::Stop() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  // Because of the joinable check, a second Stop, such as the destructor's after an explicit call,
  // only returns released_ again.
  if (thread_.joinable()) thread_.join();
  return released_;
}

}  // namespace numloto::test
