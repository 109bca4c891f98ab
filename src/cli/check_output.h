#pragma once
// What the 当せん確認 tab shows, printed for a terminal or a script.
#include <cstdint>
#include <ostream>
#include <vector>

#include "history/ticket_check.h"

namespace numloto {

// A ticket to print: its id (0 for one given on the command line), the
// ticket, its check and the draws it won in (and the conflicts it covers).
struct TCheckedTicket {
  std::int64_t Id = 0;
  TTicket Ticket;
  TTicketCheck Check;
  std::vector<TTicketHit> Hits;
};

enum class TCheckFormat { cfText, cfCsv, cfJson };

// Writes `tickets`, in that order, to `out` (UTF-8):
//   text: per ticket a line "購入番号 ID: GAME NUMBERS TYPE (RANGE)" (no
//         "購入番号 ID: " for a ticket without an id, no range for every
//         draw), "  最新 第N回 yyyy/mm/dd: RESULT" (or "  最新 なし"),
//         "  抽せん N回、当せん M回: WINS" (WinsText), then each draw of
//         Hits, newest first, "  第N回 yyyy/mm/dd  NUMBERS  RESULT"; a
//         blank line between tickets;
//   csv:  a header row "ticket,game,numbers,type,from,to,draws,newest,
//         newest_date,newest_result,wins,first,second,third,fourth,fifth,
//         straight,box,set_straight,set_box,mini,conflicts" and a row per
//         ticket, as the tab's table has it (game as the command spells it,
//         type as PlayTypeKey, dates yyyy-mm-dd, a tier the ticket cannot
//         win empty, an unset range end empty); lines end in CR LF;
//   json: {"tickets": [...]}, each {"id" (null without one), "game",
//         "name", "numbers", "type" (null for LOTO), "from", "to" (null
//         when unset), "draws", "conflicts", "newest" (null, or {"number",
//         "date", "result", "conflict"}), "wins" ({TierKey: count} for
//         the ticket's tiers), "hits" ([{"number", "date", "numbers",
//         "result", "conflict"}], ascending)}.
void WriteChecks(std::ostream& out, const std::vector<TCheckedTicket>& tickets, TCheckFormat format);

}  // namespace numloto
