#pragma once
// A file descriptor that is closed on every way out of the code holding it.
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace numloto {

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~TFd() { Close(); }
  int get() const { return fd_; }
  // Hands the descriptor over; it is then no longer closed here.
  int Take() { return std::exchange(fd_, -1); }
  // False when the close reports a failed write.
  bool Close() {
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, again where a signal cut a write short; false with
// errno set when a write fails.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace numloto
