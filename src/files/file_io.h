#pragma once
// Whole-file reads. Paths are UTF-8.
#include <string>
#include <string_view>

namespace numloto {

// Throws EFOpenError with the path when the file cannot be opened or read,
// at once when it is no regular file (a folder, FIFO, socket or device).
std::string LoadFileBytes(const std::string& path);

}  // namespace numloto
