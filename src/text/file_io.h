#pragma once
// Whole-file reads and atomic whole-file writes. Paths are UTF-8.
#include <string>
#include <string_view>

namespace numloto {

// Throws EFOpenError with the path when the file cannot be opened or read,
// at once when it is no regular file (a folder, FIFO, socket or device).
std::string LoadFileBytes(const std::string& path);

// Writes beside the target and renames over it, so the old file or the new
// one is there afterwards, never half of one. Throws EFCreateError with the
// path on any failure (the temporary file is removed).
void SaveFileBytes(const std::string& path, std::string_view bytes);

}  // namespace numloto
