#include "cli/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/page_fetch.h"
#include "acquire/site.h"
#include "analyze/page_kinds.h"
#include "cli/console.h"
#include "cli/stats_output.h"
#include "cli/stop_signal.h"
#include "cli/ticket_commands.h"
#include "export/exports.h"
#include "history/draw_history.h"
#include "prepare/page_cleaning.h"
#include "regex/reg_exp.h"
#include "run/folders.h"
#include "run/progress.h"
#include "settings/site_url.h"
#include "settings/user_settings.h"
#include "text/errors.h"
#include "text/line_list.h"
#include "text/scope_exit.h"

namespace numloto {
namespace {

struct TArgs {
  std::string DataDir;
  std::string Site;
  bool Quiet = false;
  bool NoProgress = false;
  std::string Family;  // acquire: numbers, loto or all
  std::string Kind;    // stats: one kind, or all when empty
  std::string Format = "text";
  std::string SqliteFile;          // export --sqlite
  std::string CsvFolder;           // export --csv
  std::string Encoding = "utf-8";  // export --csv --encoding
};

// The objects the runs share, owned here as the window owns them.
class TRunner {
 public:
  explicit TRunner(TConsole& console) : console_(console) { regExp_.SetGlobal(true); }

  void Acquire(const std::string& indexUrl) {
    TScopeExit endBar([this] { console_.EndProgress(); });
    TAcquireContext ctx{buffer_,
                        lines_,
                        urls_,
                        gauge_,
                        [this](std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind) {
                          gauge_.SetMaxValue(Total);
                          gauge_.SetProgress(Done);
                          console_.Progress(Total, Done, Kind, gauge_.PercentDone());
                        },
                        DatDir,
                        console_,
                        [this] {
                          console_.Tick();
                          return StopSignal() != 0;
                        }};
    ctx.OnPageFailed = [this](const std::string& url, const std::string& reason) { console_.PageFailed(url, reason); };
    if (!AcquirePages(ctx, indexUrl).Complete()) pagesFailed_ = true;
  }

  // Whether an acquisition left some page unfetched.
  bool PagesFailed() const { return pagesFailed_; }

  void Prepare() {
    TPrepareContext ctx{lines_, console_, WorkDir, [] { return StopSignal() != 0; }};
    PreparePages(ctx, DatDir);
  }

  void Analyze() {
    TAnalyzeContext ctx{lines_, rows_, regExp_, console_, ResultDir, [] { return StopSignal() != 0; }};
    AnalyzePages(ctx, WorkDir);
  }

 private:
  TConsole& console_;
  TPageBuffer buffer_;
  TLineList lines_;
  TLineList rows_;
  TLineList urls_;
  TRegExp regExp_;
  TGaugeState gauge_;
  bool pagesFailed_ = false;
};

// The error as the window's error box would show it, then the system's
// reason behind it when there is one.
void ReportError(TConsole& console, const std::exception& e) {
  console.Error(ErrorBoxText(ErrorMessage(e)));
  if (const auto* error = dynamic_cast<const EError*>(&e); error && !error->Detail().empty())
    console.Error(error->Detail());
}

// Runs `runs` in order, until one ends in an error or a signal asks to stop.
int RunInOrder(TConsole& console, const TRunner& runner, const std::vector<std::function<void()>>& runs) {
  for (const auto& run : runs) {
    if (StopSignal() != 0) break;
    try {
      run();
    } catch (const EAbort&) {
      // Stopped between two pages; StopSignal() says by which signal.
    } catch (const std::exception& e) {
      ReportError(console, e);
      return kExitRunError;
    } catch (...) {
      console.Error(ErrorBoxText("Unknown error"));
      return kExitRunError;
    }
  }
  if (const int signal = StopSignal()) return 128 + signal;
  return runner.PagesFailed() ? kExitPageFailed : kExitDone;
}

// The site the acquisitions use: --site, which never reads the settings,
// else the user's saved root, else the build's. Tells why there is none on
// the console and returns the exit status that says so: a settings file
// that cannot be read (the site is then unknown), or no site set.
int SiteRootFor(const TArgs& args, TConsole& console, std::string& root) {
  if (!args.Site.empty()) {
    root = SiteRoot(args.Site);
    return kExitDone;
  }
  try {
    root = SiteInUse(LoadSettings(UserSettingsPath()));
  } catch (const std::exception& e) {
    ReportError(console, e);
    return kExitRunError;
  }
  if (!root.empty()) return kExitDone;
  console.Error(kNoSiteText);
  console.Error("Run with --help for more information.");
  return kExitUsage;
}

// stats: what the 統計 tab shows, on stdout.
int RunStats(const TArgs& args) {
  std::vector<TDrawKind> kinds(AllDrawKinds.begin(), AllDrawKinds.end());
  if (!args.Kind.empty()) kinds = {*KindFromArgument(args.Kind)};
  const TStatsFormat format = args.Format == "csv"    ? TStatsFormat::sfCsv
                              : args.Format == "json" ? TStatsFormat::sfJson
                                                      : TStatsFormat::sfText;
  WriteStats(std::cout, ReadDrawHistory(ResultDir), kinds, format);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "stdout: " << SystemErrorText(errno) << '\n';
    return kExitRunError;
  }
  return kExitDone;
}

// export: the draw history written where the user asked; what was written,
// on stdout.
int RunExport(const TArgs& args) {
  TConsole console(STDERR_FILENO, args.Quiet, false);
  try {
    TCsvEncoding encoding = ceUtf8;
    CsvEncodingFromName(args.Encoding, encoding);  // checked by the parser
    const TExportSummary summary = args.SqliteFile.empty() ? ExportCsv(ResultDir, args.CsvFolder, encoding)
                                                           : ExportSqlite(ResultDir, args.SqliteFile);
    if (!args.Quiet) std::cout << ExportSummaryText(summary) << '\n' << std::flush;
  } catch (const std::exception& e) {
    ReportError(console, e);
    return kExitRunError;
  }
  return kExitDone;
}

// acquire, prepare, analyze and update: the window's runs, logged on stderr.
int RunRuns(const std::string& command, const TArgs& args) {
  CatchStopSignals();
  TConsole console(STDERR_FILENO, args.Quiet, !args.Quiet && !args.NoProgress && ::isatty(STDERR_FILENO) == 1);
  TRunner runner(console);
  std::vector<std::function<void()>> runs;
  if (command == "acquire" || command == "update") {
    std::string root;
    if (const int status = SiteRootFor(args, console, root); status != kExitDone) return status;
    const std::string family = command == "update" ? "all" : args.Family;
    if (family != "loto") runs.emplace_back([&runner, root] { runner.Acquire(NumbersIndexUrl(root)); });
    if (family != "numbers") runs.emplace_back([&runner, root] { runner.Acquire(LotoIndexUrl(root)); });
  }
  if (command == "prepare" || command == "update") runs.emplace_back([&runner] { runner.Prepare(); });
  if (command == "analyze" || command == "update") runs.emplace_back([&runner] { runner.Analyze(); });
  return RunInOrder(console, runner, runs);
}

}  // namespace

int CliMain(int argc, char** argv) {
  TArgs args;
  CLI::App app{
      "Collects NUMBERS and LOTO draw results: the runs of the numloto window, from a terminal, a script "
      "or a timer.",
      "numloto-cli"};
  app.set_version_flag("--version", std::string("numloto-cli ") + NUMLOTO_VERSION);
  app.require_subcommand(0, 1);
  // Options before or after the command: "numloto-cli update -q".
  app.fallthrough();
  app.footer(
      "Exit status: 0 done; 1 a run ended in an error; 2 a usage error; 3 the runs completed but some page could "
      "not be fetched; 130 or 143 stopped by SIGINT or SIGTERM.");
  app.add_option("--data-dir", args.DataDir, "Keep dat/, work/ and result/ under DIR")->type_name("DIR");
  app.add_option("--site", args.Site, "The results site's root (default: the one saved in settings.json)")
      ->type_name("URL")
      ->check(CLI::Validator(
          [](const std::string& url) { return IsSiteUrl(url) ? std::string() : "URLが正しくありません: " + url; }, ""));
  app.add_flag("-q,--quiet", args.Quiet, "Print errors only");
  app.add_flag("--no-progress", args.NoProgress, "No progress bar on a terminal");

  CLI::App* acquire = app.add_subcommand("acquire", "Acquisition: an index page and every page it links to, into dat/");
  acquire->add_option("family", args.Family, "numbers, loto, or all (NUMBERS, then LOTO)")
      ->required()
      ->check(CLI::IsMember({"numbers", "loto", "all"}));
  app.add_subcommand("prepare", "Preparation: every page in dat/ cleaned into work/");
  app.add_subcommand("analyze", "Analysis: every page in work/ written as rows into result/");
  app.add_subcommand("update", "Acquire all, prepare, analyze; stops at the first run that ends in an error");
  CLI::App* stats = app.add_subcommand("stats", "What the 統計 tab shows, read from result/");
  stats->add_option("kind", args.Kind, "numbers3, numbers4, miniloto or loto6 (default: all)")
      ->check(CLI::IsMember({"numbers3", "numbers4", "miniloto", "loto6"}));
  stats->add_option("--format", args.Format, "text, csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}))
      ->capture_default_str();

  CLI::App* exporter =
      app.add_subcommand("export", "The draw history as an SQLite database or CSV files, from result/");
  CLI::Option_group* target = exporter->add_option_group("target", "Where the draws go (one of them)");
  target->add_option("--sqlite", args.SqliteFile, "One SQLite database (replaced when complete)")->type_name("FILE");
  CLI::Option* csv =
      target->add_option("--csv", args.CsvFolder, "numbers3.csv, numbers4.csv, miniloto.csv and loto6.csv in DIR")
          ->type_name("DIR");
  target->require_option(1);
  exporter
      ->add_option("--encoding", args.Encoding, "The CSV files' encoding: utf-8, or cp932 for spreadsheets on Windows")
      ->check(CLI::Validator(
          [](const std::string& name) {
            TCsvEncoding ignored;
            return CsvEncodingFromName(name, ignored) ? std::string() : "utf-8 or cp932, not " + name;
          },
          "ENCODING"))
      ->needs(csv)
      ->capture_default_str();

  TTicketArgs ticketArgs;
  AddTicketCommands(app, ticketArgs);

  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty())
      throw CLI::RequiredError("A command (acquire, prepare, analyze, update, stats, export, tickets, check)");
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitDone : kExitUsage;
  }

  if (!args.DataDir.empty()) {
    InitFolders(std::filesystem::absolute(args.DataDir).lexically_normal().string());
  } else {
    InitFolders();
  }
  const std::string command = app.get_subcommands().front()->get_name();
  if (command == "stats") return RunStats(args);
  if (command == "export") return RunExport(args);
  if (command == "tickets" || command == "check") return RunTicketCommand(app, ticketArgs, args.Quiet);
  return RunRuns(command, args);
}

}  // namespace numloto
