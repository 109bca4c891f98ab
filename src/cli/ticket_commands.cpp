/*
 * Runs the "tickets" and "check" commands: AddTicketCommands binds their words to one TTicketArgs,
 * TicketUsageProblem checks the parsed line, and RunTicketCommand sends it to list, add, remove or
 * check and turns what they throw into exit statuses. Add and remove change the stored list inside
 * an UpdateTickets callback, where throwing ERefused ends the change unsaved. Check reads result/
 * once and refuses a history whose state text is not empty. RunTicketCommand expects a line
 * TicketUsageProblem accepted: it dereferences the game lookup and converts the id without
 * checking them again.
 */
#include "cli/ticket_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <iostream>

#include "cli/check_output.h"
#include "cli/cli.h"
#include "cli/stats_output.h"
#include "cli/words.h"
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

// Puts one blank between parts and none in front: {"1,5", "12"} gives "1,5 12", and no parts give
// "".
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

// A failed write leaves the stream failed until cleared, so this one check after the flush covers
// every line printed before it.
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
  // The id comes out of the callback and is printed only after UpdateTickets returns, so an update
  // that throws prints nothing.
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) { id = list.Add(ticket); });
  if (!quiet) std::cout << TicketEntryText(id, ticket) << '\n';
  return Flushed();
}

int RunRemove(const TTicketArgs& args, bool quiet) {
  std::string removed;
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) {
    // TicketUsageProblem lets through 1 to 18 digits only, at most 999999999999999999, which stoll
    // always holds in a 64-bit value.
    const TTicketEntry* entry = list.Find(std::stoll(args.Id));
    // Thrown inside the callback, so the list is left unsaved; RunTicketCommand reports it as a
    // usage error.
    if (!entry) throw ERefused("購入番号がありません: " + args.Id);
    // The text is taken before Remove, since `entry` points into the list Remove changes.
    removed = TicketEntryText(*entry);
    list.Remove(entry->Id);
  });
  if (!quiet) std::cout << "削除しました: " << removed << '\n';
  return Flushed();
}

int RunCheck(const TTicketArgs& args) {
  std::vector<std::pair<std::int64_t, TTicket>> tickets;
  // Tickets given replace the stored ones for this run; id 0 marks one that is not stored.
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
    // Problems of the stored file are reported, yet the check goes on with every entry that holds
    // a ticket.
    for (const std::string& problem : stored.Problems()) std::cerr << problem << '\n';
    for (const TTicketEntry& e : stored.Entries)
      if (e.Ticket) tickets.emplace_back(e.Id, *e.Ticket);
    // Only a note: the check still runs and writes its empty output.
    if (stored.Entries.empty()) std::cerr << "購入番号がありません (numloto-cli tickets add で登録できます)\n";
  }
  // As the tab: no wins counted from result files that cannot all be read.
  const TDrawHistory history = ReadDrawHistory(ResultDir);
  if (const std::string state = DrawHistoryState(history); !state.empty()) {
    std::cerr << state << '\n';
    return kExitRunError;
  }
  const TTicketChecker checker(history);
  std::vector<TCheckedTicket> checked;
  for (const auto& [id, ticket] : tickets) {
    // The game filter applies to given tickets too, so a given ticket of another game is dropped
    // silently.
    if (!args.Game.empty() && ticket.Kind != *GameFromName(args.Game)) continue;
    checked.push_back({id, ticket, checker.Check(ticket), checker.Hits(ticket)});
  }
  // TicketUsageProblem has already refused any other name, so the text fallback covers "text"
  // only.
  const TCheckFormat format = args.Format == "csv"    ? TCheckFormat::cfCsv
                              : args.Format == "json" ? TCheckFormat::cfJson
                                                      : TCheckFormat::cfText;
  WriteChecks(std::cout, checked, format);
  return Flushed();
}

}  // namespace

void AddTicketCommands(CLI::App& app, TTicketArgs& args) {
  const std::string games = "numbers3|numbers4|miniloto|loto6";
  CLI::App* tickets = app.add_subcommand(
      "tickets", Say("購入番号: settings.json にあり、ウィンドウと共有します (list、add、remove)",
                     "The player's tickets, kept in settings.json, which the window shares (list, add, remove)"));
  tickets->add_subcommand("list", Say("保存した購入番号を、削除に使う ID とともに表示します",
                                      "Every stored ticket, with the id that removes it"));
  CLI::App* add = tickets->add_subcommand("add", Say("購入番号を保存します", "Stores a ticket"));
  add->add_option("game", args.Game,
                  Say("numbers3、numbers4、miniloto または loto6", "numbers3, numbers4, miniloto or loto6"))
      ->type_name(games);
  add->add_option("numbers", args.Numbers,
                  Say("数字: カンマか空白で区切ります (1,5,12,23,34,41)。ナンバーズは続けて書けます (123)",
                      "The numbers, by commas or blanks (1,5,12,23,34,41); NUMBERS digits also together (123)"))
      ->type_name("NUMBERS");
  add->add_option(
         "--type", args.Type,
         Say("ナンバーズの種類: straight、box、set、mini (ナンバーズ3)、またはストレート、ボックス、セット、ミニ",
             "NUMBERS only: straight, box, set or mini (NUMBERS3), or their Japanese names"))
      ->type_name("TYPE");
  add->add_option(
         "--from", args.From,
         Say("対象の最初の回: N か 第N回 (既定: 最初から)", "The first draw it covers: N (default: the first)"))
      ->type_name("N");
  add->add_option("--to", args.To,
                  Say("対象の最後の回 (既定: 最新まで)", "The last draw it covers (default: every later one)"))
      ->type_name("M");
  tickets->add_subcommand("remove", Say("購入番号 ID を削除します", "Removes the stored ticket ID"))
      ->add_option("id", args.Id, Say("tickets list が示す ID", "The id tickets list shows"))
      ->type_name("ID");

  CLI::App* check =
      app.add_subcommand("check", Say("保存した購入番号 (または指定したもの) を result/ の抽せんと照合します",
                                      "The stored tickets (or those given) checked against the draws in result/"));
  check
      ->add_option("game", args.Game,
                   Say("numbers3、numbers4、miniloto または loto6 (既定: すべて)",
                       "numbers3, numbers4, miniloto or loto6 (default: every game)"))
      ->type_name(games);
  check
      ->add_option("--ticket", args.Given,
                   Say("保存したものの代わりにこの購入番号を照合します: GAME:NUMBERS[:TYPE] (LOTO6:1,5,12,23,34,41、"
                       "NUMBERS3:123:ボックス。複数指定できます)",
                       "Checks this ticket instead of the stored ones: GAME:NUMBERS[:TYPE], e.g. "
                       "LOTO6:1,5,12,23,34,41 or NUMBERS3:123:box (may be given more than once)"))
      ->type_name("TICKET");
  check
      ->add_option("--format", args.Format,
                   Say("text、csv または json (既定: text)", "text, csv or json (default: text)"))
      ->type_name("text|csv|json");
}

std::string TicketUsageProblem(const CLI::App& app, const TTicketArgs& args) {
  // The first subcommand chosen; the caller guarantees one of "tickets" or "check" was.
  const CLI::App& command = *app.get_subcommands().front();
  const auto game = [&](const std::string& what) -> std::string {
    // An empty game passes here: for check it means every game, and tickets add tests its absence
    // itself.
    if (args.Game.empty() || KindFromArgument(args.Game)) return "";
    return ChoiceProblem(what, "numbers3, numbers4, miniloto か loto6", "numbers3, numbers4, miniloto or loto6",
                         args.Game);
  };
  if (command.get_name() == "check") {
    if (std::string problem = game("check"); !problem.empty()) return problem;
    if (args.Format != "text" && args.Format != "csv" && args.Format != "json")
      return ChoiceProblem("--format", "text, csv か json", "text, csv or json", args.Format);
    return "";
  }
  const std::vector<CLI::App*> actions = command.get_subcommands();
  // "tickets" alone names no action, so the problem is given without a value.
  if (actions.empty()) return ChoiceProblem("tickets", "list, add か remove", "list, add or remove", std::nullopt);
  const std::string action = actions.front()->get_name();
  if (action == "add") {
    if (args.Game.empty() || args.Numbers.empty())
      return Say("tickets add: ゲームと数字を指定してください (例: tickets add loto6 1,5,12,23,34,41)",
                 "tickets add: give a game and its numbers (e.g. tickets add loto6 1,5,12,23,34,41)");
    return game("tickets add");
  }
  if (action == "remove") {
    // "42" passes; "", "042", "0", "4a" and any 19-digit id fail, which keeps RunRemove's
    // conversion in range.
    const bool id = !args.Id.empty() && args.Id.size() <= 18 && args.Id.front() != '0' &&
                    std::all_of(args.Id.begin(), args.Id.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!id)
      return Say("tickets remove: tickets list が示す ID を指定してください",
                 "tickets remove: give an id tickets list shows") +
             (args.Id.empty() ? "" : Say(" (" + args.Id + " ではなく)", " (not " + args.Id + ")"));
  }
  return "";
}

int RunTicketCommand(const CLI::App& app, const TTicketArgs& args, bool quiet) {
  const CLI::App& command = *app.get_subcommands().front();
  try {
    if (command.get_name() == "check") return RunCheck(args);
    // Any action other than add or remove falls through to list.
    const std::string action = command.get_subcommands().front()->get_name();
    if (action == "add") return RunAdd(args, quiet);
    if (action == "remove") return RunRemove(args, quiet);
    return RunList();
  } catch (const ERefused& e) {
    std::cerr << e.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << ErrorBoxText(ErrorMessage(e)) << '\n';
    // An EError may carry a detail, such as the system's reason, printed on its own line after the
    // box text.
    if (const auto* error = dynamic_cast<const EError*>(&e); error && !error->Detail().empty())
      std::cerr << error->Detail() << '\n';
    return kExitRunError;
  }
}

// With no new draws the settings file is not read at all.
std::vector<std::string> NewDrawWins(TConsole& console, const TNewDraws& news, const TDrawHistory& after) {
  if (!news.Any()) return {};
  try {
    return NewDrawWinLines(LoadTickets(UserSettingsPath()), news, after);
  } catch (const std::exception& e) {
    console.Error(ErrorBoxText(ErrorMessage(e)));
    if (const auto* error = dynamic_cast<const EError*>(&e); error && !error->Detail().empty())
      console.Error(error->Detail());
    return {};
  }
}

}  // namespace numloto
