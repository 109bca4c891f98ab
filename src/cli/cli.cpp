#include "cli/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/page_fetch.h"
#include "acquire/site.h"
#include "analyze/page_kinds.h"
#include "cli/console.h"
#include "cli/draws_output.h"
#include "cli/notify.h"
#include "cli/stats_output.h"
#include "cli/stop_signal.h"
#include "cli/ticket_commands.h"
#include "cli/words.h"
#include "export/exports.h"
#include "history/draw_history.h"
#include "history/draw_summary.h"
#include "history/new_draws.h"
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
  std::string Kind;    // stats, draws: one kind, or all when empty
  std::string Format = "text";
  std::size_t Last = 0;            // draws --last: the newest N of each kind, all when 0
  std::string SqliteFile;          // export --sqlite
  std::string CsvFolder;           // export --csv
  std::string Encoding = "utf-8";  // export --csv --encoding
  bool Notify = false;             // acquire, analyze, update --notify
  std::string FailureFile;         // --failure-file; notify-failure's FILE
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
    if (!session_) session_ = std::make_unique<TFetchSession>();
    ctx.Session = session_.get();
    ctx.ValidatorsFile = ValidatorsFile;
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
  // One connection for every acquisition of the command.
  std::unique_ptr<TFetchSession> session_;
};

// The error as the window's error box would show it, then the system's
// reason behind it when there is one.
void ReportError(TConsole& console, const std::exception& e) {
  const std::string text = ErrorBoxText(ErrorMessage(e));
  if (const auto* error = dynamic_cast<const EError*>(&e); error && !error->Detail().empty()) {
    console.Error({text, error->Detail()});
  } else {
    console.Error(text);
  }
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
  // The window's words for it, as a usage error: --site is the way out.
  return UsageError(kNoSiteText);
}

// stats: what the 統計 tab shows, on stdout. A history that is not whole
// is refused as the tab refuses it: nothing on stdout, the reason on
// stderr.
int RunStats(const TArgs& args) {
  std::vector<TDrawKind> kinds(AllDrawKinds.begin(), AllDrawKinds.end());
  if (!args.Kind.empty()) kinds = {*KindFromArgument(args.Kind)};
  const TStatsFormat format = args.Format == "csv"    ? TStatsFormat::sfCsv
                              : args.Format == "json" ? TStatsFormat::sfJson
                                                      : TStatsFormat::sfText;
  const TDrawHistory history = ReadDrawHistory(ResultDir);
  try {
    RequireComplete(history, ResultDir);
  } catch (const EError& e) {
    TConsole console(STDERR_FILENO, false, false);
    ReportError(console, e);
    return kExitRunError;
  }
  WriteStats(std::cout, history, kinds, format);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "stdout: " << SystemErrorText(errno) << '\n';
    return kExitRunError;
  }
  return kExitDone;
}

// Whether stdout took everything; says why not on stderr.
int FlushStdout() {
  std::cout.flush();
  if (std::cout) return kExitDone;
  std::cerr << "stdout: " << SystemErrorText(errno) << '\n';
  return kExitRunError;
}

// draws: the list of draws as the window shows it, on stdout; the state
// that stands in for it (no result files, one that cannot be read) on
// stderr, with exit status 1.
int RunDraws(const TArgs& args) {
  std::vector<TDrawKind> kinds(AllDrawKinds.begin(), AllDrawKinds.end());
  if (!args.Kind.empty()) kinds = {*KindFromArgument(args.Kind)};
  const TDrawHistory history = ReadDrawHistory(ResultDir);
  if (const std::string state = DrawHistoryState(history); !state.empty()) {
    std::cerr << state << '\n';
    return kExitRunError;
  }
  WriteDraws(std::cout, history, kinds, args.Last, DrawsFormatFromName(args.Format));
  return FlushStdout();
}

// export: the draw history written where the user asked; what was written,
// on stdout. SIGINT and SIGTERM stop it at a safe point, every earlier file
// as it was and nothing of the export left.
int RunExport(const TArgs& args) {
  CatchStopSignals();
  TConsole console(STDERR_FILENO, args.Quiet, false);
  const TExportStop stop = [] { return StopSignal() != 0; };
  try {
    TCsvEncoding encoding = ceUtf8;
    CsvEncodingFromName(args.Encoding, encoding);  // checked with the arguments
    const TExportSummary summary = args.SqliteFile.empty() ? ExportCsv(ResultDir, args.CsvFolder, encoding, stop)
                                                           : ExportSqlite(ResultDir, args.SqliteFile, stop);
    if (!args.Quiet) std::cout << ExportSummaryText(summary) << '\n' << std::flush;
  } catch (const EAbort&) {
    return 128 + StopSignal();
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
  std::optional<TRunNotifier> notifier;
  if (args.Notify) notifier.emplace(args.FailureFile);
  std::vector<std::function<void()>> runs;
  if (command == "acquire" || command == "update") {
    std::string root;
    if (const int status = SiteRootFor(args, console, root); status != kExitDone) {
      if (notifier)
        notifier->Finish(status, status == kExitUsage ? kNoSiteText : console.LastFailure(), {}, {}, console);
      return status;
    }
    const std::string family = command == "update" ? "all" : args.Family;
    if (family != "loto") runs.emplace_back([&runner, root] { runner.Acquire(NumbersIndexUrl(root)); });
    if (family != "numbers") runs.emplace_back([&runner, root] { runner.Acquire(LotoIndexUrl(root)); });
  }
  if (command == "prepare" || command == "update") runs.emplace_back([&runner] { runner.Prepare(); });
  // What the analysis brought: the draws whose number result/ did not hold.
  std::optional<TNewDraws> news;
  TDrawHistory after;
  if (command == "analyze" || command == "update") {
    runs.emplace_back([&runner, &news, &after] {
      const TDrawHistory before = ReadDrawHistory(ResultDir);
      runner.Analyze();
      after = ReadDrawHistory(ResultDir);
      news = NewDraws(before, after);
    });
  }
  const int status = RunInOrder(console, runner, runs);
  const std::string failure = console.LastFailure();
  // The stored tickets' wins among what the run brought, printed and
  // notified alike.
  const TDrawsFormat format = DrawsFormatFromName(args.Format);
  std::vector<std::string> wins;
  if (news && (notifier || (!args.Quiet && format == TDrawsFormat::dfText))) wins = NewDrawWins(console, *news, after);
  int written = kExitDone;
  if (news && !args.Quiet) {
    WriteNewDraws(std::cout, *news, format);
    if (format == TDrawsFormat::dfText)
      for (const std::string& line : wins) std::cout << line << '\n';
    written = FlushStdout();
  }
  // Said on stdout first: the notification may wait for a click.
  if (notifier) notifier->Finish(status, failure, news.value_or(TNewDraws{}), wins, console);
  return written != kExitDone ? written : status;
}

// ---------------------------------------------------------------- usage

// The options whose values are checked once the command line is parsed.
struct TUsage {
  CLI::Option* DataDir = nullptr;
  CLI::Option* Site = nullptr;
  std::vector<CLI::Option*> Formats;  // --format of each command that has one
  CLI::Option* Last = nullptr;
  CLI::Option* Sqlite = nullptr;
  CLI::Option* Csv = nullptr;
  CLI::Option* Encoding = nullptr;
  std::vector<CLI::Option*> FailureFiles;  // --failure-file of each command that has one
};

// What is wrong with a command line the parser took, in the user's words;
// "" when nothing is.
std::string UsageProblem(const CLI::App& app, const TUsage& usage, const TArgs& args) {
  const std::vector<std::string> extras = app.remaining();
  const std::vector<CLI::App*> commands = app.get_subcommands();
  if (!extras.empty()) {
    const std::string& first = extras.front();
    if (first.starts_with("-")) return Say("不明なオプションです: ", "Unknown option: ") + first;
    if (commands.empty()) return Say("不明なコマンドです: ", "Unknown command: ") + first;
    return Say("余分な引数です: ", "Unexpected argument: ") + first;
  }
  if (commands.empty())
    return Say(
        "コマンドを指定してください: acquire, prepare, analyze, update, stats, draws, export, tickets, check, "
        "notify-failure",
        "Give a command: acquire, prepare, analyze, update, stats, draws, export, tickets, check or "
        "notify-failure");
  const std::string command = commands.front()->get_name();
  // An empty path would quietly mean the current folder, or the default.
  for (CLI::Option* path : {usage.DataDir, usage.Sqlite, usage.Csv}) {
    const std::string& value = path == usage.DataDir  ? args.DataDir
                               : path == usage.Sqlite ? args.SqliteFile
                                                      : args.CsvFolder;
    if (path->count() > 0 && value.empty()) return path->get_name() + Say(": パスが空です", ": the path is empty");
  }
  if (usage.Site->count() > 0 && !IsSiteUrl(args.Site))
    return "--site: " + Say("URLが正しくありません: ", "not an http or https URL with a host: ") + args.Site;
  if (command == "acquire" && args.Family != "numbers" && args.Family != "loto" && args.Family != "all") {
    return ChoiceProblem("acquire", "numbers, loto か all", "numbers, loto or all",
                         args.Family.empty() ? std::nullopt : std::optional(args.Family));
  }
  if ((command == "stats" || command == "draws") && !args.Kind.empty() && !KindFromArgument(args.Kind))
    return ChoiceProblem(command, "numbers3, numbers4, miniloto か loto6", "numbers3, numbers4, miniloto or loto6",
                         args.Kind);
  for (const CLI::Option* format : usage.Formats)
    if (format->count() > 0 && args.Format != "text" && args.Format != "csv" && args.Format != "json")
      return ChoiceProblem("--format", "text, csv か json", "text, csv or json", args.Format);
  for (const CLI::Option* file : usage.FailureFiles) {
    if (file->count() == 0) continue;
    if (!args.Notify)
      return Say("--failure-file は --notify と共に指定してください", "--failure-file goes with --notify only");
    if (args.FailureFile.empty()) return "--failure-file" + Say(": パスが空です", ": the path is empty");
  }
  if (command == "notify-failure" && args.FailureFile.empty())
    return Say("notify-failure: FILE を指定してください", "notify-failure: give FILE");
  if (usage.Last && usage.Last->count() > 0 && args.Last == 0)
    return Say("--last: 0 ではなく 1 以上の数を指定してください", "--last: give a number of 1 or more, not 0");
  if (command == "export") {
    const bool sqlite = usage.Sqlite->count() > 0;
    const bool csv = usage.Csv->count() > 0;
    if (!sqlite && !csv)
      return Say("export: --sqlite FILE か --csv DIR を指定してください", "export: give --sqlite FILE or --csv DIR");
    if (sqlite && csv)
      return Say("export: --sqlite と --csv のどちらか一方だけを指定してください",
                 "export: give --sqlite or --csv, not both");
    if (usage.Encoding->count() > 0) {
      if (!csv) return Say("--encoding は --csv と共に指定してください", "--encoding goes with --csv only");
      TCsvEncoding ignored = ceUtf8;
      if (!CsvEncodingFromName(args.Encoding, ignored))
        return ChoiceProblem("--encoding", "utf-8 か cp932", "utf-8 or cp932", args.Encoding);
    }
  }
  return {};
}

}  // namespace

int CliMain(int argc, char** argv) {
  UseUsersLocale();
  TArgs args;
  CLI::App app{
      Say("NUMBERS と LOTO の抽せん結果を集めます: numloto のウィンドウの実行を、端末、スクリプト、タイマーから。",
          "Collects NUMBERS and LOTO draw results: the runs of the numloto window, from a terminal, a script "
          "or a timer."),
      "numloto-cli"};
  app.set_version_flag("--version", std::string("numloto-cli ") + NUMLOTO_VERSION,
                       Say("バージョンを表示して終了します", "Print the version and exit"));
  app.require_subcommand(0, 1);
  // Options before or after the command: "numloto-cli update -q".
  app.fallthrough();
  // What the parser does not know is told in the user's words (UsageProblem).
  app.allow_extras();
  app.footer(
      Say("終了ステータス: 0 完了、1 実行がエラーで終了、2 使い方の誤り、3 実行は完了したが取得できないページがあった、"
          "130 か 143 SIGINT か SIGTERM で中止。",
          "Exit status: 0 done; 1 a run ended in an error; 2 a usage error; 3 the runs completed but some page "
          "could not be fetched; 130 or 143 stopped by SIGINT or SIGTERM."));
  TUsage usage;
  usage.DataDir =
      app.add_option("--data-dir", args.DataDir,
                     Say("dat/、work/、result/ を DIR の下に置きます", "Keep dat/, work/ and result/ under DIR"))
          ->type_name("DIR");
  usage.Site = app.add_option("--site", args.Site,
                              Say("結果サイトのルート (既定: settings.json に保存したもの)",
                                  "The results site's root (default: the one saved in settings.json)"))
                   ->type_name("URL");
  app.add_flag("-q,--quiet", args.Quiet, Say("エラーだけを表示します", "Print errors only"));
  app.add_flag("--no-progress", args.NoProgress,
               Say("端末でも進み具合のバーを表示しません", "No progress bar on a terminal"));

  CLI::App* acquire =
      app.add_subcommand("acquire", Say("取得: 索引ページとそこからリンクされたページを dat/ へ",
                                        "Acquisition: an index page and every page it links to, into dat/"));
  acquire
      ->add_option("lottery", args.Family,
                   Say("numbers、loto、または all (NUMBERS、次に LOTO)", "numbers, loto, or all (NUMBERS, then LOTO)"))
      ->type_name("numbers|loto|all");
  app.add_subcommand("prepare", Say("解析準備: dat/ のページをすべて整えて work/ へ",
                                    "Preparation: every page in dat/ cleaned into work/"));
  const auto addFormat = [&args, &usage](CLI::App* command, const std::string& ja, const std::string& en) {
    usage.Formats.push_back(command->add_option("--format", args.Format, Say(ja, en))->type_name("text|csv|json"));
  };
  const std::string newsJa = "新しい抽せんの書き方: text、csv または json (既定: text)";
  const std::string newsEn = "What is new, as text, csv or json (default: text)";
  CLI::App* analyze =
      app.add_subcommand("analyze", Say("解析: work/ のページをすべて行にして result/ へ。そのあと新しい抽せん",
                                        "Analysis: every page in work/ written as rows into result/; then "
                                        "the draws that are new"));
  addFormat(analyze, newsJa, newsEn);
  CLI::App* update = app.add_subcommand(
      "update", Say("すべて取得し、解析準備、解析を行います。エラーで終わった実行があればそこで止まります。"
                    "そのあと新しい抽せん",
                    "Acquire all, prepare, analyze; stops at the first run that ends in an error; then "
                    "what is new"));
  addFormat(update, newsJa, newsEn);
  for (CLI::App* run : {acquire, analyze, update}) {
    run->add_flag("--notify", args.Notify,
                  Say("新しい抽せんか失敗をデスクトップに通知します",
                      "A desktop notification of the new draws, or of a failure"));
    usage.FailureFiles.push_back(
        run->add_option(
               "--failure-file", args.FailureFile,
               Say("--notify と共に: 失敗の理由を通知せずに FILE に残します (notify-failure が通知します)",
                   "With --notify: keep a failure's reason in FILE for notify-failure instead of notifying it"))
            ->type_name("FILE"));
  }
  app.add_subcommand("notify-failure", Say("--failure-file FILE で残した失敗の理由を通知します",
                                           "Notifies the failure a run kept with --failure-file FILE"))
      ->add_option("file", args.FailureFile, Say("その実行の --failure-file", "The --failure-file of that run"))
      ->type_name("FILE");
  CLI::App* stats = app.add_subcommand(
      "stats", Say("統計タブが示す内容を result/ から読んで表示します", "What the 統計 tab shows, read from result/"));
  stats
      ->add_option("kind", args.Kind,
                   Say("numbers3、numbers4、miniloto または loto6 (既定: すべて)",
                       "numbers3, numbers4, miniloto or loto6 (default: all)"))
      ->type_name("numbers3|numbers4|miniloto|loto6");
  addFormat(stats, "text、csv または json (既定: text)", "text, csv or json (default: text)");

  CLI::App* draws = app.add_subcommand("draws", Say("result/ の抽せんを、ウィンドウの一覧と同じく新しい順に表示します",
                                                    "The draws result/ holds, newest first, as the window lists them"));
  draws
      ->add_option("kind", args.Kind,
                   Say("numbers3、numbers4、miniloto または loto6 (既定: すべて)",
                       "numbers3, numbers4, miniloto or loto6 (default: all)"))
      ->type_name("numbers3|numbers4|miniloto|loto6");
  usage.Last =
      draws->add_option("--last", args.Last, Say("種類ごとに新しい N 回だけ", "Only the newest N draws of each kind"))
          ->type_name("N");
  addFormat(draws, "text、csv または json (既定: text)", "text, csv or json (default: text)");

  CLI::App* exporter =
      app.add_subcommand("export", Say("抽せんの履歴を result/ から SQLite データベースか CSV ファイルに書き出します",
                                       "The draw history as an SQLite database or CSV files, from result/"));
  usage.Sqlite = exporter
                     ->add_option("--sqlite", args.SqliteFile,
                                  Say("SQLite データベース一つ (まとめて置き換えます)",
                                      "One SQLite database (replaced as a whole)"))
                     ->type_name("FILE");
  usage.Csv = exporter
                  ->add_option("--csv", args.CsvFolder,
                               Say("DIR に numbers3.csv、numbers4.csv、miniloto.csv、loto6.csv",
                                   "numbers3.csv, numbers4.csv, miniloto.csv and loto6.csv in DIR"))
                  ->type_name("DIR");
  usage.Encoding =
      exporter
          ->add_option("--encoding", args.Encoding,
                       Say("CSV ファイルの文字コード: utf-8 (既定)、または Windows の表計算ソフト向けの cp932",
                           "The CSV files' encoding: utf-8 (the default), or cp932 for spreadsheets on "
                           "Windows"))
          ->type_name("utf-8|cp932");

  TTicketArgs ticketArgs;
  AddTicketCommands(app, ticketArgs);

  SpeakTheUsersLanguage(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version are no errors.
    if (e.get_exit_code() == 0) return app.exit(e);
    return UsageError(ParseErrorText(e));
  }
  if (const std::string problem = UsageProblem(app, usage, args); !problem.empty()) return UsageError(problem);
  if (const std::string command = app.get_subcommands().front()->get_name(); command == "tickets" || command == "check")
    if (const std::string problem = TicketUsageProblem(app, ticketArgs); !problem.empty()) return UsageError(problem);

  if (!args.DataDir.empty()) {
    InitFolders(std::filesystem::absolute(args.DataDir).lexically_normal().string());
  } else {
    InitFolders();
  }
  const std::string command = app.get_subcommands().front()->get_name();
  if (command == "stats") return RunStats(args);
  if (command == "draws") return RunDraws(args);
  if (command == "export") return RunExport(args);
  if (command == "notify-failure") {
    TConsole console(STDERR_FILENO, args.Quiet, false);
    return NotifyKeptFailure(args.FailureFile, console);
  }
  if (command == "tickets" || command == "check") return RunTicketCommand(app, ticketArgs, args.Quiet);
  return RunRuns(command, args);
}

}  // namespace numloto
