#pragma once
// Rows of the past-draw pages of MINI LOTO and LOTO6.
#include "analyze/analyze_context.h"

namespace numloto {

// Every line of ctx.Lines holding 第<digits>回 starts a draw: the row is
// "MINI_LOTO", that line, the date line after it, ShortDateField of the date
// line, and the six lines after that, joined by ","; the eight lines are
// consumed (a heading among them is a field, not a draw). Appends to
// ctx.Rows; sets the pattern of ctx.RegExp.
//
// Throws EListError with the index read when a draw runs past the last
// line, or ShortDateField's error for a bad date (the date is converted
// before the lines after it are read).
void ParseMiniLotoPast(TAnalyzeContext& ctx);

// As ParseMiniLotoPast with "LOTO6" and seven lines after the date (nine
// lines a draw).
void ParseLoto6Past(TAnalyzeContext& ctx);

}  // namespace numloto
