#pragma once
// numloto-cli tickets list | add GAME NUMBERS... [--type TYPE] [--from N]
// [--to M] | remove ID, and numloto-cli check [GAME] [--ticket TICKET]...
// [--format text|csv|json]: the player's tickets kept in the user's
// settings file, and checked against the draws of result/.
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace numloto {

struct TTicketArgs {
  std::string Game;                  // tickets add: GAME; check: the game to check, or every one
  std::vector<std::string> Numbers;  // tickets add: joined by blanks
  std::string Type, From, To;        // tickets add
  std::int64_t Id = 0;               // tickets remove
  std::vector<std::string> Given;    // check --ticket
  std::string Format = "text";       // check
};

// Adds the commands "tickets" (with list, add and remove) and "check" to
// `app`, their values going to `args`.
void AddTicketCommands(CLI::App& app, TTicketArgs& args);

// Runs "tickets" or "check" (`app` parsed, one of them chosen) and returns
// the exit status: a ticket that is none, an id not stored or a stored list
// that cannot be changed is a usage error (the message on stderr, nothing
// saved); a settings file that cannot be read or written ends in an error.
// `quiet` leaves out what add and remove say they did.
int RunTicketCommand(const CLI::App& app, const TTicketArgs& args, bool quiet);

}  // namespace numloto
