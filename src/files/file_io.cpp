#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/fd.h"
#include "text/errors.h"

namespace numloto {

bool ReadOpenFile(int fd, std::string& bytes, int& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : 0;
    return false;
  }
  // Room for one byte more than the file holds, so a short read of a file
  // that did not grow tells its end without another call.
  bytes.resize(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used < bytes.size()) break;
  }
  bytes.resize(used);
  return true;
}

std::string LoadFileBytes(const std::string& path) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer; only a
  // regular file is read, so the flag changes nothing for what is.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) RaiseOpenError(path);
  std::string data;
  int error = 0;
  if (!ReadOpenFile(fd.get(), data, error)) RaiseOpenError(path, error);
  return data;
}

}  // namespace numloto
