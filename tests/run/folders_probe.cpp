// Run by the folder tests from copies they place: prints the three working
// folders, or with "writable FOLDER" whether the folders may go there.
#include <iostream>
#include <string>

#include "run/folders.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "writable") {
    std::cout << (numloto::ExecutableFolderWritable(argv[2]) ? "yes" : "no");
    return 0;
  }
  numloto::InitFolders();
  std::cout << numloto::DatDir << '\n' << numloto::WorkDir << '\n' << numloto::ResultDir;
  return 0;
}
