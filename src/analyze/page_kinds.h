#pragma once
// Recognises cleaned pages by file name and writes their result files.
#include <string>

#include "regex/reg_exp.h"
#include "shell/activity_log.h"
#include "text/line_list.h"

namespace numloto {

struct TAnalyzeContext {
  TLineList& Lines;
  TLineList& Rows;
  TRegExp& RegExp;
  TLogTarget& Log;
  std::string ResultDir;  // ends in "/"
};

// The analysis visitor: never enters sub-folders, never asks to stop.
bool AnalyzePage(TAnalyzeContext& ctx, const std::string& Path, bool IsFile, int Depth, bool& Descend);

}  // namespace numloto
