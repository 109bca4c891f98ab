#include "run/folders.h"

#include "text/paths.h"

namespace numloto {

std::string DatDir;
std::string WorkDir;
std::string ResultDir;

void InitFolders(const std::string& baseFolder) {
  const std::string base = IncludeTrailingDelimiter(baseFolder);
  DatDir = base + "dat/";
  WorkDir = base + "work/";
  ResultDir = base + "result/";
}

void InitFolders() { InitFolders(ExecutableFolder()); }

}  // namespace numloto
