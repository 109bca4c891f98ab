#pragma once
// Rows of the common NUMBERS past-draw page.
#include "analyze/analyze_context.h"

namespace numloto {

// Reads the blocks of ctx.Lines: a line "回別", up to five draw lines, a line
// "抽せん日", their date lines, two lines skipped, their NUMBERS3 values, two
// lines skipped, their NUMBERS4 values (whole lines compared as CP932
// bytes). For each draw in order it appends
//   "NUM3,<draw>,<date>,<ShortDateField(date)>,<NUMBERS3 value>" and then
//   "NUM4,<draw>,<date>,<ShortDateField(date)>,<NUMBERS4 value>".
//
// Throws ERangeError "Range check error" at a sixth draw line in a block,
// EListError with the index read when a block runs past the last line, and
// ShortDateField's error for a bad date.
void ParseNumbersPast(TAnalyzeContext& ctx);

}  // namespace numloto
