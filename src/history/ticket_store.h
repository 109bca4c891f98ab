#pragma once
// The player's tickets where they are kept: the array "tickets" of the
// user's settings file, which the window and the command share.
#include <functional>
#include <string>

#include "history/ticket_list.h"

namespace numloto {

// The user's settings file: $XDG_CONFIG_HOME/numloto/settings.json, or
// ~/.config/numloto/settings.json when that variable is unset or no
// absolute path.
std::string UserSettingsFile();

// The tickets stored in the settings file at `path`; none when the file or
// the array is not there yet. Throws what reading the settings throws (a
// file that cannot be read, no JSON object, "tickets" no array).
TTicketList LoadTickets(const std::string& path);

// Reads the stored tickets, hands them to `change` and stores what it
// leaves, as one change of the settings file (atomic, and under its lock,
// so that a program writing the file at the same time loses nothing).
// Nothing is stored when `change` throws, and the file is left as it is.
void UpdateTickets(const std::string& path, const std::function<void(TTicketList&)>& change);

}  // namespace numloto
