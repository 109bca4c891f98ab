#pragma once
// What the statistics tab shows, printed for a terminal or a script.
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "history/draw_history.h"

namespace numloto {

// The name the command gives a kind: "numbers3", "numbers4", "miniloto",
// "loto6".
std::string_view KindArgument(TDrawKind kind);
// The kind a name gives, nothing for another name.
std::optional<TDrawKind> KindFromArgument(std::string_view name);

enum class TStatsFormat { sfText, sfCsv, sfJson };

// Writes the statistics of `kinds`, in that order, to `out` (UTF-8):
//   text: per kind its name, the tab's summary line and its table as the
//         tab shows it (LOTO: 数字, 出現回数, ボーナス, 出現率, 未出現回数;
//         NUMBERS: 位 first), columns aligned, a blank line between kinds;
//   csv:  one header row "kind,place,number,drawn,bonus,share,since", then
//         one row per number (LOTO, place empty) or per place and digit
//         (NUMBERS, place 1 for the leftmost digit, bonus empty); share is
//         drawn / draws with six decimals; lines end in CR LF (RFC 4180);
//   json: an object with "files", "unreadable_files", "other_rows" and one
//         member per kind, named as above, holding "name", "draws",
//         "first" and "last" ({"number", "date" as yyyy-mm-dd}, null when
//         there are no draws), "missing" ([{"first", "last"}]),
//         "missing_count", "skipped_rows", "skipped_at" ([{"file",
//         "line"}]), "conflicts" and "counts" ([{"place" (null for LOTO),
//         "number", "drawn", "bonus" (null for NUMBERS), "share",
//         "since"}]).
void WriteStats(std::ostream& out, const TDrawHistory& history, const std::vector<TDrawKind>& kinds,
                TStatsFormat format);

}  // namespace numloto
