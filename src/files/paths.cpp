/*
 * Splits a path at its last "/" and adds one at its end; the two filesystem calls report failure
 * through an error_code instead of throwing.
 */
#include "files/paths.h"

#include <filesystem>
#include <system_error>

namespace numloto {

std::string ExtractFileName(std::string_view path) {
  auto p = path.rfind(kPathDelim);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
  auto p = path.rfind(kPathDelim);
  // The delimiter is kept, so "a/b" gives "a/" and "/x" gives "/".
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string IncludeTrailingDelimiter(std::string_view path) {
  std::string s(path);
  if (!s.empty() && s.back() != kPathDelim) s += kPathDelim;
  return s;
}

int ForceDirectories(const std::string& path) noexcept {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec.value();
}

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link yields "" rather than an error.
  if (ec) return std::string();
  return IncludeTrailingDelimiter(ExtractFilePath(exe.string()));
}

}  // namespace numloto
