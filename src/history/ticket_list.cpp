/*
 * Converts between the settings file's JSON array and TTicketList, then edits, merges and reports
 * on that list. FromJson sends each element through ReadEntry, which turns the JSON fields back
 * into the text of a TTicketFields so that ReadTicket applies the same checks as typed input. An
 * entry that fails keeps its raw JSON and its message, and ToJson writes it back unchanged. Add,
 * Replace, Remove and Find key on the id alone, and FromJson hands out ids so that none repeats.
 * ApplyEdits merges an edited copy into a freshly read list, and the text and win functions format
 * entries and check them against draw history.
 */
#include "history/ticket_list.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace numloto {
namespace {

using nlohmann::json;

// Compact output with no indent; error_handler_t::replace substitutes invalid UTF-8 in strings
// instead of throwing, so a message can still be built from the value.
std::string JsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A draw number field of an entry: absent or null is 0.
bool DrawField(const json& entry, const char* key, std::string& text) {
  // Leaves `text` untouched for a missing or null key, so the caller's empty string stands and
  // ReadDrawField reads it as 0. A string, float or bool fails here, while an integer becomes
  // decimal text that ReadDrawField then judges, so 0 is refused there.
  const auto at = entry.find(key);
  if (at == entry.end() || at->is_null()) return true;
  if (!at->is_number_integer()) return false;
  text = std::to_string(at->get<std::int64_t>());
  return true;
}

// The ticket an entry holds, or the problem, named as ReadTicket names it.
std::string ReadEntry(const json& entry, TTicket& ticket) {
  // Checked first so the message quotes the whole entry, whatever it is.
  if (!entry.is_object()) return "形が正しくありません: " + JsonText(entry);
  const auto game = entry.find("game");
  // GameFromName also takes the player's spellings, so "LOTO6" or "loto 6" read as a game here,
  // although TicketJson only ever writes GameKey.
  const std::optional<TDrawKind> kind =
      game != entry.end() && game->is_string() ? GameFromName(game->get<std::string>()) : std::nullopt;
  if (!kind) return "ゲームが正しくありません: " + (game == entry.end() ? std::string("なし") : JsonText(*game));
  TTicketFields fields;
  fields.Kind = *kind;
  const auto numbers = entry.find("numbers");
  if (numbers == entry.end() || !numbers->is_array())
    return "数字が正しくありません: " + (numbers == entry.end() ? std::string("なし") : JsonText(*numbers));
  // Each integer is turned into decimal text and the list is joined with commas, so ReadNumbers
  // does the count, range and repeat checks; [1,5,12] becomes "1,5,12".
  for (const json& n : *numbers) {
    if (!n.is_number_integer()) return "数字が正しくありません: " + JsonText(n);
    // A negative number is refused as out of range: its digits alone are.
    fields.Numbers += (fields.Numbers.empty() ? "" : ",") + std::to_string(n.get<std::int64_t>());
  }
  // A null type counts as absent. An empty string is refused here because ReadTicket would
  // otherwise take it as no type.
  if (const auto type = entry.find("type"); type != entry.end() && !type->is_null()) {
    if (!type->is_string()) return "種類が正しくありません: " + JsonText(*type);
    fields.Type = type->get<std::string>();
    if (fields.Type.empty()) return "種類が正しくありません: \"\"";
  }
  // entry.at is reached only when the key exists, since DrawField returns true for a missing key.
  if (!DrawField(entry, "from", fields.From)) return "開始の回が正しくありません: " + JsonText(entry.at("from"));
  if (!DrawField(entry, "to", fields.To)) return "終了の回が正しくありません: " + JsonText(entry.at("to"));
  return ReadTicket(fields, ticket);
}

// Writes the shape FromJson reads: ptNone and zero draw bounds are left out as keys, which
// ReadEntry and DrawField read back as no type and 0, and only Count() numbers are written.
json TicketJson(std::int64_t id, const TTicket& ticket) {
  json entry = {{"id", id}, {"game", GameKey(ticket.Kind)}};
  if (ticket.Type != ptNone) entry["type"] = PlayTypeKey(ticket.Type);
  json numbers = json::array();
  for (int k = 0; k < ticket.Count(); ++k) numbers.push_back(ticket.Numbers[static_cast<std::size_t>(k)]);
  entry["numbers"] = std::move(numbers);
  if (ticket.From != 0) entry["from"] = ticket.From;
  if (ticket.To != 0) entry["to"] = ticket.To;
  return entry;
}

}  // namespace

// Works in two passes. The first reads each element in order and lets it claim its id when that is
// an integer of at least 1 not yet taken. The second numbers the rest from one past the highest
// claimed id, in list order. For example, ids 3, missing, 3, 1 become 3, 4, 5, 1: the second 3 is
// a repeat, and numbering starts at 4.
TTicketList TTicketList::FromJson(const json& array) {
  TTicketList list;
  // Anything but an array, null included, gives an empty list rather than an error.
  if (!array.is_array()) return list;
  std::set<std::int64_t> taken;
  std::vector<std::size_t> unnumbered;
  for (const json& entry : array) {
    // The entry is added before it is read, so every element keeps its position whether or not it
    // is a ticket.
    TTicketEntry& e = list.Entries.emplace_back();
    TTicket ticket;
    if (std::string problem = ReadEntry(entry, ticket); problem.empty()) {
      e.Ticket = ticket;
    } else {
      e.Problem = std::move(problem);
      // Raw is kept only for an entry that failed; ToJson writes that entry back from it.
      e.Raw = JsonText(entry);
    }
    const json* id = nullptr;
    // A non-object has no id to read and is numbered in the second pass.
    if (entry.is_object())
      if (const auto at = entry.find("id"); at != entry.end()) id = &*at;
    // insert(...).second is false for a repeated id, so only its first holder keeps it.
    if (id && id->is_number_integer() && id->get<std::int64_t>() >= 1 && taken.insert(id->get<std::int64_t>()).second) {
      e.Id = id->get<std::int64_t>();
    } else {
      unnumbered.push_back(list.Entries.size() - 1);
    }
  }
  // Counting up from above the largest claimed id, rather than filling gaps, means a renumbered
  // entry cannot collide with a claimed one.
  std::int64_t next = taken.empty() ? 1 : *taken.rbegin() + 1;
  for (std::size_t k : unnumbered) list.Entries[k].Id = next++;
  return list;
}

// A ticket is rewritten from its parsed form, so its spelling and any extra keys are not kept; a
// failed entry is parsed back from Raw.
json TTicketList::ToJson() const {
  json array = json::array();
  for (const TTicketEntry& e : Entries) {
    if (e.Ticket) {
      array.push_back(TicketJson(e.Id, *e.Ticket));
      continue;
    }
    json raw = json::parse(e.Raw, nullptr, false);
    // Only an object can carry an id. Any other value is written without one, and the next
    // FromJson numbers it again.
    if (raw.is_object()) raw["id"] = e.Id;
    array.push_back(std::move(raw));
  }
  return array;
}

// A requested id below 1 or already in use is replaced by one more than the highest present, or 1
// in an empty list. For example, with ids 2 and 7, a request for 2 gives 8.
std::int64_t TTicketList::Add(const TTicket& ticket, std::int64_t id) {
  if (id < 1 || Find(id)) {
    id = 1;
    for (const TTicketEntry& e : Entries) id = std::max(id, e.Id + 1);
  }
  Entries.push_back({id, ticket, "", ""});
  return id;
}

// Overwrites the whole entry, so an entry that was no ticket becomes one, with its Problem and Raw
// cleared; the id and the position stay.
bool TTicketList::Replace(std::int64_t id, const TTicket& ticket) {
  for (TTicketEntry& e : Entries) {
    if (e.Id != id) continue;
    e = {id, ticket, "", ""};
    return true;
  }
  return false;
}

// Erases only the first entry with the id.
bool TTicketList::Remove(std::int64_t id) {
  const auto at = std::find_if(Entries.begin(), Entries.end(), [id](const TTicketEntry& e) { return e.Id == id; });
  if (at == Entries.end()) return false;
  Entries.erase(at);
  return true;
}

const TTicketEntry* TTicketList::Find(std::int64_t id) const {
  const auto at = std::find_if(Entries.begin(), Entries.end(), [id](const TTicketEntry& e) { return e.Id == id; });
  return at == Entries.end() ? nullptr : &*at;
}

// Only entries without a ticket give a line, in list order.
std::vector<std::string> TTicketList::Problems() const {
  std::vector<std::string> lines;
  for (const TTicketEntry& e : Entries)
    if (!e.Ticket) lines.push_back("購入番号 " + std::to_string(e.Id) + " を読めません (" + e.Problem + ")");
  return lines;
}

// Merges by id. Removals come from ids that are in `before` but not in `after`; changes and
// additions come from comparing `after` with `before`. Whatever `stored` holds that `before` did
// not is left alone.
void ApplyEdits(const TTicketList& before, const TTicketList& after, TTicketList& stored) {
  for (const TTicketEntry& old : before.Entries)
    if (!after.Find(old.Id)) stored.Remove(old.Id);
  for (const TTicketEntry& now : after.Entries) {
    const TTicketEntry* old = before.Find(now.Id);
    // Unchanged entries are skipped, so `stored` keeps whatever another writer put under that id;
    // two entries without a ticket compare equal.
    if (old && old->Ticket == now.Ticket) continue;
    // An entry that is no ticket can only be kept or removed.
    if (!now.Ticket) continue;
    // A new entry never calls Replace, so it cannot overwrite an entry another writer added under
    // the same id; Add then picks a fresh id. A changed ticket whose id `stored` no longer holds
    // is added back rather than lost.
    if (!old || !stored.Replace(now.Id, *now.Ticket)) stored.Add(*now.Ticket, now.Id);
  }
}

std::string TicketEntryText(std::int64_t id, const TTicket& ticket) {
  std::string line = id ? "購入番号 " + std::to_string(id) + ": " : "";
  line += std::string(DrawShape(ticket.Kind).Name) + " " + TicketNumbersText(ticket);
  if (ticket.Type != ptNone) line += " " + std::string(PlayTypeText(ticket.Type));
  if (const std::string range = TicketRangeText(ticket); !range.empty()) line += " (" + range + ")";
  return line;
}

std::string TicketEntryText(const TTicketEntry& entry) {
  if (entry.Ticket) return TicketEntryText(entry.Id, *entry.Ticket);
  return "購入番号 " + std::to_string(entry.Id) + ": 読めません (" + entry.Problem + ")";
}

// Hits marked Conflict are dropped. A draw becomes a key only on the first wins[] push, so draws
// with no wins are absent, and each vector follows list order.
std::map<std::int64_t, std::vector<TDrawWin>> WinsByDraw(const TTicketList& tickets, TDrawKind kind,
                                                         const TTicketChecker& checker) {
  std::map<std::int64_t, std::vector<TDrawWin>> wins;
  for (const TTicketEntry& e : tickets.Entries) {
    if (!e.Ticket || e.Ticket->Kind != kind) continue;
    for (const TTicketHit& hit : checker.Hits(*e.Ticket))
      if (!hit.Conflict) wins[hit.Draw.Number].push_back({e.Id, hit.Tier});
  }
  return wins;
}

// Conflicts is searched with binary_search, so it must be sorted ascending. The loop goes over
// kinds, then new draws, then tickets in list order.
std::vector<std::string> NewDrawWinLines(const TTicketList& tickets, const TNewDraws& news, const TDrawHistory& after) {
  std::vector<std::string> lines;
  for (TDrawKind kind : AllDrawKinds) {
    const std::vector<std::int64_t>& conflicts = after[kind].Conflicts;
    for (const TDraw& draw : news[kind]) {
      const std::string head = std::string(DrawShape(kind).Name) + " 第" + std::to_string(draw.Number) + "回: ";
      const bool conflict = std::binary_search(conflicts.begin(), conflicts.end(), draw.Number);
      for (const TTicketEntry& e : tickets.Entries) {
        // A ticket whose range leaves out the draw neither wins nor reports a conflict there, so a
        // conflicting draw that no ticket covers gives no line.
        if (!e.Ticket || e.Ticket->Kind != kind || !e.Ticket->Covers(draw.Number)) continue;
        // A conflicting draw gives one line at the first covering ticket, then stops scanning that
        // draw's tickets.
        if (conflict) {
          lines.push_back(head + "食い違い (当せんを数えません)");
          break;
        }
        // One line per winning ticket, so two tickets winning the same draw give two lines with
        // the same head.
        if (const TTier tier = TicketTier(*e.Ticket, draw); tier != trNone)
          lines.push_back(head + std::string(TierText(tier)) + " (購入番号 " + std::to_string(e.Id) + ")");
      }
    }
  }
  return lines;
}

}  // namespace numloto
