#pragma once
// Hands every entry of a folder to a visitor, in the order the file system
// gives them, dot files included; "." and ".." are never visited.
#include <functional>
#include <string>
#include <string_view>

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

// Asked before each entry of a page run; true stops the run there.
using TStopRequest = std::function<bool()>;

// A page run: clears Log, logs FirstLine, walks Folder (depth 0) with the
// visitor, logs "  対象のファイルがありません: <Folder>" when the folder held
// no file (missing, empty, or only sub-folders), and logs LastLine once every file saved meanwhile is in place
// and on the disk (one save batch for the whole run). When an error ends
// the run, what was saved before it is put in place and the error passes on.
// When Stop (may be empty) answers true, the pages done so far are put in
// place and EAbort is thrown instead of LastLine.
void RunPages(const std::string& Folder, TLogTarget& Log, std::string_view FirstLine, std::string_view LastLine,
              const TWalkEvent& Visitor, const TStopRequest& Stop = {});

// The same with a page visitor that takes the run's context (which holds
// its log target as `Log` and its stop request as `Stop`) first.
template <class TContext>
void RunPages(const std::string& Folder, TContext& ctx, std::string_view FirstLine, std::string_view LastLine,
              bool (*Visit)(TContext&, const std::string& Path, bool IsFile, int Depth, bool& Descend)) {
  RunPages(
      Folder, ctx.Log, FirstLine, LastLine,
      [&ctx, Visit](const std::string& path, bool isFile, int depth, bool& descend) {
        return Visit(ctx, path, isFile, depth, descend);
      },
      ctx.Stop);
}

}  // namespace numloto
