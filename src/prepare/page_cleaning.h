#pragma once
// Turns a downloaded page into trimmed text lines, one per cell.
#include <string>

#include "regex/reg_exp.h"
#include "shell/activity_log.h"
#include "text/line_list.h"

namespace numloto {

struct TPrepareContext {
  TLineList& Lines;
  TRegExp& RegExp;
  TLogTarget& Log;
  std::string WorkDir;  // ends in "/"
};

// The preparation visitor: never enters sub-folders, never asks to stop.
bool PreparePage(TPrepareContext& ctx, const std::string& Path, bool IsFile, int Depth, bool& Descend);

}  // namespace numloto
