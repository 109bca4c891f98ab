#pragma once
// The statistics as text (UTF-8), as the statistics tab shows them and the
// command prints them: one source for both.
#include <string>

#include "history/draw_history.h"

namespace numloto {

// What stands in for the figures when the history cannot be trusted or is
// empty: the folder or a file that cannot be read (with the system's
// reason), or no result file at all; "" when the figures can be shown.
std::string DrawHistoryState(const TDrawHistory& history);

// The summary line of a kind: the state above when there is one, else
// draws, first and last, missing draw numbers, rows skipped, conflicts, and
// rows of no kind when there are any. Lists name at most five items, then "…".
std::string DrawSummary(TDrawKind kind, const TDrawHistory& history);

// The name of a NUMBERS place, from the left: "千の位" ... "一の位"; ""
// for a place the kind does not have.
std::string PlaceText(TDrawKind kind, int place);

// A number or digit as the table shows it: two digits for LOTO ("05"),
// one for NUMBERS.
std::string ValueText(TDrawKind kind, int value);

// A share as a percentage with one decimal, halves rounded up: "66.7%".
std::string ShareText(double share);

}  // namespace numloto
