#pragma once
// The list of draws and what a run brought, printed for a terminal or a
// script.
#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "history/draw_history.h"
#include "history/new_draws.h"

namespace numloto {

enum class TDrawsFormat { dfText, dfCsv, dfJson };

// "text", "csv" or "json"; dfText for another name.
TDrawsFormat DrawsFormatFromName(std::string_view name);

// The draws of `kinds`, in that order, each kind newest first and at most
// its `last` newest (all when 0), to `out` (UTF-8):
//   text: per kind its name, then its list as the window shows it (回,
//         抽せん日, 当せん番号 or 本数字, ボーナス数字), columns aligned, a
//         blank line between kinds;
//   csv:  one header row "kind,number,date,n1,n2,n3,n4,n5,n6,bonus", then
//         one row per draw: the kind as the command names it, the draw
//         number, the date as yyyy-mm-dd, the digits from the left (NUMBERS)
//         or the main numbers ascending (LOTO), empty past the kind's
//         count, and the bonus (empty for NUMBERS); lines end in CR LF;
//   json: an object with one member per kind, named as the command names
//         it, holding an array of {"number", "date" (yyyy-mm-dd), "numbers"
//         (as in csv), "bonus" (null for NUMBERS)}.
void WriteDraws(std::ostream& out, const TDrawHistory& history, const std::vector<TDrawKind>& kinds, std::size_t last,
                TDrawsFormat format);

// What a run brought: text as NewDrawsLines gives it, one line each; csv and
// json as WriteDraws writes the new draws of every kind.
void WriteNewDraws(std::ostream& out, const TNewDraws& news, TDrawsFormat format);

}  // namespace numloto
