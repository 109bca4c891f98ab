#pragma once
// The three working folders, each ending in "/". Fixed once at start-up,
// before the application object exists.
#include <string>
#include <string_view>

namespace numloto {

extern std::string DatDir;     // downloaded pages
extern std::string WorkDir;    // cleaned pages
extern std::string ResultDir;  // result files
// The acquisitions' validators file, beside the three (never inside them,
// which the runs walk).
extern std::string ValidatorsFile;

// Beside the executable when the user may write there, otherwise under the
// user's data folder; never the current directory.
void InitFolders();
// From a given folder (tests place the three folders where they like).
void InitFolders(const std::string& baseFolder);

// The folder the three go in, ending in "/": the executable's own folder when
// it is writable (a build folder, a portable copy), else
// $XDG_DATA_HOME/numloto/, else $HOME/.local/share/numloto/. A variable that
// is empty or not an absolute path counts as unset. With neither, the
// executable's folder stays, and the first save there reports the failure.
std::string BaseFolder(const std::string& exeFolder, bool exeFolderWritable, std::string_view xdgDataHome,
                       std::string_view home);

// Whether the user may keep the folders in the executable's folder: a folder
// they can create entries in, and not the bin/ folder of an installed copy
// (whose prefix holds our metainfo): root can write /usr/bin, but data never
// belongs there.
bool ExecutableFolderWritable(const std::string& exeFolder);

}  // namespace numloto
