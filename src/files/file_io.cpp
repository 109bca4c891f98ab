#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/fd.h"
#include "text/errors.h"

namespace numloto {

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

}  // namespace numloto
