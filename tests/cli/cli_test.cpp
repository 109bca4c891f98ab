// numloto-cli as a shell or a timer runs it: the real program in a child
// process, against real servers on 127.0.0.1 and real folders, compared
// with what the real window does with the same pages.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QLabel>
#include <QSettings>
#include <QTableView>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "acquire/site.h"
#include "cli/console.h"
#include "cli_process.h"
#include "history/draw_history.h"
#include "run/folders.h"
#include "settings/site_url.h"
#include "shell/main_window.h"
#include "shell/stats_view.h"
#include "site_server.h"
#include "support/cp932_pages.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/user_permissions.h"
#include "support/window_support.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunCli;
using test::Server;
using test::TCliOptions;
using test::TCliProcess;
using test::TCliResult;
using test::TServedPage;
using TLines = std::vector<std::string>;

TLines Lines(const std::string& text) {
  TLines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file under a folder (relative path -> bytes), folders included.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(e.path(), folder).string();
    files[relative] = e.is_regular_file() ? test::ReadFile(e.path().string()) : "<folder>";
  }
  return files;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override { Server().Reset(); }

  // The command never sees the user's own settings, and loopback traffic
  // never goes to a proxy.
  TCliOptions Options() const {
    return {{"XDG_CONFIG_HOME=" + tmp_.Path() + "config", "HOME=" + tmp_.Path() + "home",
             "XDG_DATA_HOME=" + tmp_.Path() + "data", "no_proxy=127.0.0.1,localhost"}};
  }
  std::vector<std::string> Args(std::vector<std::string> rest) const {
    rest.insert(rest.begin(), {"--data-dir", data_});
    return rest;
  }

  test::TTempDir tmp_;
  const std::string data_ = tmp_.Path() + "app";
};

// A site of the test server under `root`: a NUMBERS index linking `links`,
// of which `pages` are served, and a LOTO index without links. Returns the
// site's root URL.
std::string SmallSite(const std::string& root, const TLines& links, const std::map<std::string, TServedPage>& pages) {
  std::string index = "<h1>index</h1>\r\n";
  for (const std::string& link : links) index += "<a href=\"" + link + "\">" + link + "</a>\r\n";
  Server().Set(root + "/numbers/numtop01.html", {.bodies = {index}});
  Server().Set(root + "/miniloto/lototop01.html", {.bodies = {"no links\r\n"}});
  for (const auto& [name, page] : pages) Server().Set(root + "/numbers/" + name, page);
  return Server().Url(root);
}

// ---------------------------------------------------------------- usage

// Every usage error in the user's terms, in the user's language: the
// message, then the way to the help; nothing written anywhere.
TEST_F(Cli, AMistakeOnTheCommandLineIsExitTwoWithAHintInTheUsersLanguage) {
  struct TCase {
    std::vector<std::string> args;
    std::string english;
    std::string japanese;
  };
  const TCase cases[] = {
      {{},
       "Give a command: acquire, prepare, analyze, update, stats, draws, export, tickets, check or notify-failure",
       "コマンドを指定してください: acquire, prepare, analyze, update, stats, draws, export, tickets, check, "
       "notify-failure"},
      {{"fetch"}, "Unknown command: fetch", "不明なコマンドです: fetch"},
      {{"--bogus", "update"}, "Unknown option: --bogus", "不明なオプションです: --bogus"},
      {{"prepare", "now"}, "Unexpected argument: now", "余分な引数です: now"},
      {{"acquire"}, "acquire: give numbers, loto or all", "acquire: numbers, loto か all を指定してください"},
      {{"acquire", "lotto"},
       "acquire: give numbers, loto or all, not lotto",
       "acquire: lotto ではなく numbers, loto か all を指定してください"},
      {{"stats", "loto7"},
       "stats: give numbers3, numbers4, miniloto or loto6, not loto7",
       "stats: loto7 ではなく numbers3, numbers4, miniloto か loto6 を指定してください"},
      {{"stats", "--format", "xml"},
       "--format: give text, csv or json, not xml",
       "--format: xml ではなく text, csv か json を指定してください"},
      {{"--site", "ftp://results.example", "update"},
       "--site: not an http or https URL with a host: ftp://results.example",
       "--site: URLが正しくありません: ftp://results.example"},
      {{"--site", "http://", "stats"},
       "--site: not an http or https URL with a host: http://",
       "--site: URLが正しくありません: http://"},
      {{"--site", "", "update"}, "--site: not an http or https URL with a host: ", "--site: URLが正しくありません: "},
      {{"export"}, "export: give --sqlite FILE or --csv DIR", "export: --sqlite FILE か --csv DIR を指定してください"},
      {{"export", "--sqlite", "a.sqlite", "--csv", "b"},
       "export: give --sqlite or --csv, not both",
       "export: --sqlite と --csv のどちらか一方だけを指定してください"},
      {{"export", "--sqlite", "a.sqlite", "--encoding", "cp932"},
       "--encoding goes with --csv only",
       "--encoding は --csv と共に指定してください"},
      {{"export", "--csv", "b", "--encoding", "latin1"},
       "--encoding: give utf-8 or cp932, not latin1",
       "--encoding: latin1 ではなく utf-8 か cp932 を指定してください"},
      {{"export", "--sqlite"}, "--sqlite: give one value", "--sqlite: 値を一つ指定してください"},
      {{"export", "--csv", "a", "--csv", "b"}, "--csv: give one value", "--csv: 値を一つ指定してください"},
      // An empty path would mean the current folder, or the default ones.
      {{"export", "--sqlite", ""}, "--sqlite: the path is empty", "--sqlite: パスが空です"},
      {{"export", "--csv", ""}, "--csv: the path is empty", "--csv: パスが空です"},
      {{"--data-dir", "", "stats"}, "--data-dir: the path is empty", "--data-dir: パスが空です"},
      {{"update", "--failure-file", "f"},
       "--failure-file goes with --notify only",
       "--failure-file は --notify と共に指定してください"},
      {{"acquire", "all", "--notify", "--failure-file", ""},
       "--failure-file: the path is empty",
       "--failure-file: パスが空です"},
      {{"notify-failure"}, "notify-failure: give FILE", "notify-failure: FILE を指定してください"},
  };
  // The language is the locale's, as the window's: LC_ALL, else
  // LC_MESSAGES, else LANG, whether or not the locale is installed.
  const std::vector<std::pair<std::vector<std::string>, bool>> locales = {
      {{"LC_ALL=C.UTF-8"}, false},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"}, false},
      {{"LC_ALL=ja_JP.UTF-8"}, true},
      {{"LC_ALL=", "LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, true},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=ja_JP.eucJP"}, true},
  };
  const std::string work = tmp_.Path() + "cwd";
  fs::create_directories(work);
  for (const auto& [locale, japanese] : locales) {
    TCliOptions options = Options();
    options.env.insert(options.env.end(), locale.begin(), locale.end());
    options.workingDir = work;
    for (const TCase& c : cases) {
      const std::string& expected = japanese ? c.japanese : c.english;
      const TCliResult r = RunCli(c.args, options);
      EXPECT_EQ(r.status, 2) << expected;
      EXPECT_EQ(r.out, "") << expected;
      EXPECT_EQ(Lines(r.err), (TLines{expected, japanese ? "詳しくは --help を付けて実行してください。"
                                                         : "Run with --help for more information."}))
          << locale.back();
    }
  }
  EXPECT_TRUE(fs::is_empty(work)) << "a usage error wrote something";
  EXPECT_FALSE(fs::exists(data_));
}

TEST_F(Cli, HelpListsTheCommandsInTheUsersLanguageAndVersionNamesTheRelease) {
  for (const bool japanese : {false, true}) {
    TCliOptions options = Options();
    options.env.emplace_back(japanese ? "LC_ALL=ja_JP.UTF-8" : "LC_ALL=C.UTF-8");
    const TCliResult help = RunCli({"--help"}, options);
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"acquire", "prepare", "analyze", "update", "stats", "export", "--data-dir", "--site",
                                "--quiet", "--no-progress", "--help", "--version"})
      EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // Each command's help, in the same language as the whole.
    for (const char* command : {"acquire", "stats", "export"}) {
      const TCliResult one = RunCli({command, "--help"}, options);
      EXPECT_EQ(one.status, 0) << command;
      for (const char* word : {"使い方:", "オプション:", "終了ステータス:"})
        EXPECT_EQ(one.out.find(word) != std::string::npos, japanese) << command << ": " << word;
      for (const char* word : {"Usage:", "Options:", "Exit status:", "Print this help"})
        EXPECT_EQ(one.out.find(word) != std::string::npos, !japanese) << command << ": " << word;
    }
    for (const char* word : {"使い方:", "コマンド:", "オプション:", "終了ステータス:"})
      EXPECT_EQ(help.out.find(word) != std::string::npos, japanese) << word;
    for (const char* word : {"Usage:", "Commands:", "Options:", "Exit status:"})
      EXPECT_EQ(help.out.find(word) != std::string::npos, !japanese) << word;
    // The program's words, not the parser's or the code's.
    for (const char* word : {"SUBCOMMAND", "Subcommands", "family"})
      EXPECT_EQ(help.out.find(word), std::string::npos) << word;
  }
  const TCliResult version = RunCli({"--version"}, Options());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "numloto-cli " NUMLOTO_VERSION "\n");
}

// ---------------------------------------------------------------- the road

// The sample site served by a real web server: the command's update and the
// window's four runs leave the same files and log the same lines.
TEST_F(Cli, UpdateLeavesTheWindowsFilesAndLogsItsLines) {
  const std::string site = tmp_.Path() + "site";
  fs::copy(NUMLOTO_SAMPLE_SITE, site, fs::copy_options::recursive);
  const test::TSiteServer server(NUMLOTO_PYTHON3, site, tmp_.Path() + "server.log");
  const std::string root = SiteRoot(server.Url(""));

  const TCliResult cli = RunCli(Args({"--site", root, "update"}), Options());
  ASSERT_EQ(cli.status, 0) << cli.err;
  EXPECT_EQ(cli.err.find('\r'), std::string::npos) << "a progress bar on a pipe";
  const auto cliFiles = Snapshot(data_);
  ASSERT_EQ(cliFiles.count("result/num0001.txt"), 1u);
  const TLines cliLog = test::LogMessages(Lines(cli.err));
  fs::remove_all(data_);

  InitFolders(data_);
  test::TErrorBoxes boxes;
  TForm1 form;
  form.LblUrlNum->setText(QString::fromStdString(NumbersIndexUrl(root)));
  form.LblUrlLoto->setText(QString::fromStdString(LotoIndexUrl(root)));
  for (auto [tab, sub] : {std::pair{0, 0}, {0, 1}, {1, 0}, {2, 0}}) {
    form.PageMain->setCurrentIndex(tab);
    form.Page1->setCurrentIndex(sub);
    form.BitBtn1Click();
  }
  EXPECT_TRUE(boxes.texts.empty());
  TLines windowLog;
  for (const QPlainTextEdit* memo : {form.MemNumbers, form.MemLoto, form.MemPre, form.MemMain}) {
    const TLines lines = test::MemoMessages(memo);
    windowLog.insert(windowLog.end(), lines.begin(), lines.end());
  }

  // What the analysis brought closes the window's analysis log; the command
  // prints it on stdout, the rest of the log on stderr.
  const TLines news = Lines(cli.out);
  ASSERT_EQ(news.size(), 4u) << cli.out;
  for (const std::string& line : news) EXPECT_EQ(line.rfind("新しい抽せん: ", 0), 0u) << line;
  ASSERT_GE(windowLog.size(), news.size());
  EXPECT_EQ(TLines(windowLog.end() - 4, windowLog.end()), news);
  windowLog.resize(windowLog.size() - news.size());
  EXPECT_EQ(cliLog, windowLog);
  EXPECT_TRUE(Snapshot(data_) == cliFiles) << "the window's files differ from the command's";
}

// The window's road and the command's update, on the same folders at the
// same time, again and again: every file whole and as it should be.
TEST_F(Cli, TheWindowAndTheCommandAtOnceLoseNothing) {
  const std::string site = tmp_.Path() + "site";
  fs::copy(NUMLOTO_SAMPLE_SITE, site, fs::copy_options::recursive);
  const test::TSiteServer server(NUMLOTO_PYTHON3, site, tmp_.Path() + "server.log");
  const std::string root = SiteRoot(server.Url(""));

  // One road alone gives what every file must hold.
  ASSERT_EQ(RunCli(Args({"--site", root, "--quiet", "update"}), Options()).status, 0);
  const auto expected = Snapshot(data_);

  std::vector<TCliResult> cliRuns;
  std::thread command([&] {
    for (int k = 0; k < 6; ++k) cliRuns.push_back(RunCli(Args({"--site", root, "--quiet", "update"}), Options()));
  });
  InitFolders(data_);
  test::TErrorBoxes boxes;
  TForm1 form;
  form.LblUrlNum->setText(QString::fromStdString(NumbersIndexUrl(root)));
  form.LblUrlLoto->setText(QString::fromStdString(LotoIndexUrl(root)));
  for (int k = 0; k < 6; ++k) {
    for (auto [tab, sub] : {std::pair{0, 0}, {0, 1}, {1, 0}, {2, 0}}) {
      form.PageMain->setCurrentIndex(tab);
      form.Page1->setCurrentIndex(sub);
      form.BitBtn1Click();
    }
  }
  command.join();

  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  for (const TCliResult& r : cliRuns) EXPECT_EQ(r.status, 0) << r.err;
  const auto after = Snapshot(data_);
  EXPECT_EQ(after.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto it = after.find(name);
    EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " is not whole";
  }
}

// acquire all asks for both index pages and all their pages over one
// connection.
TEST_F(Cli, AcquireAllKeepsOneConnection) {
  const std::string root =
      SmallSite("/one", {"a.html", "b.html"}, {{"a.html", {.bodies = {"a"}}}, {"b.html", {.bodies = {"b"}}}});

  const TCliResult r = RunCli(Args({"--site", root, "-q", "acquire", "all"}), Options());

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Server().Requests().size(), 4u);
  EXPECT_EQ(Server().Connections(), 1u);
}

// ---------------------------------------------------------------- exit codes

TEST_F(Cli, APageNotFetchedIsExitThreeAndQuietKeepsOnlyItsLines) {
  for (const bool quiet : {false, true}) {
    fs::remove_all(data_);
    const std::string root = SmallSite("/fail", {"good.html", "gone.html"}, {{"good.html", {.bodies = {"good"}}}});
    std::vector<std::string> args = {"--site", root, "acquire", "numbers"};
    if (quiet) args.insert(args.begin(), "-q");

    const TCliResult r = RunCli(Args(args), Options());

    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "");
    const TLines messages = test::LogMessages(Lines(r.err));
    if (quiet) {
      // One line, naming the page, as a journal of quiet runs needs it.
      EXPECT_EQ(messages, TLines{"取得失敗: HTTP 404: " + root + "/numbers/gone.html"}) << r.err;
    } else {
      EXPECT_NE(std::find(messages.begin(), messages.end(), "       取得失敗: HTTP 404"), messages.end()) << r.err;
      EXPECT_EQ(messages.front(), "取得開始: " + NumbersIndexUrl(root));
      ASSERT_GE(messages.size(), 2u);
      EXPECT_EQ(messages[messages.size() - 2], "データページ取得完了") << r.err;
      EXPECT_EQ(messages.back(), "取得失敗: 1 / 2 ファイル") << r.err;
    }
    EXPECT_EQ(Names(data_ + "/dat"), (std::set<std::string>{"numtop01.html", "good.html"}));
  }
}

// The outcome travels as a value: a page whose name reads like a failure
// neither fails the run nor passes the quiet filter.
TEST_F(Cli, APageNamedLikeAFailureIsNoFailure) {
  const std::string name = test::Sj("取得失敗.html");
  const std::string root = SmallSite("/named", {name}, {{name, {.bodies = {"a page like any other"}}}});
  for (const bool quiet : {false, true}) {
    fs::remove_all(data_);
    std::vector<std::string> args = {"--site", root, "acquire", "numbers"};
    if (quiet) args.insert(args.begin(), "-q");

    const TCliResult r = RunCli(Args(args), Options());

    EXPECT_EQ(r.status, 0) << r.err;
    if (quiet) {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(fs::exists(data_ + "/dat/取得失敗.html")) << r.err;
  }
}

// A run that ends in an error: the error box's text, its reason below it,
// and no further run.
TEST_F(Cli, ARunErrorIsExitOneWithTheErrorBoxsTextAndStopsTheUpdate) {
  const std::string root = SmallSite("/error", {}, {});
  tmp_.Write("app/work", "a file where the folder should be");

  const TCliResult r = RunCli(Args({"--site", root, "update"}), Options());

  EXPECT_EQ(r.status, 1) << r.err;
  const TLines err = Lines(r.err);
  ASSERT_GE(err.size(), 2u);
  const std::regex boxText("ファイル " + data_ + "/work/(numtop01|lototop01)\\.html を作成できません\\.");
  EXPECT_TRUE(std::regex_match(err[err.size() - 2], boxText)) << r.err;
  EXPECT_EQ(err.back(), "Not a directory");
  EXPECT_NE(r.err.find(">解析前準備開始"), std::string::npos);
  EXPECT_EQ(r.err.find(">解析前準備完了"), std::string::npos);
  EXPECT_EQ(r.err.find(">解析開始"), std::string::npos) << "the analysis ran after the error";
}

// ---------------------------------------------------------------- signals

TEST_F(Cli, ASignalStopsAStalledFetchAndTheCommand) {
  for (const int signal : {SIGINT, SIGTERM}) {
    fs::remove_all(data_);
    const std::string root = SmallSite(
        "/stall", {"stalled.html"},
        {{"stalled.html", {.bodies = {std::string(4096, 'x')}, .announced = 4096, .cutAfter = 100, .hold = 30s}}});
    TCliProcess cli(Args({"--site", root, "acquire", "all"}), Options());
    ASSERT_TRUE(cli.WaitForErr("取得開始: " + root + "/numbers/stalled.html\n")) << cli.Err();

    cli.Signal(signal);
    const TCliResult r = cli.Wait();

    EXPECT_EQ(r.status, 128 + signal) << r.err;
    const TLines messages = test::LogMessages(Lines(r.err));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "       取得失敗: 中止");
    EXPECT_EQ(r.err.find("lototop01"), std::string::npos) << "the LOTO acquisition started";
    EXPECT_EQ(Names(data_ + "/dat"), std::set<std::string>{"numtop01.html"});
  }
}

// The preparation stops between two pages; the pages done are in place.
TEST_F(Cli, ASignalStopsThePreparationBetweenPages) {
  constexpr int kPages = 300;
  for (int k = 0; k < kPages; ++k)
    tmp_.Write("app/dat/p" + std::to_string(k) + ".html", "<td> " + std::to_string(k) + " </td>\r\n");
  // The command can only get a page of log ahead of this test's reading.
  TCliOptions options = Options();
  options.smallPipe = true;
  TCliProcess cli(Args({"prepare"}), options);
  ASSERT_TRUE(cli.WaitForErr(">  対象: ")) << cli.Err();

  cli.Signal(SIGTERM);
  const TCliResult r = cli.Wait();

  EXPECT_EQ(r.status, 143) << r.err;
  std::set<std::string> saved;
  for (const std::string& m : test::LogMessages(Lines(r.err))) {
    EXPECT_NE(m, "解析前準備完了");
    const std::string prefix = "  保存完了: " + data_ + "/work/";
    if (m.rfind(prefix, 0) == 0) saved.insert(m.substr(prefix.size()));
  }
  EXPECT_FALSE(saved.empty());
  EXPECT_LT(saved.size(), static_cast<std::size_t>(kPages));
  EXPECT_EQ(Names(data_ + "/work"), saved);
  for (const std::string& name : saved)
    EXPECT_EQ(test::ReadFile(data_ + "/work/" + name), name.substr(1, name.size() - 6) + "\r\n") << name;
}

// ---------------------------------------------------------------- the site

// Without --site, the root saved in settings.json; while there is none, the
// one an older version of the window saved with QSettings, when Qt wrote it
// plainly; else none, and the command says so without fetching.
TEST_F(Cli, WithoutSiteTheSavedOneOrNone) {
  if (!PresetSiteRoot().empty()) GTEST_SKIP() << "this build presets a site";
  const std::string root = SmallSite("/saved", {}, {});
  const std::string config = tmp_.Path() + "config/numloto/";
  struct TCase {
    std::string json;   // settings.json, none when empty
    std::string older;  // the site in the older version's numloto.conf, none when empty
    std::string used;   // the root fetched from, none when empty
  };
  const TCase cases[] = {
      {R"({"site": ")" + root + R"(/", "tickets": [], "timer": "evening"})", "", root},
      {"", root + "/", root},
      {R"({"tickets": []})", root, ""},
      {"", root + "/a,b", ""},  // quoted by Qt: set again by the user
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.json + " | " + c.older);
    fs::remove_all(tmp_.Path() + "config");
    fs::remove_all(data_);
    if (!c.json.empty()) tmp_.Write("config/numloto/settings.json", c.json);
    if (!c.older.empty()) {
      QSettings older(QString::fromStdString(config + "numloto.conf"), QSettings::NativeFormat);
      older.setValue("site", QString::fromStdString(c.older));
      older.setValue("window/geometry", QByteArray("\x01\x02", 2));
    }

    for (const char* command : {"acquire", "update"}) {
      std::vector<std::string> args = {command};
      if (args[0] == "acquire") args.emplace_back("numbers");
      const TCliResult r = RunCli(Args(args), Options());
      if (c.used.empty()) {
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "サイトのURLが未設定です (設定 → サイトのURL...)\nRun with --help for more information.\n");
        EXPECT_FALSE(fs::exists(data_));
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        const TLines messages = test::LogMessages(Lines(r.err));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), "取得開始: " + c.used + "/numbers/numtop01.html");
      }
    }
    if (!c.json.empty()) {
      EXPECT_EQ(test::ReadFile(config + "settings.json"), c.json) << "the command wrote the settings";
    } else if (!c.used.empty()) {
      EXPECT_EQ(nlohmann::json::parse(test::ReadFile(config + "settings.json")), nlohmann::json({{"site", c.used}}));
    }
  }
  // The runs that need no site never ask for one.
  EXPECT_EQ(RunCli(Args({"prepare"}), Options()).status, 0);
}

// A settings file that cannot be read stops the command before it fetches,
// naming the file and the reason; with --site it is never read. A FIFO is
// refused without waiting for a writer (a command that waited would be
// killed by RunCli after 60 s).
TEST_F(Cli, ASettingsFileThatCannotBeReadIsExitOneUnlessSiteIsGiven) {
  const std::string root = SmallSite("/given", {}, {});
  const std::string settings = tmp_.Path() + "config/numloto/settings.json";
  struct TCase {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const TCase cases[] = {
      {"a folder", [&] { fs::create_directories(settings); }, "Is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, "通常のファイルではありません"},
      {"damaged", [&] { tmp_.Write("config/numloto/settings.json", "{\"site\": \"" + root + "\""); },
       "JSONとして読めません: "},
      {"no URL", [&] { tmp_.Write("config/numloto/settings.json", R"({"site": "www.example.jp"})"); },
       "\"site\": URLが正しくありません: www.example.jp"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp_.Path() + "config");
    fs::create_directories(tmp_.Path() + "config/numloto");
    fs::remove_all(data_);
    c.make();

    const TCliResult r = RunCli(Args({"update"}), Options());
    EXPECT_EQ(r.status, 1) << r.err;
    const TLines err = Lines(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0], "設定ファイル " + settings + " を読めません.");
    EXPECT_EQ(err[1].rfind(c.reason, 0), 0u) << err[1];
    EXPECT_FALSE(fs::exists(data_));

    const TCliResult given = RunCli(Args({"--site", root, "-q", "acquire", "loto"}), Options());
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.err, "");
  }
}

// ---------------------------------------------------------------- progress

// On a terminal a one-line bar follows the page, drawn at most ten times a
// second and never inside a log line; none with --no-progress.
TEST_F(Cli, TheProgressBarIsDrawnOnATerminalOnly) {
  for (const bool noProgress : {false, true}) {
    fs::remove_all(data_);
    const std::string root = SmallSite(
        "/slow", {"slow.html"},
        {{"slow.html", {.bodies = {std::string(std::size_t{64} * 1024, 'x')}, .piece = 1024, .pause = 15ms}}});
    TCliOptions options = Options();
    options.terminal = true;
    std::vector<std::string> args = {"--site", root, "acquire", "numbers"};
    if (noProgress) args.insert(args.begin(), "--no-progress");

    const auto start = std::chrono::steady_clock::now();
    const TCliResult r = RunCli(Args(args), options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(r.status, 0) << r.err;
    const std::regex bar("\r\\[[#-]{20}\\] +[0-9]+% [^\r\n]*\x1b\\[K");
    const std::size_t draws = static_cast<std::size_t>(
        std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), bar), std::sregex_iterator()));
    if (noProgress) {
      EXPECT_EQ(draws, 0u);
      EXPECT_EQ(r.err.find('\r'), std::string::npos);
    } else {
      EXPECT_GE(draws, 1u);
      EXPECT_LE(static_cast<double>(draws), seconds * 10 + 1) << draws << " draws in " << seconds << " s";
      EXPECT_NE(r.err.find("( 1/ 1) slow.html"), std::string::npos) << "the bar names the page";
      EXPECT_NE(r.err.find("バイト/65536バイト"), std::string::npos) << "the bar counts its bytes";
    }
    // Without the bar's draws and erasures the log lines are whole.
    const std::string plain = std::regex_replace(std::regex_replace(r.err, bar, ""), std::regex("\r\x1b\\[K"), "");
    EXPECT_EQ(plain.find_first_of("\r\x1b"), std::string::npos) << plain;
    EXPECT_EQ(test::LogMessages(Lines(plain)).size(), 11u) << plain;
  }
}

// ---------------------------------------------------------------- stats

std::string Rows(std::initializer_list<std::string_view> utf8Rows) {
  std::string text;
  for (auto row : utf8Rows) text += test::Sj(row) + "\r\n";
  return text;
}

std::vector<std::string> Cells(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  if (separator == ' ') {
    while (in >> cell) cells.push_back(cell);
  } else {
    while (std::getline(in, cell, separator)) cells.push_back(cell);
    if (!line.empty() && line.back() == separator) cells.emplace_back("");
  }
  return cells;
}

// Result files by hand, with a missing draw, a conflict, a row that does
// not read and one of no kind: each format says what the 統計 tab shows.
TEST_F(Cli, StatsInEachFormatSayWhatTheStatsTabShows) {
  tmp_.Write("app/result/loto0001.txt", Rows({"MINI_LOTO,第1回,2005/4/5,2005/04/05,01,02,03,04,05,06",
                                              "MINI_LOTO,第2回,2005/4/12,2005/04/12,01,10,20,30,31,(02)",
                                              "MINI_LOTO,第9回,2005/6/7,2005/06/07,01,02,03"}));
  tmp_.Write("app/result/loto0002.txt", Rows({"MINI_LOTO,第2回,2005/4/12,2005/04/12,01,10,20,30,31,03",
                                              "MINI_LOTO,第4回,2005年4月26日,2005/04/26,05,06,07,08,09,01"}));
  tmp_.Write("app/result/num0001.txt",
             Rows({"NUM3,第10回,2003.02.03,2003/02/03,123", "NUM4,第10回,2003.02.03,2003/02/03,1234",
                   "NUM3,第12回,2003.02.05,2003/02/05,127"}));
  tmp_.Write("app/result/memo.txt", Rows({"メモ"}));
  InitFolders(data_);
  test::TErrorBoxes boxes;
  TForm1 form;
  form.PageMain->setCurrentIndex(3);
  form.BitBtn1Click();
  ASSERT_TRUE(boxes.texts.empty());
  const TStatsView& tab = *form.TabSheet6;
  const QLabel* const summaries[] = {tab.LblStatsNum3, tab.LblStatsNum4, tab.LblStatsMiniLoto, tab.LblStatsLoto6};
  const char* const names[] = {"numbers3", "numbers4", "miniloto", "loto6"};

  // text: the kind's name, its summary line, its table as the tab shows it.
  const TCliResult text = RunCli(Args({"stats"}), Options());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  std::vector<TLines> blocks(1);
  for (const std::string& line : Lines(text.out)) {
    if (line.empty()) {
      blocks.emplace_back();
    } else {
      blocks.back().push_back(line);
    }
  }
  ASSERT_EQ(blocks.size(), 4u) << text.out;
  for (TDrawKind kind : AllDrawKinds) {
    const TLines& block = blocks[kind];
    const TStatsModel& model = *tab.Model(kind);
    ASSERT_EQ(block.size(), 3u + static_cast<std::size_t>(model.rowCount())) << names[kind];
    EXPECT_EQ(block[0], DrawShape(kind).Name);
    EXPECT_EQ(block[1], summaries[kind]->text().toStdString());
    for (int row = -1; row < model.rowCount(); ++row) {
      std::vector<std::string> shown;
      for (int column = 0; column < model.columnCount(); ++column) {
        const QVariant cell = row < 0 ? model.headerData(column, Qt::Horizontal, Qt::DisplayRole)
                                      : model.data(model.index(row, column), Qt::DisplayRole);
        shown.push_back(cell.toString().toStdString());
      }
      EXPECT_EQ(Cells(block[static_cast<std::size_t>(row + 3)], ' '), shown) << names[kind] << " row " << row;
    }
  }

  // csv: one row per number or place and digit, kind by kind.
  const TCliResult csv = RunCli(Args({"stats", "--format", "csv"}), Options());
  ASSERT_EQ(csv.status, 0) << csv.err;
  TLines rows = Lines(csv.out);
  for (std::string& row : rows) {
    ASSERT_EQ(row.back(), '\r') << "RFC 4180 lines end in CR LF";
    row.pop_back();
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "kind,place,number,drawn,bonus,share,since");
  std::size_t next = 1;
  for (TDrawKind kind : AllDrawKinds) {
    const bool positional = DrawShape(kind).Positional;
    for (const TNumberCount& c : tab.Model(kind)->Counts()) {
      ASSERT_LT(next, rows.size());
      const std::vector<std::string> cells = Cells(rows[next++], ',');
      ASSERT_EQ(cells.size(), 7u) << rows[next - 1];
      EXPECT_EQ(cells[0], names[kind]);
      EXPECT_EQ(cells[1], positional ? std::to_string(c.Place + 1) : "");
      EXPECT_EQ(cells[2], std::to_string(c.Value));
      EXPECT_EQ(cells[3], std::to_string(c.Drawn));
      EXPECT_EQ(cells[4], positional ? "" : std::to_string(c.Bonus));
      EXPECT_NEAR(std::stod(cells[5]), c.Share, 1e-6);
      EXPECT_EQ(cells[6], std::to_string(c.Since));
    }
  }
  EXPECT_EQ(next, rows.size());
  const TCliResult one = RunCli(Args({"stats", "miniloto", "--format", "csv"}), Options());
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(Lines(one.out).size(), 1u + tab.Model(dkMiniLoto)->Counts().size());
  EXPECT_EQ(one.out.find("numbers"), std::string::npos);

  // json: the summary's figures and the table's counts.
  const TCliResult json = RunCli(Args({"stats", "--format", "json"}), Options());
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  const TDrawHistory& history = tab.History();
  EXPECT_EQ(doc["files"], history.Files);
  EXPECT_EQ(doc["other_rows"], history.OtherRows);
  for (TDrawKind kind : AllDrawKinds) {
    const auto& k = doc[names[kind]];
    const TKindHistory& h = history[kind];
    EXPECT_EQ(k["name"], std::string(DrawShape(kind).Name));
    EXPECT_EQ(k["draws"], h.Draws.size());
    if (h.Draws.empty()) {
      EXPECT_TRUE(k["first"].is_null());
    } else {
      EXPECT_EQ(k["first"]["number"], h.Draws.front().Number);
      EXPECT_EQ(k["last"]["date"], std::regex_replace(DateText(h.Draws.back().Date), std::regex("/"), "-"));
    }
    EXPECT_EQ(k["missing_count"], h.MissingCount());
    ASSERT_EQ(k["missing"].size(), h.Missing.size());
    for (std::size_t m = 0; m < h.Missing.size(); ++m) {
      EXPECT_EQ(k["missing"][m]["first"], h.Missing[m].First);
      EXPECT_EQ(k["missing"][m]["last"], h.Missing[m].Last);
    }
    EXPECT_EQ(k["conflicts"].get<std::vector<std::int64_t>>(), h.Conflicts);
    EXPECT_EQ(k["skipped_rows"], h.SkippedRows);
    ASSERT_EQ(k["skipped_at"].size(), h.SkippedAt.size());
    for (std::size_t m = 0; m < h.SkippedAt.size(); ++m) {
      EXPECT_EQ(k["skipped_at"][m]["file"], h.SkippedAt[m].File);
      EXPECT_EQ(k["skipped_at"][m]["line"], h.SkippedAt[m].Line);
    }
    const std::vector<TNumberCount>& counts = tab.Model(kind)->Counts();
    ASSERT_EQ(k["counts"].size(), counts.size());
    for (std::size_t m = 0; m < counts.size(); ++m) {
      const auto& c = k["counts"][m];
      EXPECT_EQ(c["number"], counts[m].Value);
      EXPECT_EQ(c["drawn"], counts[m].Drawn);
      EXPECT_EQ(c["since"], counts[m].Since);
      EXPECT_EQ(c["share"], counts[m].Share);
      EXPECT_EQ(c["bonus"].is_null(), DrawShape(kind).Positional);
    }
  }
  // The fixture holds what the summary reports.
  EXPECT_EQ(history[dkMiniLoto].Conflicts, std::vector<std::int64_t>{2});
  EXPECT_EQ(history[dkMiniLoto].SkippedRows, 1);
  EXPECT_EQ(history[dkNumbers3].MissingCount(), 1);
}

// ---------------------------------------------------------------- folders

// Without --data-dir, the window's folders: beside a portable copy, and
// under the user's data folder for an installed one.
// ---------------------------------------------------------------- export

// What one SQL query answers, rows joined by "|" and ended by a line break.
std::string Query(const std::string& database, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql,
        [](void* text, int columns, char** values, char**) {
          auto& o = *static_cast<std::string*>(text);
          for (int c = 0; c < columns; ++c) o += (c ? "|" : "") + std::string(values[c] ? values[c] : "NULL");
          o += '\n';
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

TEST_F(Cli, ExportWritesTheDrawsWhereAskedAndAFailureKeepsTheEarlierFile) {
  tmp_.Write("app/result/num0001.txt",
             Rows({"NUM3,第10回,2003.02.03,2003/02/03,123", "NUM4,第10回,2003.02.03,2003/02/03,1234",
                   "NUM3,第12回,2003.02.05,2003/02/05,127"}));
  tmp_.Write("app/result/loto60001.txt", Rows({"LOTO6,第5回,2005/4/7,2005/04/07,11,02,33,04,25,06,(17)"}));
  const std::string db = tmp_.Path() + "out/draws.sqlite";
  const std::string csv = tmp_.Path() + "csv/";

  const TCliResult sqlite = RunCli(Args({"export", "--sqlite", db}), Options());
  ASSERT_EQ(sqlite.status, 0) << sqlite.err;
  EXPECT_EQ(sqlite.err, "");
  EXPECT_EQ(sqlite.out, "エクスポート完了: 4 件 → " + db + "\n");
  EXPECT_EQ(Query(db, "SELECT kind, COUNT(*) FROM draws GROUP BY kind ORDER BY kind"),
            "LOTO6|1\nNUMBERS3|2\nNUMBERS4|1\n");
  EXPECT_EQ(Query(db, "SELECT number, date, n1, n2, n3, n4, n5, n6, bonus FROM draws WHERE kind = 'LOTO6'"),
            "5|2005-04-07|2|4|6|11|25|33|17\n");

  const TCliResult quiet = RunCli(Args({"-q", "export", "--csv", csv, "--encoding", "CP932"}), Options());
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(Names(csv), (std::set<std::string>{"numbers3.csv", "numbers4.csv", "miniloto.csv", "loto6.csv"}));
  EXPECT_EQ(test::ReadFile(csv + "numbers3.csv"),
            "number,date,n1,n2,n3\r\n10,2003-02-03,1,2,3\r\n12,2003-02-05,1,2,7\r\n");

  // With no result files nothing is replaced: the earlier export stays whole.
  const std::string before = test::ReadFile(db);
  fs::remove_all(data_ + "/result");
  const TCliResult empty = RunCli(Args({"export", "--sqlite", db}), Options());
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "");
  // A message of ours that ends a sentence gets no second stop.
  EXPECT_EQ(Lines(empty.err), TLines{"結果ファイルがありません。取得・解析準備・解析を実行してください。"});
  EXPECT_EQ(test::ReadFile(db), before);
}

// A history that is not whole is refused in every form, as the 統計 tab
// refuses it: nothing on stdout, what could not be read on stderr, exit 1;
// an export keeps the earlier file.
TEST_F(Cli, AHistoryThatIsNotWholeIsRefusedNamingWhatCouldNotBeRead) {
  tmp_.Write("app/result/loto60001.txt", Rows({"LOTO6,第5回,2005/4/7,2005/04/07,11,02,33,04,25,06,(17)"}));
  tmp_.Write("app/result/loto60002.txt", Rows({"LOTO6,第6回,2005/4/14,2005/04/14,11,12,33,04,25,06,(17)"}));
  tmp_.Write("app/result/loto60003.txt", Rows({"LOTO6,第7回,2005/4/21,2005/04/21,11,12,13,04,25,06,(17)"}));
  const std::string result = data_ + "/result/";
  const std::string db = tmp_.Path() + "out/draws.sqlite";
  ASSERT_EQ(RunCli(Args({"export", "--sqlite", db}), Options()).status, 0);
  const std::string before = test::ReadFile(db);

  struct TCase {
    std::vector<std::string> unreadable;  // under result/, "" for the folder itself
    TLines err;
  };
  const TCase cases[] = {
      {{"loto60002.txt"}, {"結果ファイル " + result + "loto60002.txt を読めません.", "Permission denied"}},
      {{"loto60003.txt", "loto60002.txt"},
       {"結果ファイル " + result + "loto60002.txt (ほか 1 ファイル) を読めません.", "Permission denied"}},
      // Not taken for an empty folder ("結果ファイルがありません…").
      {{""}, {"結果フォルダ " + result + " を読めません.", "Permission denied"}},
  };
  TCliOptions options = Options();
  options.ordinaryUser = true;
  for (const TCase& c : cases) {
    for (const std::string& name : c.unreadable) fs::permissions(result + name, fs::perms::none);
    {
      test::TUserPermissions user;
      if (!test::TUserPermissions::Unreadable(result + c.unreadable.front())) {
        fs::permissions(result + c.unreadable.front(), fs::perms::owner_all);
        GTEST_SKIP() << "SKIPPED: a file with mode 000 can still be read here, so the unreadable case cannot be made";
      }
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"stats"},
                                                 {"stats", "--format", "csv"},
                                                 {"stats", "loto6", "--format", "json"},
                                                 {"export", "--sqlite", db},
                                                 {"export", "--csv", tmp_.Path() + "csv"}}) {
      const TCliResult r = RunCli(Args(args), options);
      EXPECT_EQ(r.status, 1) << args.back();
      EXPECT_EQ(r.out, "") << args.back();
      EXPECT_EQ(Lines(r.err), c.err) << args.back();
    }
    EXPECT_EQ(test::ReadFile(db), before);
    EXPECT_FALSE(fs::exists(tmp_.Path() + "csv"));
    for (const std::string& name : c.unreadable) fs::permissions(result + name, fs::perms::owner_all);
  }
}

// SIGINT and SIGTERM stop an export as they stop a run, at a safe point:
// nothing of it is left, and the command ends with 128 + the signal.
TEST_F(Cli, ASignalStopsAnExportAndLeavesNothingOfIt) {
  // Enough draws that the database is still being made when the signal
  // comes: 400,000 NUMBERS4 draws in 100 files.
  for (int file = 0; file < 100; ++file) {
    std::string rows;
    for (int k = 1; k <= 4000; ++k)
      rows += "NUM4," + test::Sj("第" + std::to_string(file * 4000 + k) + "回") + ",2003.02.03,2003/02/03,1234\r\n";
    tmp_.Write("app/result/num" + std::to_string(1000 + file) + ".txt", rows);
  }
  const std::string out = tmp_.Path() + "out/";
  const std::string target = out + "draws.sqlite";
  for (const int signal : {SIGTERM, SIGINT}) {
    TCliResult r;
    // The database file appears once the target is open; should the export
    // complete before the signal comes, it is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      fs::remove_all(out);
      TCliProcess cli(Args({"export", "--sqlite", target}), Options());
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (!fs::exists(target) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
      cli.Signal(signal);
      r = cli.Wait();
      if (r.status != 0) break;
    }
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Names(out), std::set<std::string>{}) << "the export left something";
  }
}

// Text from a site reaches the terminal with its control characters made
// visible: a link cannot move the cursor, retitle the window or ring.
TEST_F(Cli, ControlCharactersFromASiteAreShownNotSentToTheTerminal) {
  const std::string link = "a\x1b]0;owned\x07/b\x1b[2J/gone.html";
  const std::string root = SmallSite("/controls", {link}, {});
  const std::string shown = root + "/numbers/a\\x1b]0;owned\\x07/b\\x1b[2J/gone.html";
  for (const bool quiet : {false, true}) {
    fs::remove_all(data_);
    std::vector<std::string> args = {"--site", root, "acquire", "numbers"};
    if (quiet) args.insert(args.begin(), "-q");

    const TCliResult r = RunCli(Args(args), Options());

    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
    const TLines messages = test::LogMessages(Lines(r.err));
    if (quiet) {
      EXPECT_EQ(messages, TLines{"取得失敗: HTTP 404: " + shown});
    } else {
      EXPECT_NE(std::find(messages.begin(), messages.end(), "発見: " + shown), messages.end()) << r.err;
      EXPECT_NE(std::find(messages.begin(), messages.end(), "( 1/ 1)取得開始: " + shown), messages.end()) << r.err;
    }
  }
}

TEST(CliVisibleText, ControlCharactersAndStrayBytesAreWrittenAsTheirValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"取得開始: http://例.jp/a b.html", "取得開始: http://例.jp/a b.html"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"bell\x07 tab\t nul" + std::string(1, '\0') + " del\x7f", "bell\\x07 tab\\x09 nul\\x00 del\\x7f"},
      {"cr\r lf\n", "cr\\x0d lf\\x0a"},
      {"c1 csi \xc2\x9b"
       "2J, nel \xc2\x85, nbsp \xc2\xa0",
       "c1 csi \\xc2\\x9b"
       "2J, nel \\xc2\\x85, nbsp \xc2\xa0"},
      {"stray \x9b"
       "2J \xff \xc3",
       "stray \\x9b"
       "2J \\xff \\xc3"},
      {"overlong \xc0\xaf \xe0\x80\xaf, surrogate \xed\xa0\x80",
       "overlong \\xc0\\xaf \\xe0\\x80\\xaf, surrogate \\xed\\xa0\\x80"},
      {"cut \xe3\x81", "cut \\xe3\\x81"},
      {"four bytes \xf0\x9f\x8e\xb0", "four bytes \xf0\x9f\x8e\xb0"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(VisibleText(text), shown) << shown;
}

// A site whose host name is not ASCII is reached from the command as from
// the window: in a network of its own with a loopback device alone (no
// name lookup can leave the machine), where a hosts file of the test's
// names it and a web server serves the site.
TEST_F(Cli, ASiteWithAnInternationalHostNameIsReached) {
  const std::string site = tmp_.Path() + "site/";
  tmp_.Write("site/numbers/numtop01.html", "<a href=\"p1.html\">p1</a>\r\n");
  tmp_.Write("site/numbers/p1.html", "a page\r\n");
  const std::string hosts = tmp_.Write("hosts", "127.0.0.1 localhost\n127.0.0.1 xn--y8js.example\n");
  const std::string serve = tmp_.Write("serve.py", R"(import functools, http.server, subprocess, sys, threading
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 8080), functools.partial(Quiet, directory=sys.argv[1]))
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.exit(subprocess.call(sys.argv[2:]))
)");
  const std::string root = "http://くじ.example:8080";
  // C: the command reads its UTF-8 as the window does, whatever the locale.
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    fs::remove_all(data_);
    TCliOptions options = Options();
    options.env.insert(options.env.end(), {locale, "no_proxy=*", "http_proxy=", "https_proxy="});
    options.executable = "/usr/bin/unshare";
    const TCliResult r =
        RunCli({"--net", "--mount", "--propagation", "private", "sh", "-c",
                "ip link set lo up && mount --bind \"$0\" /etc/hosts && exec \"$@\"", hosts, NUMLOTO_PYTHON3, serve,
                site, NUMLOTO_CLI, "--data-dir", data_, "--site", root, "acquire", "numbers"},
               options);
    if (r.status != 0 && !fs::exists(data_) && r.err.find("取得") == std::string::npos)
      GTEST_SKIP() << "SKIPPED: no network namespace of its own can be made here: " << r.err;

    EXPECT_EQ(r.status, 0) << locale << "\n" << r.err;
    const TLines messages = test::LogMessages(Lines(r.err));
    ASSERT_FALSE(messages.empty()) << r.err;
    EXPECT_EQ(messages.front(), "取得開始: " + NumbersIndexUrl(root));
    EXPECT_EQ(Names(data_ + "/dat"), (std::set<std::string>{"numtop01.html", "p1.html"})) << locale;
  }
}

TEST_F(Cli, TheFoldersAreTheWindowsWithoutDataDir) {
  struct TLayout {
    std::string exeFolder;
    std::string resultDir;
    bool installed;
  };
  for (const TLayout& layout :
       {TLayout{"portable/", "portable/result/", false}, TLayout{"usr/bin/", "data/numloto/result/", true}}) {
    const std::string exe = tmp_.Path() + layout.exeFolder + "numloto-cli";
    fs::create_directories(tmp_.Path() + layout.exeFolder);
    fs::copy_file(NUMLOTO_CLI, exe);
    if (layout.installed) tmp_.Write("usr/share/metainfo/" NUMLOTO_APP_ID ".metainfo.xml", "<component/>");
    tmp_.Write(layout.resultDir + "loto60001.txt", test::Sj("LOTO6,第7回,2004/1/8,2004/01/08,1,2,3,4,5,6,7\r\n"));

    TCliOptions options = Options();
    options.executable = exe;
    const TCliResult r = RunCli({"stats", "loto6", "--format", "json"}, options);

    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["files"], 1) << layout.exeFolder;
    EXPECT_EQ(doc["loto6"]["draws"], 1) << layout.exeFolder;
  }
}

}  // namespace
}  // namespace numloto
