#pragma once
// What the analysis of one page works with, and the shape of a row
// extractor: shared by the page-kind table and the extractors.
#include <string>

#include "regex/reg_exp.h"
#include "run/activity_log.h"
#include "run/folder_walk.h"
#include "text/line_list.h"

namespace numloto {

struct TAnalyzeContext {
  TLineList& Lines;  // the page being analysed, CP932 lines
  TLineList& Rows;   // its result rows, CP932
  TRegExp& RegExp;
  TLogTarget& Log;
  std::string ResultDir;   // ends in "/"
  TStopRequest Stop = {};  // asked before each page: true stops the run
};

// Reads ctx.Lines from its first line and appends rows to ctx.Rows; may
// change the pattern of ctx.RegExp; may throw, which ends the run.
using TExtractor = void (*)(TAnalyzeContext& ctx);

}  // namespace numloto
