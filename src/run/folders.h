#pragma once
// The three working folders beside the executable, each ending in "/".
// Fixed once at start-up, before the application object exists.
#include <string>

namespace numloto {

extern std::string DatDir;     // downloaded pages
extern std::string WorkDir;    // cleaned pages
extern std::string ResultDir;  // result files

// From the executable's real path, never the current directory.
void InitFolders();
// From a given folder (tests place the three folders where they like).
void InitFolders(const std::string& baseFolder);

}  // namespace numloto
