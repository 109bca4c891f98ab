#pragma once
// A folder of the fuzzing process's own for targets that read files, made
// under TMPDIR (scripts/fuzz points it at memory) and removed at exit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace numloto::fuzz {

class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "numloto-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail("mkdtemp", __FILE__, __LINE__);
    folder_ = pattern + "/";
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // The folder's path, ending in "/".
  const std::string& Path() const { return folder_; }

  // Writes `name` in the folder plainly (no rename, no sync).
  void Write(const std::string& name, std::string_view bytes) const {
    const std::string path = folder_ + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  void Remove(const std::string& name) const { ::unlink((folder_ + name).c_str()); }

 private:
  std::string folder_;
};

}  // namespace numloto::fuzz
