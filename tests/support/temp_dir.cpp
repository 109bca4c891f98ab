/*
 * Creates a unique folder under the system temporary directory, writes files into it and removes
 * it, with its contents, on destruction. ReadFile and Snapshot read results back. Snapshot walks
 * the folder recursively and keys each entry by its full path.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace numloto::test {

TTempDir::TTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "numloto-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so templ then holds the created
  // path.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ + "/";
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Adding owner rights to the top folder first keeps a test that stripped them from blocking
  // remove_all; ec swallows every error so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::Write(std::string_view relative, std::string_view bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This one check after the write catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT: the test is marked failed and carries on.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    files[e.path().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "<folder>";
  return files;
}

}  // namespace numloto::test
