// The acquisition as the bytes travel: connections counted at the server,
// HTTP/2 over TLS with a throwaway CA (nghttpd), pages fetched ahead but
// logged in order, failures and their reasons.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "files/scratch_fs.h"
#include "support/encodings.h"
#include "support/h2_server.h"
#include "support/log_messages.h"
#include "support/net_sites.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "text/errors.h"
#include "text/format.h"

namespace numloto {
namespace {

using test::ReadFile;
using test::Server;

// A page of its own content, `size` bytes.
std::string PageBody(int n, std::size_t size) {
  std::string body = "<p>page " + std::to_string(n) + "</p>\r\n";
  while (body.size() < size) body += std::to_string(n * 31 + static_cast<int>(body.size()) % 97) + ",";
  body.resize(size);
  return body;
}

class AcquisitionNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certFolder_ = new test::TTempDir();
    certs_ = new test::TTestCertificates(certFolder_->Path());
  }
  static void TearDownTestSuite() {
    delete certs_;
    delete certFolder_;
  }

  void SetUp() override { Server().Reset(); }

  // nghttpd over the files written under site/ so far.
  void StartHttp2(bool selfSigned = false) {
    std::filesystem::create_directories(site);
    h2 = std::make_unique<test::THttp2Server>(site, selfSigned ? certs_->SelfSignedCertFile : certs_->CertFile,
                                              selfSigned ? certs_->SelfSignedKeyFile : certs_->KeyFile,
                                              tmp.Path() + "nghttpd.log");
  }

  // An index under site/numbers/ linking `names`, each page written there
  // with PageBody (size `size`, or `firstSize` for the first).
  std::vector<std::string> WriteSite(int count, std::size_t size, std::size_t firstSize = 0) {
    std::vector<std::string> names;
    std::string index;
    for (int n = 1; n <= count; ++n) {
      names.push_back(Format("p%d.html", n));
      index += "<a href=\"" + names.back() + "\">" + std::to_string(n) + "</a>\r\n";
      tmp.Write("site/numbers/" + names.back(), PageBody(n, n == 1 && firstSize ? firstSize : size));
    }
    tmp.Write("site/numbers/numtop01.html", index);
    return names;
  }

  std::vector<std::string> Messages() const { return test::LogMessages(log.lines); }

  std::vector<std::string> DatFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(datDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The lines a page whose turn came logs when it is saved.
  std::vector<std::string> SavedLines(int n, int count, const std::string& base, const std::string& name) const {
    return {
        Format("(%2d/%2d)取得開始: ", n, count) + base + name,
        Format("       取得完了: %d バイト", static_cast<int>(std::filesystem::file_size(site + "numbers/" + name))),
        "       保存完了: " + datDir + name};
  }

  static test::TTempDir* certFolder_;
  static test::TTestCertificates* certs_;

  test::TTempDir tmp;
  const std::string site = tmp.Path() + "site/";
  const std::string datDir = tmp.Path() + "dat/";
  std::unique_ptr<test::THttp2Server> h2;
  test::TScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
  TPageBuffer buffer;
  TLineList lines;
  TLineList urls;
  TGaugeState gauge;
  TLogLines log;
  std::vector<std::string> statuses;
  TAcquireContext ctx{
      buffer, lines, urls, gauge, {}, datDir, log, {}, [this](const std::string& text) { statuses.push_back(text); }};
};

test::TTempDir* AcquisitionNetwork::certFolder_ = nullptr;
test::TTestCertificates* AcquisitionNetwork::certs_ = nullptr;

// Over HTTP/1.1 the run keeps one connection alive for all its requests; a
// redirect to another host (localhost is another name) adds that host's.
TEST_F(AcquisitionNetwork, Http11KeepsOneConnectionPerHost) {
  std::string index;
  for (int n = 1; n <= 8; ++n) {
    index += Format("<a href=\"p%d.html\">\r\n", n);
    Server().Set(Format("/numbers/p%d.html", n), {.bodies = {PageBody(n, 3000)}});
  }
  Server().Set("/numbers/numtop01.html", {.bodies = {index}});
  Server().Set("/numbers/p4.html",
               {.status = 302, .location = "http://localhost:" + Server().Url("").substr(17) + "/elsewhere/p4.html"});
  Server().Set("/elsewhere/p4.html", {.bodies = {"moved"}});

  AcquirePages(ctx, Server().Url("/numbers/numtop01.html"));

  EXPECT_EQ(Messages().back(), "データページ取得完了");
  EXPECT_EQ(ReadFile(datDir + "p4.html"), "moved");
  EXPECT_EQ(ReadFile(datDir + "p8.html"), PageBody(8, 3000));
  EXPECT_EQ(Server().Requests().size(), 10u);
  EXPECT_EQ(Server().Connections(), 2u);
}

// A session kept from run to run (the window's two acquisitions, the
// command's acquire all) keeps its one connection: both index pages and
// all their pages travel on it, over either protocol.
TEST_F(AcquisitionNetwork, RunsOnOneSessionShareOneConnection) {
  const auto names = WriteSite(6, 2000);
  tmp.Write("site/miniloto/lototop01.html", "<a href=\"../numbers/p1.html\">\r\n<a href=\"../numbers/p2.html\">\r\n");
  for (const std::string& name : names)
    Server().Set("/numbers/" + name, {.bodies = {ReadFile(site + "numbers/" + name)}});
  Server().Set("/numbers/numtop01.html", {.bodies = {ReadFile(site + "numbers/numtop01.html")}});
  Server().Set("/miniloto/lototop01.html", {.bodies = {ReadFile(site + "miniloto/lototop01.html")}});
  StartHttp2();
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);

  for (const bool http2 : {false, true}) {
    SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
    TFetchSession session;
    ctx.Session = &session;
    for (const char* index : {"/numbers/numtop01.html", "/miniloto/lototop01.html"}) {
      log.Clear();
      const TAcquireOutcome outcome = AcquirePages(ctx, http2 ? h2->Url(index) : Server().Url(index));
      EXPECT_TRUE(outcome.Complete()) << index;
      EXPECT_EQ(Messages().back(), "データページ取得完了");
    }
    EXPECT_EQ(session.InFlight(), 0u);
    if (http2) {
      EXPECT_EQ(h2->RequestedPaths().size(), 2u + 6 + 2);
      EXPECT_EQ(h2->Connections(), 1u);
    } else {
      EXPECT_EQ(Server().Requests().size(), 2u + 6 + 2);
      EXPECT_EQ(Server().Connections(), 1u);
    }
  }
}

// Over HTTP/2 every page of a run is asked for at once, up to the streams
// the server allows at a time, and never more than kMaxStreams.
TEST_F(AcquisitionNetwork, Http2KeepsAsManyStreamsInFlightAsTheServerAllows) {
  const struct {
    unsigned serverLimit;
    int pages;
    std::size_t inFlight;
  } cases[] = {{10, 30, 10}, {100, kMaxStreams + 20, 100}, {250, kMaxStreams + 20, kMaxStreams}};
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverLimit);
    test::TH2TestServer server(certs_->CertFile, certs_->KeyFile, c.serverLimit);
    std::string index;
    for (int n = 1; n <= c.pages; ++n) {
      index += Format("<a href=\"p%d.html\">\r\n", n);
      // Each answer waits, so that every stream the client opens stays open.
      server.Set(Format("/numbers/p%d.html", n), {.body = PageBody(n, 500), .delay = std::chrono::milliseconds(300)});
    }
    server.Set("/numbers/numtop01.html", {.body = index});
    log.Clear();

    EXPECT_TRUE(AcquirePages(ctx, server.Url("/numbers/numtop01.html")).Complete());

    EXPECT_EQ(server.MostStreamsOpen(), c.inFlight);
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(ReadFile(datDir + Format("p%d.html", c.pages)), PageBody(c.pages, 500));
  }
}

// What pages hold while they wait for their turn stays within the bound:
// beyond it the pages furthest from their turn let go of what they hold
// and are asked again later, and every page still arrives whole and in
// order. A page that decodes to far more than the bound (a bomb on a
// stream ahead) is let go of too, and fetched at its turn.
TEST_F(AcquisitionNetwork, Http2PagesWaitingTheirTurnHoldNoMoreThanTheBound) {
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  test::TH2TestServer server(certs_->CertFile, certs_->KeyFile);
  constexpr std::size_t kBound = std::size_t{1} << 20;
  constexpr int kPages = 24;
  constexpr std::size_t kPageBytes = std::size_t{200} * 1024;
  const std::string bomb = test::GzipBomb(std::uint64_t{8} << 20);
  std::string index;
  for (int n = 1; n <= kPages; ++n) {
    index += Format("<a href=\"p%d.html\">\r\n", n);
    if (n == 5) {
      server.Set("/numbers/p5.html", {.headers = {{"content-encoding", "gzip"}}, .body = bomb});
    } else {
      // The first page is late: the others come in while it is awaited.
      server.Set(Format("/numbers/p%d.html", n),
                 {.body = PageBody(n, kPageBytes), .delay = std::chrono::milliseconds(n == 1 ? 400 : 0)});
    }
  }
  server.Set("/numbers/numtop01.html", {.body = index});
  TFetchSession session({.HeldBytes = kBound});
  ctx.Session = &session;

  EXPECT_TRUE(AcquirePages(ctx, server.Url("/numbers/numtop01.html")).Complete());

  EXPECT_LE(session.MostHeld(), kBound);
  EXPECT_GT(session.MostHeld(), kBound / 2);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 4u + kPages + 2 + 3 * kPages + 1);
  for (int n = 1; n <= kPages; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(messages[4 + kPages + 2 + 3 * static_cast<std::size_t>(n - 1)],
              Format("(%2d/%2d)取得開始: ", n, kPages) + server.Url("/numbers/") + Format("p%d.html", n));
    const std::string saved = ReadFile(datDir + Format("p%d.html", n));
    if (n == 5) {
      EXPECT_EQ(saved, std::string(std::size_t{8} << 20, '\0'));
    } else {
      EXPECT_TRUE(saved == PageBody(n, kPageBytes));
    }
  }
  // Some were let go of and asked again.
  EXPECT_GT(server.RequestedPaths().size(), 1u + kPages);
  EXPECT_EQ(server.Connections(), 1u);
}

// Over HTTP/2 the pages after the one whose turn it is travel as streams of
// the one connection; the first page is large, so the later ones are in
// before it is. The log is as if they came one by one, and so are the
// progress events: each page's pkStart, its reads, its pkDone.
TEST_F(AcquisitionNetwork, Http2PagesTravelAheadButAreLoggedInOrder) {
  const auto names = WriteSite(20, 5000, 3 << 20);
  StartHttp2();
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  std::vector<std::pair<TFetchProgressKind, std::int32_t>> events;
  ctx.OnProgress = [&](std::int32_t total, std::int32_t done, TFetchProgressKind kind) {
    events.emplace_back(kind, kind == pkStart ? total : done);
  };
  const std::string base = h2->Url("/numbers/");

  AcquirePages(ctx, base + "numtop01.html");

  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 4u + 20 + 2 + 3 * 20 + 1);
  for (int n = 1; n <= 20; ++n) {
    const auto expected = SavedLines(n, 20, base, names[static_cast<std::size_t>(n - 1)]);
    const auto at = messages.begin() + 26 + std::ptrdiff_t{3} * (n - 1);
    EXPECT_EQ(std::vector<std::string>(at, at + 3), expected) << "page " << n;
    EXPECT_EQ(ReadFile(datDir + names[static_cast<std::size_t>(n - 1)]), PageBody(n, n == 1 ? 3 << 20 : 5000));
  }
  EXPECT_EQ(messages.back(), "データページ取得完了");
  EXPECT_TRUE(statuses.empty());

  // 21 pages, each pkStart (its length), reads rising to it, pkDone.
  std::size_t pages = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(events[i].first, pkStart) << "event " << i;
    const std::int32_t total = events[i].second;
    std::int32_t done = 0;
    for (++i; i < events.size() && events[i].first == pkRead; ++i) {
      EXPECT_GT(events[i].second, done);
      done = events[i].second;
    }
    ASSERT_LT(i, events.size());
    EXPECT_EQ(events[i], std::make_pair(pkDone, total));
    ++pages;
  }
  EXPECT_EQ(pages, 21u);

  EXPECT_EQ(h2->Connections(), 1u);
  const auto requested = h2->RequestedPaths();
  EXPECT_EQ(requested.size(), 21u);
}

// A page that fails (404) leaves the pages around it alone; a cancel at
// page 5 logs it as cancelled, and the pages that were already on their
// way (requested, as the server saw) are not saved.
TEST_F(AcquisitionNetwork, Http2AFailureAndACancelWhileLaterPagesAreInFlight) {
  const auto names = WriteSite(12, 4000);
  std::filesystem::remove(site + "numbers/p2.html");
  StartHttp2();
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  const std::string base = h2->Url("/numbers/");
  ctx.OnTick = [&] { return test::LogMessage(log.lines.back()) == "( 5/12)取得開始: " + base + "p5.html"; };

  AcquirePages(ctx, base + "numtop01.html");

  std::vector<std::string> expected = SavedLines(1, 12, base, "p1.html");
  expected.push_back("( 2/12)取得開始: " + base + "p2.html");
  expected.emplace_back("       取得失敗: HTTP 404");
  for (int n : {3, 4}) {
    const auto page = SavedLines(n, 12, base, Format("p%d.html", n));
    expected.insert(expected.end(), page.begin(), page.end());
  }
  expected.push_back("( 5/12)取得開始: " + base + "p5.html");
  expected.emplace_back("       取得失敗: 中止");
  const auto messages = Messages();
  ASSERT_GT(messages.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(messages.begin() + 18, messages.end()), expected);
  EXPECT_EQ(DatFiles(), (std::vector<std::string>{"numtop01.html", "p1.html", "p3.html", "p4.html"}));
  const auto requested = h2->RequestedPaths();
  // Sent with the first page: every page of the run was in flight.
  EXPECT_NE(std::find(requested.begin(), requested.end(), "/numbers/p12.html"), requested.end());
  EXPECT_TRUE(statuses.empty());
}

// A save that fails ends the run: no later page is saved, even one that
// was already fetched, and those still in flight are stopped.
TEST_F(AcquisitionNetwork, Http2ASaveThatFailsEndsTheRunBeforeAnyLaterPage) {
  WriteSite(8, 2000);
  // The empty link names the folder, which serves this, but is no file name.
  tmp.Write("site/numbers/index.html", "listing");
  std::string index = ReadFile(site + "numbers/numtop01.html");
  index.insert(index.find("<a href=\"p3.html\""), "<a href=\"\">\r\n");
  tmp.Write("site/numbers/numtop01.html", index);
  StartHttp2();
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);

  TFetchSession session;
  ctx.Session = &session;

  EXPECT_THROW(AcquirePages(ctx, h2->Url("/numbers/numtop01.html")), EFCreateError);

  EXPECT_EQ(Messages().back(), "       取得完了: 7 バイト");
  EXPECT_EQ(DatFiles(), (std::vector<std::string>{"numtop01.html", "p1.html", "p2.html"}));
  // The pages after it were stopped, and the session goes on as it was.
  EXPECT_EQ(session.InFlight(), 0u);
  log.Clear();
  // (nghttpd keeps a file it served open: the next index is another file.)
  tmp.Write("site/numbers/again.html", "<a href=\"p8.html\">\r\n");
  EXPECT_TRUE(AcquirePages(ctx, h2->Url("/numbers/again.html")).Complete());
  EXPECT_EQ(ReadFile(datDir + "p8.html"), PageBody(8, 2000));
  EXPECT_EQ(h2->Connections(), 1u);
}

// The connection drops in the middle of the data pages, while the others
// travel beside the one whose turn it is: that one page (if it was not
// in yet) fails as cut short, as it would have alone; those beside it are
// fetched again on a new connection and saved.
TEST_F(AcquisitionNetwork, Http2ALostConnectionFailsOnlyThePageWhoseTurnItWas) {
  const auto names = WriteSite(9, std::size_t{256} * 1024);
  StartHttp2();
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  test::TTcpRelay relay(h2->Port(), {.cutFirstAfter = std::size_t{600} * 1024});
  const std::string base = "https://127.0.0.1:" + std::to_string(relay.Port()) + "/numbers/";

  AcquirePages(ctx, base + "numtop01.html");

  const auto messages = Messages();
  ASSERT_GE(messages.size(), 4u + 9 + 2 + 3 * 8 + 2 + 1);
  auto at = messages.begin() + 15;
  int failed = 0;
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    const auto expected = SavedLines(n, 9, base, names[static_cast<std::size_t>(n - 1)]);
    ASSERT_EQ(*at, expected[0]);
    if (at[1].starts_with("       取得失敗: ")) {
      EXPECT_TRUE(at[1].starts_with("       取得失敗: 接続が切れました (")) << at[1];
      ++failed;
      at += 2;
    } else {
      EXPECT_EQ(std::vector<std::string>(at, at + 3), expected);
      at += 3;
    }
  }
  ASSERT_LE(failed, 1);
  EXPECT_EQ(*at, "データページ取得完了");
  const std::vector<std::string> summary = {"取得失敗: 1 / 9 ファイル"};
  EXPECT_EQ(std::vector<std::string>(at + 1, messages.end()), failed ? summary : std::vector<std::string>{});
  EXPECT_EQ(statuses, failed ? summary : std::vector<std::string>{});
  EXPECT_EQ(relay.Connections(), 2u);
}

// A response whose headers are too many for the client breaks the HTTP/2
// connection it came on. That page fails once, with its own reason, and is
// not asked again; the pages that shared the connection go on over one new
// connection, whether the page was ahead of its turn or the one awaited.
TEST_F(AcquisitionNetwork, Http2APageWhoseHeadersBreakTheConnectionFailsAlone) {
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  test::TH2Answer huge = {.body = "huge"};
  for (int i = 0; i < 2000; ++i) huge.headers.emplace_back(Format("x-header-%d", i), std::string(100, 'v'));
  for (const int culprit : {1, 3}) {
    SCOPED_TRACE(culprit);
    test::TH2TestServer server(certs_->CertFile, certs_->KeyFile);
    std::string index;
    for (int n = 1; n <= 8; ++n) {
      index += Format("<a href=\"p%d.html\">\r\n", n);
      // The others answer later: they are in flight when the connection breaks.
      server.Set(
          Format("/numbers/p%d.html", n),
          n == culprit ? huge : test::TH2Answer{.body = PageBody(n, 3000), .delay = std::chrono::milliseconds(200)});
    }
    server.Set("/numbers/numtop01.html", {.body = index});
    log.Clear();
    std::vector<std::pair<std::string, std::string>> failures;
    ctx.OnPageFailed = [&](const std::string& url, const std::string& reason) { failures.emplace_back(url, reason); };

    const TAcquireOutcome outcome = AcquirePages(ctx, server.Url("/numbers/numtop01.html"));

    EXPECT_EQ(outcome.FailedPages, 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, server.Url("/numbers/") + Format("p%d.html", culprit));
    EXPECT_TRUE(failures[0].second.starts_with("ヘッダーが大きすぎます")) << failures[0].second;
    const auto messages = Messages();
    const std::size_t at = 4 + 8 + 2 + 3 * static_cast<std::size_t>(culprit - 1);
    ASSERT_GT(messages.size(), at + 1);
    EXPECT_EQ(messages[at + 1], "       取得失敗: " + failures[0].second);
    for (int n = 1; n <= 8; ++n) {
      if (n == culprit) continue;
      EXPECT_EQ(ReadFile(datDir + Format("p%d.html", n)), PageBody(n, 3000)) << n;
    }
    const auto requested = server.RequestedPaths();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), Format("/numbers/p%d.html", culprit)), 1);
    EXPECT_EQ(server.Connections(), 2u);
  }
}

// The common client failures, on the index page: a plain reason first,
// libcurl's own words after it in brackets, and the status panel says the
// index failed.
TEST_F(AcquisitionNetwork, TheReasonOfAFailedFetchIsGivenInJapanese) {
  StartHttp2(/*selfSigned=*/true);
  Server().Set("/stalled", {.bodies = {"abc"}, .announced = 3000, .cutAfter = 0, .hold = std::chrono::seconds(10)});
  Server().Set("/page", {.bodies = {"plain"}});
  test::TScopedEnv ca("SSL_CERT_FILE", certs_->CaFile);
  test::TH2TestServer tls(certs_->CertFile, certs_->KeyFile);
  tls.Set("/to-http", {.status = 302, .headers = {{"location", Server().Url("/page")}}});
  // Staying on https is followed as ever.
  tls.Set("/to-https", {.status = 302, .headers = {{"location", "/page"}}});
  tls.Set("/page", {.body = "over tls"});
  TFetchResult followed;
  EXPECT_TRUE(FetchUrl(buffer, tls.Url("/to-https"), nullptr, &followed));
  EXPECT_EQ(buffer.Data(), "over tls");
  EXPECT_EQ(followed.Error, "");
  const std::string zipped = test::Encode("zstd", PageBody(1, 40000));
  tls.Set("/zipped", {.headers = {{"content-encoding", "zstd"}}, .body = zipped.substr(0, zipped.size() / 2)});
  const struct {
    std::string url;
    std::string reason;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/index.html", "接続できません"},
      {Server().Url("/stalled"), "応答がありません"},
      {h2->Url("/index.html"), "証明書を確認できません"},
      {tls.Url("/to-http"), "安全でないリダイレクト"},
      {tls.Url("/zipped"), "ページが途中で切れています"},
  };
  ctx.Limits.StallSeconds = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    log.Clear();
    statuses.clear();
    AcquirePages(ctx, c.url);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string start = "取得失敗: " + c.reason + " (";
    EXPECT_TRUE(messages[1].starts_with(start) && messages[1].size() > start.size() + 10 && messages[1].ends_with(")"))
        << messages[1];
    EXPECT_EQ(statuses, std::vector<std::string>{"取得失敗: インデックスページ"});
  }
}

// In a child process with a network of its own, where only the loopback
// exists and the name system is asked nothing but this machine's files and
// a name server on 127.0.0.1 (which is not there), with the mounts that
// make it so private to the child: a name that must fail to resolve fails
// here, and no query, nor any other packet, leaves the machine. Answers
// what `body` answers, or "skip: <reason>" when the child cannot set this up.
std::string InLoopbackOnlyNetwork(const test::TTempDir& tmp, const std::function<std::string()>& body) {
  const std::string nsswitch = tmp.Write("nsswitch.conf", "hosts: files dns\n");
  const std::string resolv = tmp.Write("resolv.conf", "nameserver 127.0.0.1\n");
  const std::string empty = tmp.Path() + "empty/";
  std::filesystem::create_directories(empty);
  int out[2];
  if (::pipe(out) != 0) return "skip: pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    auto answer = [&](const std::string& text) {
      if (::write(out[1], text.data(), text.size()) < 0) ::_exit(2);
      ::_exit(0);
    };
    if (const std::string why = test::PrivateMounts(); !why.empty()) answer("skip: " + why);
    if (::unshare(CLONE_NEWNET) != 0) answer("skip: unshare(CLONE_NEWNET): " + SystemErrorText(errno));
    const std::pair<std::string, std::string> binds[] = {
        {nsswitch, "/etc/nsswitch.conf"}, {resolv, "/etc/resolv.conf"}, {empty, "/run/nscd"}};
    for (const auto& [from, onto] : binds) {
      std::error_code ec;
      if (!std::filesystem::exists(onto, ec)) continue;
      if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
        answer("skip: binding " + from + " onto " + onto + ": " + SystemErrorText(errno));
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) answer("skip: no loopback");
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) answer("skip: cannot bring the loopback up");
    ::close(fd);
    // Nothing but the loopback.
    std::ifstream devices("/proc/self/net/dev");
    std::string line;
    std::vector<std::string> names;
    for (int k = 0; std::getline(devices, line); ++k)
      if (k >= 2) names.push_back(line.substr(0, line.find(':')));
    if (names.size() != 1 || names[0].find("lo") == std::string::npos) answer("fail: devices besides lo");
    // The name itself is looked up, never a proxy's.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) unsetenv(proxy);
    answer(body());
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return text;
}

// A host the name system does not know: its own reason, found without a
// query leaving the machine.
TEST_F(AcquisitionNetwork, AnUnknownHostIsReportedAsSuch) {
  const std::string url = "http://results.example.invalid/numbers/numtop01.html";
  const std::string answer = InLoopbackOnlyNetwork(tmp, [&] {
    AcquirePages(ctx, url);
    std::string text;
    for (const std::string& m : Messages()) text += m + "\n";
    for (const std::string& s : statuses) text += "status: " + s + "\n";
    return text;
  });
  if (answer.starts_with("skip: ")) GTEST_SKIP() << answer;
  const std::string start = "取得失敗: ホストが見つかりません (";
  EXPECT_TRUE(answer.starts_with("取得開始: " + url + "\n" + start)) << answer;
  EXPECT_TRUE(answer.ends_with(")\nstatus: 取得失敗: インデックスページ\n")) << answer;
}

}  // namespace
}  // namespace numloto
