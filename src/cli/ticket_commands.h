#pragma once
// numloto-cli tickets list | add GAME NUMBERS... [--type TYPE] [--from N]
// [--to M] | remove ID, and numloto-cli check [GAME] [--ticket TICKET]...
// [--format text|csv|json]: the player's tickets kept in the user's
// settings file, and checked against the draws of result/.
#include <ostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "history/new_draws.h"

namespace CLI {
class App;
}

namespace numloto {

struct TTicketArgs {
  std::string Game;                  // tickets add: GAME; check: the game to check, or every one
  std::vector<std::string> Numbers;  // tickets add: joined by blanks
  std::string Type, From, To;        // tickets add
  std::string Id;                    // tickets remove
  std::vector<std::string> Given;    // check --ticket
  std::string Format = "text";       // check
};

// Adds the commands "tickets" (with list, add and remove) and "check" to
// `app`, their help in the user's words (words.h), their values going to
// `args`. Call before SpeakTheUsersLanguage.
void AddTicketCommands(CLI::App& app, TTicketArgs& args);

// What is wrong with the command line of "tickets" or "check" (`app`
// parsed, one of them chosen), in the user's words; "" when nothing is.
std::string TicketUsageProblem(const CLI::App& app, const TTicketArgs& args);

// Runs "tickets" or "check" (`app` parsed, one of them chosen) and returns
// the exit status: a ticket that is none, an id not stored or a stored list
// that cannot be changed is a usage error (the message on stderr, nothing
// saved); a settings file that cannot be read or written ends in an error,
// as does a check with no result files or one that cannot be read (the
// reason on stderr, nothing on stdout).
// `quiet` leaves out what add and remove say they did.
int RunTicketCommand(const CLI::App& app, const TTicketArgs& args, bool quiet);

// What the stored tickets won among the draws a run brought (`news`, of
// the history `after`), one line each (NewDrawWinLines); none when they
// won nothing. A settings file that cannot be read is reported to
// `console` as an error, and no line is given.
std::vector<std::string> NewDrawWins(TConsole& console, const TNewDraws& news, const TDrawHistory& after);

}  // namespace numloto
