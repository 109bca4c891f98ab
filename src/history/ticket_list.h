#pragma once
// The player's stored tickets, as the user's settings file holds them: a
// JSON array of objects, one per ticket,
//   {"id": 1, "game": "loto6", "numbers": [1, 5, 12, 23, 34, 41]}
//   {"id": 2, "game": "numbers3", "type": "box", "numbers": [1, 2, 3],
//    "from": 6100, "to": 6200}
// "game" as the command spells it, "type" (NUMBERS only) as PlayTypeKey
// spells it, "from" and "to" only when set. The window and the command
// both read and write it; an entry edited by hand into something that is
// no ticket keeps its place and its text, and is named, without costing
// any other ticket.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "history/new_draws.h"
#include "history/ticket_check.h"
#include "history/tickets.h"

namespace numloto {

struct TTicketEntry {
  std::int64_t Id = 0;            // from 1, unique in the list
  std::optional<TTicket> Ticket;  // none when the entry is no ticket
  std::string Problem;            // then why, as ReadTicket names it
  std::string Raw;                // then the entry as read (JSON), written back as it is
};

class TTicketList {
 public:
  std::vector<TTicketEntry> Entries;

  // Reads the settings file's array of tickets (anything but an array
  // reads as none). An entry whose "id" is missing, no whole number from 1
  // or already taken gets the next free one; an entry that is no ticket is
  // kept with its problem.
  static TTicketList FromJson(const nlohmann::json& array);
  // The array to store: each ticket in the form above, each entry that is
  // no ticket as it was read (with its id when it is an object).
  nlohmann::json ToJson() const;

  // Appends a ticket under `id` when that is free, else under the one
  // above the highest, and answers the id.
  std::int64_t Add(const TTicket& ticket, std::int64_t id = 0);
  // Replaces the entry `id` by `ticket`; false when there is none.
  bool Replace(std::int64_t id, const TTicket& ticket);
  // Removes the entry `id`, ticket or not; false when there is none.
  bool Remove(std::int64_t id);
  const TTicketEntry* Find(std::int64_t id) const;

  // One line per entry that is no ticket, naming it:
  // "購入番号 3 を読めません (範囲外の数字です: 44 (LOTO6は1から43まで))".
  std::vector<std::string> Problems() const;
};

// Applies to `stored` what was done to `before` to make `after` (a list
// edited from a copy of the stored one): entries removed from it are
// removed, tickets changed are replaced, tickets added are added (under
// the id `after` gave them when stored has it free). So an edit made while another program changed the
// stored list keeps that program's changes too.
void ApplyEdits(const TTicketList& before, const TTicketList& after, TTicketList& stored);

// An entry as the lists name it: "購入番号 1: LOTO6 01 05 12 23 34 41",
// then the type for NUMBERS and the range in brackets when it has one
// ("購入番号 2: NUMBERS3 123 ボックス (第100回から)"); an entry that is no
// ticket "購入番号 3: 読めません (PROBLEM)". Without an id (0), no
// "購入番号 N: ".
std::string TicketEntryText(std::int64_t id, const TTicket& ticket);
std::string TicketEntryText(const TTicketEntry& entry);

// A stored ticket's win in one draw.
struct TDrawWin {
  std::int64_t TicketId = 0;
  TTier Tier = trNone;
  friend bool operator==(const TDrawWin&, const TDrawWin&) = default;
};

// What the stored tickets won in each draw of `kind` that `checker`'s
// history holds, by draw number: the draws some ticket won in, each with
// its wins in the order of the list. Draws the files disagree on are no
// wins. For the list of draws, which shows the tier beside each draw.
std::map<std::int64_t, std::vector<TDrawWin>> WinsByDraw(const TTicketList& tickets, TDrawKind kind,
                                                         const TTicketChecker& checker);

// The stored tickets' wins among the draws a run brought, kind by kind and
// draw by draw, one line each: "LOTO6 第213回: 3等 (購入番号 2)". A new draw
// the files disagree on that some ticket covers is one line
// "LOTO6 第213回: 食い違い (当せんを数えません)". `after` is the history
// `news` came from.
std::vector<std::string> NewDrawWinLines(const TTicketList& tickets, const TNewDraws& news, const TDrawHistory& after);

}  // namespace numloto
