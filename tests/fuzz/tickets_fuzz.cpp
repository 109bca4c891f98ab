// The player's tickets: the short form ("LOTO6:1,5,12,23,34,41"), the
// fields a person types, and the stored list's JSON. The input's first
// byte is the fields' game; then, split at NUL bytes: a short form, the
// fields' numbers, type, first and last draw, and a JSON text.
//
// Properties: a refusal is the library's own, a message, and nothing
// escapes; a ticket read is one TicketProblem finds nothing wrong with,
// with its LOTO numbers ascending and nothing past its count; printed and
// read again, in the short form, as fields and as stored JSON, it is the
// same ticket; a list read from any JSON is read again the same from the
// JSON it writes; edits made to a copy of a list and applied to the stored
// one give the copy, and keep what another program stored meanwhile.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "history/ticket_list.h"
#include "history/tickets.h"

namespace {

using namespace numloto;
using nlohmann::json;

void CheckTicket(const TTicket& ticket) {
  FUZZ_CHECK(TicketProblem(ticket).empty());
  const int count = ticket.Count();
  FUZZ_CHECK(std::all_of(ticket.Numbers.begin() + count, ticket.Numbers.end(), [](std::uint8_t n) { return n == 0; }));
  if (!DrawShape(ticket.Kind).Positional)
    FUZZ_CHECK(std::is_sorted(ticket.Numbers.begin(), ticket.Numbers.begin() + count, std::less_equal<>()));
  (void)TicketEntryText(1, ticket);

  // The short form holds no range.
  TTicket again;
  FUZZ_CHECK(ReadTicketText(TicketText(ticket), again).empty());
  TTicket bare = ticket;
  bare.From = bare.To = 0;
  FUZZ_CHECK(again == bare);

  // As the tables and the settings file spell it, the range as 第N回.
  const auto draw = [](std::int64_t n) { return n == 0 ? std::string() : "第" + std::to_string(n) + "回"; };
  const TTicketFields fields{ticket.Kind, TicketNumbersText(ticket), std::string(PlayTypeKey(ticket.Type)),
                             draw(ticket.From), draw(ticket.To)};
  FUZZ_CHECK(ReadTicket(fields, again).empty());
  FUZZ_CHECK(again == ticket);

  TTicketList list;
  const std::int64_t id = list.Add(ticket);
  const TTicketList read = TTicketList::FromJson(json::parse(list.ToJson().dump()));
  FUZZ_CHECK(read.Entries.size() == 1 && read.Entries[0].Id == id && read.Entries[0].Ticket == ticket);
}

void CheckList(const json& value) {
  const TTicketList list = TTicketList::FromJson(value);
  FUZZ_CHECK(list.Entries.size() == (value.is_array() ? value.size() : 0));
  std::vector<std::int64_t> ids;
  for (const TTicketEntry& e : list.Entries) {
    FUZZ_CHECK(e.Id >= 1);
    ids.push_back(e.Id);
    FUZZ_CHECK(e.Ticket.has_value() == e.Problem.empty());
    if (e.Ticket) CheckTicket(*e.Ticket);
    (void)TicketEntryText(e);
  }
  std::sort(ids.begin(), ids.end());
  FUZZ_CHECK(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
  FUZZ_CHECK(list.Problems().size() ==
             static_cast<std::size_t>(std::count_if(list.Entries.begin(), list.Entries.end(),
                                                    [](const TTicketEntry& e) { return !e.Ticket; })));

  // Stored and read again: every entry in its place with its ticket or its
  // problem, under its id unless it is no object (which has no place for
  // one).
  const TTicketList again = TTicketList::FromJson(json::parse(list.ToJson().dump()));
  FUZZ_CHECK(again.Entries.size() == list.Entries.size());
  for (std::size_t k = 0; k < list.Entries.size(); ++k) {
    const TTicketEntry& was = list.Entries[k];
    const TTicketEntry& now = again.Entries[k];
    FUZZ_CHECK(now.Ticket == was.Ticket && now.Problem == was.Problem);
    if (was.Ticket || json::parse(was.Raw).is_object()) FUZZ_CHECK(now.Id == was.Id);
  }
}

bool SameEntry(const TTicketEntry& a, const TTicketEntry& b) {
  return a.Id == b.Id && a.Ticket == b.Ticket && a.Problem == b.Problem && a.Raw == b.Raw;
}

// A copy of `list` edited: its first entry removed, its last ticket
// replaced by `changed`, `added` added.
void CheckEdits(const TTicketList& list, const std::optional<TTicket>& changed, const std::optional<TTicket>& added) {
  TTicketList after = list;
  if (!after.Entries.empty()) FUZZ_CHECK(after.Remove(after.Entries.front().Id));
  for (auto e = after.Entries.rbegin(); changed && e != after.Entries.rend(); ++e) {
    if (!e->Ticket) continue;
    FUZZ_CHECK(after.Replace(e->Id, *changed));
    break;
  }
  if (added) after.Add(*added);

  TTicketList stored = list;
  ApplyEdits(list, after, stored);
  // The same entries under the same ids (a ticket removed and one added
  // under its id may keep its place).
  FUZZ_CHECK(stored.Entries.size() == after.Entries.size());
  for (const TTicketEntry& e : after.Entries)
    FUZZ_CHECK(stored.Find(e.Id) != nullptr && SameEntry(*stored.Find(e.Id), e));

  // Another program added a ticket to the stored list meanwhile: it stays,
  // and so does every ticket of the copy.
  if (!added) return;
  stored = list;
  const std::int64_t other = stored.Add(*added);
  const TTicketEntry kept = *stored.Find(other);
  ApplyEdits(list, after, stored);
  FUZZ_CHECK(stored.Find(other) != nullptr && SameEntry(*stored.Find(other), kept));
  for (const TTicketEntry& e : after.Entries) {
    if (!e.Ticket) continue;
    FUZZ_CHECK(std::any_of(stored.Entries.begin(), stored.Entries.end(),
                           [&](const TTicketEntry& s) { return s.Ticket == e.Ticket; }));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TFuzzInput in(data, size);
  TTicketFields fields;
  fields.Kind = AllDrawKinds[in.Byte() % kDrawKinds];
  const std::string_view shortForm = in.Part();
  fields.Numbers = in.Part();
  fields.Type = in.Part();
  fields.From = in.Part();
  fields.To = in.Part();
  const std::string_view jsonText = in.Rest();

  TTicket ticket;
  std::optional<TTicket> fromText;
  std::optional<TTicket> fromFields;
  if (ReadTicketText(shortForm, ticket).empty()) {
    CheckTicket(ticket);
    fromText = ticket;
  }
  if (ReadTicket(fields, ticket).empty()) {
    CheckTicket(ticket);
    fromFields = ticket;
  }

  // Only JSON the settings library would have read reaches the list.
  const json value = json::parse(jsonText, nullptr, false);
  if (value.is_discarded()) return 0;
  CheckList(value);
  CheckEdits(TTicketList::FromJson(value), fromText, fromFields);
  return 0;
}
