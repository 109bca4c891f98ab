#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#include <map>
#include <string>
#include <string_view>

namespace numloto::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The folder, ending in "/".
  const std::string& Path() const { return path_; }
  // Writes `bytes` to Path() + relative, creating parent folders.
  std::string Write(std::string_view relative, std::string_view bytes) const;

 private:
  std::string path_;
};

// The whole file, or a test failure when it cannot be read.
std::string ReadFile(const std::string& path);

// Everything under `folder` by its path: a file's bytes, "<folder>" for a
// folder.
std::map<std::string, std::string> Snapshot(const std::string& folder);

}  // namespace numloto::test
