/*
 * Keeps the ticket list in the settings file: LoadTickets parses the stored array, and
 * UpdateTickets reads, changes and writes it back inside a single UpdateSettings call.
 */
#include "history/ticket_store.h"

#include "settings/user_settings.h"

namespace numloto {

TTicketList LoadTickets(const std::string& path) { return TTicketList::FromJson(LoadSettings(path).Tickets()); }

void UpdateTickets(const std::string& path, const std::function<void(TTicketList&)>& change) {
  UpdateSettings(path, [&change](TSettings& settings) {
    TTicketList list = TTicketList::FromJson(settings.Tickets());
    change(list);
    settings.SetTickets(list.ToJson());
  });
}

}  // namespace numloto
