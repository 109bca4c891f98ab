#include "cli/ticket_commands.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <iostream>

#include "cli/check_output.h"
#include "cli/cli.h"
#include "history/draw_summary.h"
#include "history/ticket_store.h"
#include "run/folders.h"
#include "settings/user_settings.h"
#include "text/errors.h"

namespace numloto {
namespace {

// Ends a change of the stored list without saving it: a usage error.
class ERefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

int Flushed() {
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "stdout: " << SystemErrorText(errno) << '\n';
    return kExitRunError;
  }
  return kExitDone;
}

int RunList() {
  for (const TTicketEntry& e : LoadTickets(UserSettingsPath()).Entries) std::cout << TicketEntryText(e) << '\n';
  return Flushed();
}

int RunAdd(const TTicketArgs& args, bool quiet) {
  TTicket ticket;
  const std::string problem =
      ReadTicket({*GameFromName(args.Game), Joined(args.Numbers), args.Type, args.From, args.To}, ticket);
  if (!problem.empty()) {
    std::cerr << problem << '\n';
    return kExitUsage;
  }
  std::int64_t id = 0;
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) { id = list.Add(ticket); });
  if (!quiet) std::cout << TicketEntryText(id, ticket) << '\n';
  return Flushed();
}

int RunRemove(const TTicketArgs& args, bool quiet) {
  std::string removed;
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) {
    const TTicketEntry* entry = list.Find(args.Id);
    if (!entry) throw ERefused("購入番号がありません: " + std::to_string(args.Id));
    removed = TicketEntryText(*entry);
    list.Remove(args.Id);
  });
  if (!quiet) std::cout << "削除しました: " << removed << '\n';
  return Flushed();
}

int RunCheck(const TTicketArgs& args) {
  std::vector<std::pair<std::int64_t, TTicket>> tickets;
  if (!args.Given.empty()) {
    for (const std::string& text : args.Given) {
      TTicket ticket;
      if (const std::string problem = ReadTicketText(text, ticket); !problem.empty()) {
        std::cerr << problem << '\n';
        return kExitUsage;
      }
      tickets.emplace_back(0, ticket);
    }
  } else {
    const TTicketList stored = LoadTickets(UserSettingsPath());
    for (const std::string& problem : stored.Problems()) std::cerr << problem << '\n';
    for (const TTicketEntry& e : stored.Entries)
      if (e.Ticket) tickets.emplace_back(e.Id, *e.Ticket);
    if (stored.Entries.empty()) std::cerr << "購入番号がありません (numloto-cli tickets add で登録できます)\n";
  }
  const TDrawHistory history = ReadDrawHistory(ResultDir);
  if (const std::string state = DrawHistoryState(history); !state.empty()) std::cerr << state << '\n';
  const TTicketChecker checker(history);
  std::vector<TCheckedTicket> checked;
  for (const auto& [id, ticket] : tickets) {
    if (!args.Game.empty() && ticket.Kind != *GameFromName(args.Game)) continue;
    checked.push_back({id, ticket, checker.Check(ticket), checker.Hits(ticket)});
  }
  const TCheckFormat format = args.Format == "csv"    ? TCheckFormat::cfCsv
                              : args.Format == "json" ? TCheckFormat::cfJson
                                                      : TCheckFormat::cfText;
  WriteChecks(std::cout, checked, format);
  return Flushed();
}

}  // namespace

void AddTicketCommands(CLI::App& app, TTicketArgs& args) {
  const auto games = CLI::IsMember({"numbers3", "numbers4", "miniloto", "loto6"});
  CLI::App* tickets =
      app.add_subcommand("tickets", "The player's tickets, kept in the settings file the window shares");
  tickets->require_subcommand(1);
  tickets->add_subcommand("list", "Every stored ticket, with the id it is removed by");
  CLI::App* add = tickets->add_subcommand("add", "Stores a ticket");
  add->add_option("game", args.Game, "numbers3, numbers4, miniloto or loto6")->required()->check(games);
  add->add_option("numbers", args.Numbers,
                  "The numbers, by commas or blanks (1,5,12,23,34,41); NUMBERS digits also together (123)")
      ->required();
  add->add_option("--type", args.Type,
                  "NUMBERS only: straight, box, set or mini (NUMBERS3), or ストレート, ボックス, セット, ミニ");
  add->add_option("--from", args.From, "The first draw it covers: N or 第N回 (default: the first held)")
      ->type_name("N");
  add->add_option("--to", args.To, "The last draw it covers (default: every later one)")->type_name("M");
  CLI::App* remove = tickets->add_subcommand("remove", "Removes the stored ticket ID");
  remove->add_option("id", args.Id, "The id tickets list shows")->required()->check(CLI::PositiveNumber);

  CLI::App* check =
      app.add_subcommand("check", "The stored tickets (or those given) checked against the draws in result/");
  check->add_option("game", args.Game, "numbers3, numbers4, miniloto or loto6 (default: every game)")->check(games);
  check
      ->add_option("--ticket", args.Given,
                   "Checks this ticket instead of the stored ones: GAME:NUMBERS[:TYPE], e.g. LOTO6:1,5,12,23,34,41 or "
                   "NUMBERS3:123:ボックス (may be given more than once)")
      ->type_name("TICKET");
  check->add_option("--format", args.Format, "text, csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}))
      ->capture_default_str();
}

int RunTicketCommand(const CLI::App& app, const TTicketArgs& args, bool quiet) {
  const CLI::App& command = *app.get_subcommands().front();
  try {
    if (command.get_name() == "check") return RunCheck(args);
    const std::string action = command.get_subcommands().front()->get_name();
    if (action == "add") return RunAdd(args, quiet);
    if (action == "remove") return RunRemove(args, quiet);
    return RunList();
  } catch (const ERefused& e) {
    std::cerr << e.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << ErrorBoxText(ErrorMessage(e)) << '\n';
    if (const auto* error = dynamic_cast<const EError*>(&e); error && !error->Detail().empty())
      std::cerr << error->Detail() << '\n';
    return kExitRunError;
  }
}

}  // namespace numloto
