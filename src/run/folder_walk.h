#pragma once
// Hands every entry of a folder to a visitor, in the order the file system
// gives them, dot files included; "." and ".." are never visited.
#include <functional>
#include <string>

#include "run/activity_log.h"

namespace numloto {

// Path: the folder with a trailing "/" followed by the entry's name.
// IsFile: false for a sub-folder (a link to a folder too), true for anything
// else.
// Depth: the depth the walk was called with.
// Descend: arrives true for a sub-folder; clear it to keep the walk out.
// Returns true to stop enumerating the current folder.
using TWalkEvent = std::function<bool(const std::string& Path, bool IsFile, int Depth, bool& Descend)>;

// A missing or unreadable folder yields no calls. Errors raised by the
// visitor pass to the caller, the enumeration closed.
void WalkFolder(const std::string& Folder, int Depth, const TWalkEvent& Visitor);

// How the page visitors of the runs begin: a sub-folder is left out
// (Descend cleared, false returned); a file is logged as "  対象: <Path>"
// and true returned, for the visitor to go on with.
bool BeginPageVisit(const std::string& Path, bool IsFile, bool& Descend, TLogTarget& Log);

}  // namespace numloto
