#pragma once
// Whole-file reads and atomic whole-file writes. Paths are UTF-8.
#include <string>
#include <string_view>

namespace numloto {

// Throws EFOpenError with the path when the file cannot be opened or read,
// at once when it is no regular file (a folder, FIFO, socket or device).
std::string LoadFileBytes(const std::string& path);

// Writes the file into the hidden folder ".partial" of its folder and renames
// it over the target once it is on the disk, so the old file or the new one
// is there whatever happens, never half of one (save_batch.h: inside a
// TSaveBatch the rename waits for the batch's commit). Throws EFCreateError
// with the path when the file cannot be written or a folder stands where it
// should go; nothing is then left behind.
void SaveFileBytes(const std::string& path, std::string_view bytes);

}  // namespace numloto
