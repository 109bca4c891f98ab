#pragma once
// Whole-file reads. Paths are UTF-8.
#include <string>
#include <string_view>

namespace numloto {

// Throws EFOpenError with the path when the file cannot be opened or read,
// at once when it is no regular file (a folder, FIFO, socket or device).
std::string LoadFileBytes(const std::string& path);

// Reads the whole regular file open as `fd` into `bytes`. False when it
// cannot be read or is no regular file, with `error` the system's reason
// number: EISDIR for a folder, 0 for a FIFO, socket or device (refused by
// the program, not the system).
bool ReadOpenFile(int fd, std::string& bytes, int& error);

}  // namespace numloto
