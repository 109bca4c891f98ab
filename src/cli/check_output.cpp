/*
 * Renders checked tickets in one of three formats. WriteChecks picks the format and hands each
 * ticket to WriteText, WriteCsvRow or Json. Each of these reads the same three parts of a
 * TCheckedTicket: the ticket, its check summary and its list of hits. kCsvTiers sets the tier
 * columns for both the CSV header and every row, so the two stay aligned.
 */
#include "cli/check_output.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "history/ticket_list.h"

namespace numloto {
namespace {

using nlohmann::ordered_json;

// This fixed order is walked by the header loop in WriteChecks and again in WriteCsvRow, so
// reordering it moves both sides together.
constexpr std::array<TTier, 10> kCsvTiers = {trFirst,    trSecond, trThird,       trFourth, trFifth,
                                             trStraight, trBox,    trSetStraight, trSetBox, trMini};

// Turns DateText's slashes into dashes for CSV and JSON, so 2004/11/13 becomes 2004-11-13.
std::string IsoDate(std::int32_t yyyymmdd) {
  std::string date = DateText(yyyymmdd);
  for (char& c : date)
    if (c == '/') c = '-';
  return date;
}

void WriteText(std::ostream& out, const TCheckedTicket& t) {
  const TTicketCheck& c = t.Check;
  out << TicketEntryText(t.Id, t.Ticket) << '\n';
  if (c.HasNewest) {
    out << "  最新 第" << c.Newest.Number << "回 " << DateText(c.Newest.Date) << ": "
        << HitText(c.NewestTier, c.NewestConflict) << '\n';
  } else {
    out << "  最新 なし\n";
  }
  out << "  抽せん " << c.Covered << "回、当せん " << c.TotalWins() << "回: " << WinsText(t.Ticket, c) << '\n';
  // Hits are stored oldest first, so walking them in reverse prints the newest draw first.
  for (auto hit = t.Hits.rbegin(); hit != t.Hits.rend(); ++hit)
    out << "  第" << hit->Draw.Number << "回 " << DateText(hit->Draw.Date) << "  "
        << DrawNumbersText(t.Ticket.Kind, hit->Draw) << "  " << HitText(hit->Tier, hit->Conflict) << '\n';
}

void WriteCsvRow(std::ostream& out, const TCheckedTicket& t) {
  const TTicket& k = t.Ticket;
  const TTicketCheck& c = t.Check;
  const std::vector<TTier> tiers = TicketTiers(k);
  // An id of 0 and a range end of 0 both mean unset, and are written as empty fields rather than
  // "0".
  out << (t.Id ? std::to_string(t.Id) : "") << ',' << GameKey(k.Kind) << ',' << TicketNumbersText(k) << ','
      << PlayTypeKey(k.Type) << ',' << (k.From ? std::to_string(k.From) : "") << ','
      << (k.To ? std::to_string(k.To) : "") << ',' << c.Covered << ',';
  if (c.HasNewest) {
    out << c.Newest.Number << ',' << IsoDate(c.Newest.Date) << ',' << HitText(c.NewestTier, c.NewestConflict);
  } else {
    // Together with the comma written before it, this leaves the newest, newest_date and
    // newest_result columns empty.
    out << ",,";
  }
  out << ',' << c.TotalWins();
  for (TTier tier : kCsvTiers) {
    out << ',';
    // A tier the ticket cannot win stays an empty cell, which keeps it apart from a count of 0.
    if (std::find(tiers.begin(), tiers.end(), tier) != tiers.end()) out << c.Wins[tier];
  }
  out << ',' << c.Conflicts << "\r\n";
}

ordered_json Json(const TCheckedTicket& t) {
  const TTicket& k = t.Ticket;
  const TTicketCheck& c = t.Check;
  ordered_json numbers = ordered_json::array();
  for (int n = 0; n < k.Count(); ++n) numbers.push_back(k.Numbers[static_cast<std::size_t>(n)]);
  ordered_json wins = ordered_json::object();
  for (TTier tier : TicketTiers(k)) wins[std::string(TierKey(tier))] = c.Wins[tier];
  ordered_json newest = nullptr;
  if (c.HasNewest)
    newest = {{"number", c.Newest.Number},
              {"date", IsoDate(c.Newest.Date)},
              {"result", HitText(c.NewestTier, c.NewestConflict)},
              {"conflict", c.NewestConflict}};
  ordered_json hits = ordered_json::array();
  for (const TTicketHit& hit : t.Hits)
    hits.push_back({{"number", hit.Draw.Number},
                    {"date", IsoDate(hit.Draw.Date)},
                    {"numbers", DrawNumbersText(k.Kind, hit.Draw)},
                    {"result", HitText(hit.Tier, hit.Conflict)},
                    {"conflict", hit.Conflict}});
  // Maps 0 (no id, or an unset range end) to JSON null.
  const auto orNull = [](std::int64_t n) { return n ? ordered_json(n) : ordered_json(); };
  return {{"id", orNull(t.Id)},
          {"game", GameKey(k.Kind)},
          {"name", DrawShape(k.Kind).Name},
          {"numbers", numbers},
          {"type", k.Type != ptNone ? ordered_json(PlayTypeKey(k.Type)) : ordered_json()},
          {"from", orNull(k.From)},
          {"to", orNull(k.To)},
          {"draws", c.Covered},
          {"conflicts", c.Conflicts},
          {"newest", newest},
          {"wins", wins},
          {"hits", hits}};
}

}  // namespace

void WriteChecks(std::ostream& out, const std::vector<TCheckedTicket>& tickets, TCheckFormat format) {
  switch (format) {
    case TCheckFormat::cfText:
      for (std::size_t k = 0; k < tickets.size(); ++k) {
        // Puts a blank line only between tickets, never before the first one or after the last.
        if (k) out << '\n';
        WriteText(out, tickets[k]);
      }
      break;
    case TCheckFormat::cfCsv:
      out << "ticket,game,numbers,type,from,to,draws,newest,newest_date,newest_result,wins";
      for (TTier tier : kCsvTiers) out << ',' << TierKey(tier);
      out << ",conflicts\r\n";
      for (const TCheckedTicket& t : tickets) WriteCsvRow(out, t);
      break;
    case TCheckFormat::cfJson: {
      ordered_json list = ordered_json::array();
      for (const TCheckedTicket& t : tickets) list.push_back(Json(t));
      // ordered_json keeps keys in insertion order, and dump(2) indents each level by two spaces.
      out << ordered_json{{"tickets", list}}.dump(2) << '\n';
      break;
    }
  }
}

}  // namespace numloto
