// numloto-cli --notify against a session bus of the test's own: a real
// dbus-daemon, and on it a notification service that records what reaches
// it. The runs go against real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "cli_process.h"
#include "notify_bus.h"
#include "settings/site_url.h"
#include "site_server.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunCli;
using test::Server;
using test::TAfterNotify;
using test::TCliOptions;
using test::TCliResult;
using test::TNotificationService;
using test::TNotifyCall;
using TLines = std::vector<std::string>;

const TLines kEveryCapability = {"actions", "body", "body-markup"};

TLines Lines(const std::string& text) {
  TLines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const TLines& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string MarkupEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// The sample site's draws, from the generator's own list
// (tests/e2e/draws.txt): per kind tag its newest draw's fields (number,
// date, values) and how many it has.
struct TSampleDraws {
  std::map<std::string, TLines> newest;
  std::map<std::string, int> count;
};

TSampleDraws SampleDraws() {
  TSampleDraws draws;
  std::ifstream in(NUMLOTO_DRAWS);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string what;
    std::string kind;
    fields >> what >> kind;
    if (what != "draw") continue;
    draws.newest[kind].clear();
    for (std::string field; fields >> field;) draws.newest[kind].push_back(field);
    ++draws.count[kind];
  }
  return draws;
}

// What a notification of the sample site's draws says: per game its newest
// draw, and how many more came with it.
std::string SampleDrawsBody() {
  const std::vector<std::pair<std::string, std::string>> games = {
      {"NUM3", "NUMBERS3"}, {"NUM4", "NUMBERS4"}, {"MINI_LOTO", "MINI LOTO"}, {"LOTO6", "LOTO6"}};
  TSampleDraws draws = SampleDraws();
  TLines lines;
  for (const auto& [tag, name] : games) {
    const TLines& d = draws.newest[tag];
    std::string line = name + " 第" + d.at(0) + "回 " + d.at(1);
    const bool lotto = tag == "MINI_LOTO" || tag == "LOTO6";
    const auto value = [lotto](const std::string& v) { return lotto && v.size() == 1 ? "0" + v : v; };
    for (std::size_t k = 2; k < d.size() - (lotto ? 1 : 0); ++k) line += " " + value(d[k]);
    if (lotto) line += " (" + value(d.back()) + ")";
    line += " ほか" + std::to_string(draws.count[tag] - 1) + "件";
    lines.push_back(line);
  }
  return Joined(lines);
}

class Notify : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().Reset();
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
  }

  // The command never sees the user's own settings, bus or desktop entries.
  TCliOptions Options(const std::string& busAddress) const {
    return {{"XDG_CONFIG_HOME=" + tmp_.Path() + "config", "HOME=" + tmp_.Path() + "home",
             "XDG_DATA_HOME=" + tmp_.Path() + "data", "XDG_DATA_DIRS=" + tmp_.Path() + "none",
             "XDG_RUNTIME_DIR=" + runtime_, "DBUS_SESSION_BUS_ADDRESS=" + busAddress, "no_proxy=127.0.0.1,localhost"}};
  }

  // The sample site on a real web server; its root URL.
  std::string SampleSite() {
    if (!site_) {
      const std::string folder = tmp_.Path() + "site";
      fs::copy(NUMLOTO_SAMPLE_SITE, folder, fs::copy_options::recursive);
      site_.emplace(NUMLOTO_PYTHON3, folder, tmp_.Path() + "server.log");
    }
    return SiteRoot(site_->Url(""));
  }

  // A site whose NUMBERS index links a page that is not there.
  static std::string FailingSite() {
    Server().Set("/fail/numbers/numtop01.html", {.bodies = {"<a href=\"gone&x.html\">gone</a>\r\n"}});
    Server().Set("/fail/miniloto/lototop01.html", {.bodies = {"no links\r\n"}});
    return Server().Url("/fail");
  }

  // --site `site` unless it is empty.
  std::vector<std::string> Args(const std::string& site, std::vector<std::string> rest) const {
    if (!site.empty()) rest.insert(rest.begin(), {"--site", site});
    rest.insert(rest.begin(), {"--data-dir", data_});
    return rest;
  }

  test::TTempDir tmp_;
  const std::string data_ = tmp_.Path() + "app";
  const std::string runtime_ = tmp_.Path() + "run";
  std::optional<test::TSiteServer> site_;
};

// One table: what a run sends, counted and read as the service received it.
TEST_F(Notify, ARunSendsAtMostOneNotificationSayingWhatHappened) {
  enum class TSite : std::uint8_t { Sample, SampleAgain, Failing, RunError, NotSet };
  enum class TBus : std::uint8_t { Service, NoBus, NoService };
  enum class TNotice : std::uint8_t { None, Draws, Failure };
  struct TCase {
    const char* name;
    TSite site;
    std::vector<std::string> args;
    int status;
    TNotice notice;
    TBus bus = TBus::Service;
    TLines capabilities = kEveryCapability;
    bool winningTicket = false;  // a stored LOTO6 ticket of the newest draw's numbers
  };
  const std::vector<TCase> cases = {
      {"new draws", TSite::Sample, {"-q", "update", "--notify"}, 0, TNotice::Draws},
      {"new draws, analyze alone", TSite::Sample, {"-q", "analyze", "--notify"}, 0, TNotice::Draws},
      {"new draws and a ticket that won",
       TSite::Sample,
       {"-q", "update", "--notify"},
       0,
       TNotice::Draws,
       TBus::Service,
       kEveryCapability,
       true},
      {"new draws without --notify", TSite::Sample, {"-q", "update"}, 0, TNotice::None},
      {"nothing new", TSite::SampleAgain, {"-q", "update", "--notify"}, 0, TNotice::None},
      {"a page not fetched", TSite::Failing, {"-q", "update", "--notify"}, 3, TNotice::Failure},
      {"a page not fetched, said to a service without markup or actions",
       TSite::Failing,
       {"-q", "acquire", "all", "--notify"},
       3,
       TNotice::Failure,
       TBus::Service,
       {"body"}},
      {"a run error", TSite::RunError, {"update", "--notify"}, 1, TNotice::Failure},
      {"no site set", TSite::NotSet, {"-q", "update", "--notify"}, 2, TNotice::Failure},
      {"a failure kept for later",
       TSite::Failing,
       {"-q", "update", "--notify", "--failure-file", "%t/numloto/update-failure"},
       3,
       TNotice::None},
      {"no session bus", TSite::Sample, {"-q", "update", "--notify"}, 0, TNotice::None, TBus::NoBus},
      {"no notification service", TSite::Sample, {"-q", "update", "--notify"}, 0, TNotice::None, TBus::NoService},
      {"a failure, no session bus", TSite::Failing, {"-q", "update", "--notify"}, 3, TNotice::None, TBus::NoBus},
  };
  const std::string failureFile = runtime_ + "/numloto/update-failure";

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.site == TSite::NotSet && !PresetSiteRoot().empty()) continue;  // this build presets a site
    fs::remove_all(data_);
    fs::remove_all(runtime_ + "/numloto");
    fs::remove_all(tmp_.Path() + "config");
    const test::TTempDir busFolder;
    std::optional<test::TPrivateBus> bus;
    std::optional<TNotificationService> service;
    std::string address = "unix:path=" + busFolder.Path() + "no-bus-here";
    if (c.bus != TBus::NoBus) {
      bus.emplace(busFolder.Path());
      address = bus->Address();
    }
    if (c.bus == TBus::Service) service.emplace(address, c.capabilities, TAfterNotify::Close);
    const TCliOptions options = Options(address);

    std::string site;
    if (c.site == TSite::Failing || c.site == TSite::RunError) site = FailingSite();
    if (c.site == TSite::Sample || c.site == TSite::SampleAgain) site = SampleSite();
    if (c.site == TSite::RunError) tmp_.Write("app/work", "a file where the folder should be");
    std::vector<std::vector<std::string>> before;
    if (c.site == TSite::SampleAgain) before = {{"-q", "update"}};
    if (c.args[1] == "analyze") before = {{"-q", "acquire", "all"}, {"-q", "prepare"}};
    for (const auto& run : before) ASSERT_EQ(RunCli(Args(site, run), options).status, 0);
    // Covering the newest draw alone, the ticket wins there only.
    const TLines loto6 = SampleDraws().newest["LOTO6"];
    std::string winLine;
    if (c.winningTicket) {
      std::string numbers;
      for (std::size_t k = 2; k + 1 < loto6.size(); ++k) numbers += (numbers.empty() ? "" : ",") + loto6[k];
      ASSERT_EQ(RunCli({"-q", "tickets", "add", "loto6", numbers, "--from", loto6.at(0)}, options).status, 0);
      winLine = "LOTO6 第" + loto6.at(0) + "回: 1等 (購入番号 1)";
    }
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "%t/numloto/update-failure") a = failureFile;

    const TCliResult r = RunCli(Args(site, args), options);

    EXPECT_EQ(r.status, c.status) << r.err;
    TLines err = Lines(r.err);
    const bool unsent = c.bus != TBus::Service && c.args.back() == "--notify";
    if (unsent) {
      // One line says why, after everything the run said.
      ASSERT_FALSE(err.empty());
      EXPECT_TRUE(err.back().starts_with("通知を送れません: ")) << r.err;
      err.pop_back();
    }
    for (const std::string& line : err) EXPECT_EQ(line.find("通知"), std::string::npos) << r.err;
    // The reason the run's log ends with: a page's quiet line, or the error
    // box's text and the system's reason below it.
    const std::string reason = c.status == 3   ? test::LogMessages(err).back()
                               : c.status == 1 ? Joined({err.end() - 2, err.end()})
                               : c.status == 2 ? err.at(0)
                                               : "";
    if (c.status == 3) {
      EXPECT_TRUE(reason.starts_with("取得失敗: HTTP 404: " + site)) << r.err;
    }

    const std::vector<TNotifyCall> calls = service ? service->Calls() : std::vector<TNotifyCall>{};
    if (c.notice == TNotice::None) {
      EXPECT_EQ(calls.size(), 0u);
    } else {
      ASSERT_EQ(calls.size(), 1u);
      const TNotifyCall& call = calls[0];
      const bool markup = c.capabilities == kEveryCapability;
      EXPECT_EQ(call.App, "numloto");
      EXPECT_EQ(call.DesktopEntry, "org.numloto.numloto");
      EXPECT_EQ(call.Actions, markup ? TLines({"default", "開く"}) : TLines{});
      if (c.notice == TNotice::Draws) {
        EXPECT_EQ(call.Summary, "新しい抽せん結果");
        EXPECT_EQ(call.Body, SampleDrawsBody() + (winLine.empty() ? "" : "\n" + winLine));
        EXPECT_EQ(call.Urgency, 1);
        EXPECT_EQ(call.Category, "transfer.complete");
      } else {
        EXPECT_EQ(call.Summary, "抽せん結果を更新できませんでした");
        EXPECT_EQ(call.Body, markup ? MarkupEscaped(reason) : reason);
        EXPECT_EQ(call.Urgency, 2);
        EXPECT_EQ(call.Category, "transfer.error");
      }
    }
    if (std::find(args.begin(), args.end(), failureFile) != args.end()) {
      EXPECT_EQ(test::ReadFile(failureFile), reason + "\n");
    } else {
      EXPECT_FALSE(fs::exists(failureFile));
    }
  }
}

// The timer's service keeps a failure for its last attempt; the failure
// service then says it once, and the reason is gone. A run that did not fail
// clears a reason an earlier attempt kept.
TEST_F(Notify, AKeptFailureIsNotifiedOnceByNotifyFailure) {
  const test::TTempDir busFolder;
  const test::TPrivateBus bus(busFolder.Path());
  const TNotificationService service(bus.Address(), kEveryCapability, TAfterNotify::Close);
  const TCliOptions options = Options(bus.Address());
  const std::string file = runtime_ + "/numloto/update-failure";
  const std::string failing = FailingSite();

  ASSERT_EQ(RunCli(Args(failing, {"-q", "update", "--notify", "--failure-file", file}), options).status, 3);
  const std::string reason = test::ReadFile(file);
  ASSERT_TRUE(reason.starts_with("取得失敗: HTTP 404: ")) << reason;
  EXPECT_EQ(service.Calls().size(), 0u);

  const TCliResult sent = RunCli({"notify-failure", file}, options);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.err, "");
  EXPECT_FALSE(fs::exists(file));
  // The run died before it could keep a reason: the journal has it.
  const TCliResult generic = RunCli({"notify-failure", file}, options);
  EXPECT_EQ(generic.status, 0) << generic.err;
  const std::vector<TNotifyCall> calls = service.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Body, MarkupEscaped(reason.substr(0, reason.size() - 1)));
  EXPECT_EQ(calls[1].Body, "理由はジャーナルにあります: journalctl --user -u numloto-update");
  for (const TNotifyCall& call : calls) {
    EXPECT_EQ(call.Urgency, 2);
    EXPECT_EQ(call.Category, "transfer.error");
  }

  ASSERT_EQ(RunCli(Args(failing, {"-q", "update", "--notify", "--failure-file", file}), options).status, 3);
  ASSERT_TRUE(fs::exists(file));
  const TCliResult quiet = RunCli(Args(SampleSite(), {"-q", "update", "--notify", "--failure-file", file}), options);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_FALSE(fs::exists(file));

  // Nowhere to say it: exit 1, and the reason is still gone.
  tmp_.Write("run/numloto/update-failure", reason);
  const TCliResult unsent = RunCli({"notify-failure", file}, Options("unix:path=" + busFolder.Path() + "none"));
  EXPECT_EQ(unsent.status, 1);
  EXPECT_TRUE(unsent.err.starts_with("通知を送れません: ")) << unsent.err;
  EXPECT_FALSE(fs::exists(file));
}

// A click on the notification starts the program through its desktop
// entry, with the activation token the desktop gave, in a scope of the
// user's manager (so that the timer's service ends without it).
TEST_F(Notify, AClickStartsTheProgramThroughItsDesktopEntry) {
  const test::TTempDir busFolder;
  const test::TPrivateBus bus(busFolder.Path());
  const TNotificationService service(bus.Address(), kEveryCapability, TAfterNotify::Click, "token-42", true);
  const std::string started = tmp_.Path() + "started";
  // A name with a blank and an argument with a quote, as the entry's
  // quoting rules write them; the field code is dropped.
  tmp_.Write("bin/open window", "#!/bin/sh\n{ printf '%s|' \"$@\" \"$XDG_ACTIVATION_TOKEN\"; echo; echo $$; } > \"" +
                                    started + ".tmp\"\nmv \"" + started + ".tmp\" \"" + started + "\"\n");
  fs::permissions(tmp_.Path() + "bin/open window", fs::perms::owner_all);
  tmp_.Write("data/applications/org.numloto.numloto.desktop",
             "[Desktop Entry]\nType=Application\nName=numloto\n"
             "Exec=\"" +
                 tmp_.Path() +
                 "bin/open window\" --from \"a \\\\\"b\\\\\"\" 100%% %U\n"
                 "[Desktop Action other]\nExec=/bin/false\n");

  const TCliResult r = RunCli(Args(SampleSite(), {"-q", "update", "--notify"}), Options(bus.Address()));

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(service.Calls().size(), 1u);
  for (int k = 0; k < 500 && !fs::exists(started); ++k) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(started)) << "the program did not start";
  const TLines said = Lines(test::ReadFile(started));  // its arguments and token, its process id
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "--from|a \"b\"|100%|token-42|");
  const std::string& pid = said[1];
  const std::vector<test::TScopeCall> scopes = service.Scopes();
  ASSERT_EQ(scopes.size(), 1u);
  EXPECT_EQ(scopes[0].Name, "app-org.numloto.numloto-" + pid + ".scope");
  EXPECT_EQ(scopes[0].Mode, "fail");
  EXPECT_EQ(scopes[0].Pids, std::vector<std::uint32_t>{static_cast<std::uint32_t>(std::stoul(pid))});
}

}  // namespace
}  // namespace numloto
