#pragma once
// File permissions as an ordinary user meets them, for tests that run as
// root: while a TUserPermissions lives, the calling thread has lost the
// capabilities that let root read and search what its mode forbids
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); they come back when it goes.
// Other threads keep theirs. For an ordinary user it changes nothing.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace numloto::test {

class TUserPermissions {
 public:
  TUserPermissions() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~TUserPermissions() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  TUserPermissions(const TUserPermissions&) = delete;
  TUserPermissions& operator=(const TUserPermissions&) = delete;

  // True when `path` (a file or a folder) really cannot be opened for
  // reading now: the test of an unreadable case is real only then.
  static bool Unreadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace numloto::test
