#pragma once
// The player's tickets where they are kept: the array "tickets" of the
// user's settings file, which the window and the command share.
#include <functional>
#include <string>

#include "history/ticket_list.h"

namespace numloto {

// The tickets stored in the settings file at `path` (UserSettingsPath() of
// settings/user_settings.h for the user's); none when the file or the
// array is not there yet. Throws ESettingsError when the file cannot be
// read or "tickets" is no array.
TTicketList LoadTickets(const std::string& path);

// Reads the stored tickets, hands them to `change` and stores what it
// leaves, as one change of the settings file (atomic, and under its lock,
// so that a program writing the file at the same time loses nothing).
// Nothing is stored when `change` throws, and the file is left as it is.
// Throws as UpdateSettings does.
void UpdateTickets(const std::string& path, const std::function<void(TTicketList&)>& change);

}  // namespace numloto
