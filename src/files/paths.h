#pragma once
// Path helpers. The delimiter is "/"; paths are UTF-8.
#include <string>
#include <string_view>

namespace numloto {

inline constexpr char kPathDelim = '/';

// The part after the last delimiter (all of it when there is none).
std::string ExtractFileName(std::string_view path);
// Everything up to and including the last delimiter ("" when there is none).
std::string ExtractFilePath(std::string_view path);
// The path with a delimiter at its end ("" stays "").
std::string IncludeTrailingDelimiter(std::string_view path);
// Creates the folder and every missing parent; an existing folder is no
// error. Returns 0, or the system's reason number when a folder could not
// be made, which callers may leave alone: a save in that folder fails with
// the same reason.
int ForceDirectories(const std::string& path) noexcept;
// The folder of the running executable (from /proc/self/exe), ending in "/".
std::string ExecutableFolder();

}  // namespace numloto
