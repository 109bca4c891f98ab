/*
 * Exercises the page-acquisition run end to end against a local test server and a temporary dat
 * folder. UrlFileName and UrlBaseDir are checked on their own. Every other test fills the shared
 * Server() with pages and calls AcquirePages through the fixture's one TAcquireContext. It then
 * compares the log messages, the files in dat/, the requests the server recorded, the progress and
 * status callbacks and, on second runs, the validators file. A run fetches and saves the index,
 * extracts links into urls, then fetches each link in order, and a failed fetch leaves the earlier
 * copy in place.
 */
#include "acquire/acquisition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "acquire/validators.h"
#include "support/encodings.h"
#include "support/log_messages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "text/errors.h"
#include "text/format.h"

namespace numloto {
namespace {

using test::ReadFile;
using test::Server;
using test::TServedPage;
using test::TServedRequest;

// Each case maps a URL to its file name and base dir. The split is at the very last slash, even
// inside a query, so "b.html?x=1/2" yields "2", and a URL with no slash has an empty base.
TEST(UrlParts, SplitAtTheLastSlash) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"http://h/numbers/numtop01.html", {"numtop01.html", "http://h/numbers/"}},
      {"http://h/numbers/", {"", "http://h/numbers/"}},
      {"page.html", {"page.html", ""}},
      {"http://h/a/b.html?x=1/2", {"2", "http://h/a/b.html?x=1/"}},
  };
  for (const auto& [url, parts] : cases) {
    // Streaming the URL names the failing case in the output.
    EXPECT_EQ(UrlFileName(url), parts.first) << url;
    EXPECT_EQ(UrlBaseDir(url), parts.second) << url;
  }
}

class Acquisition : public ::testing::Test {
 protected:
  // Server() is one instance used by every test, so pages and recorded requests from an earlier
  // test must be cleared first.
  void SetUp() override { Server().Reset(); }

  std::vector<std::string> Messages() const { return test::LogMessages(log.lines); }

  // Every run uses the same ctx, so the url list, gauge and log carry over between runs in one
  // test. Tests that run more than once clear the log or the server themselves.
  void Run(const std::string& url) { AcquirePages(ctx, url); }

  // Sorted so comparisons do not depend on the directory's iteration order;
  // std::filesystem::directory_iterator throws if datDir does not exist.
  std::vector<std::string> DatFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(datDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members initialise in declaration order, so tmp must come before datDir, and base before
  // indexUrl, since those are built from them.
  test::TTempDir tmp;
  // Two levels below the temp dir; the first test does not create it before running, yet reads
  // pages back from it.
  const std::string datDir = tmp.Path() + "deep/dat/";
  const std::string base = Server().Url("/numbers/");
  const std::string indexUrl = base + "numtop01.html";
  TPageBuffer buffer;
  TLineList lines;
  TLineList urls;
  TGaugeState gauge;
  TLogLines log;
  // Counts only pkStart events, one per fetch, the index included.
  int starts = 0;
  // Every status text the run reports; in these tests only failure summaries appear.
  std::vector<std::string> statuses;
  // Tests read buffer, urls, gauge and log after a run, and may replace ctx's callbacks, such as
  // OnProgress or OnTick, or set ValidatorsFile before one.
  TAcquireContext ctx{buffer,
                      lines,
                      urls,
                      gauge,
                      [this](std::int32_t, std::int32_t, TFetchProgressKind kind) { starts += kind == pkStart; },
                      datDir,
                      log,
                      {},
                      [this](const std::string& text) { statuses.push_back(text); }};
};

// Only three links are expected as found. Only the first link on a line counts. Uppercase A HREF,
// a blank around =, and an href without its closing quote are not matched. A tab-indented link is
// matched, and a repeated link is listed and fetched again.
TEST_F(Acquisition, FetchesTheIndexAndTheFirstLinkOfEachLine) {
  const std::string index =
      "<html>\r\n"
      "  <a href=\"num0001.html\">1</a><a href=\"num0002.html\">2</a>\r\n"
      "<A HREF=\"upper.html\">u</A>\r\n"
      "<a href = \"spaced.html\">s</a>\r\n"
      "\t<a href=\"num0003.html\">\x91\xe6\x82\x52\x89\xf1</a>\r\n"
      "<a href=\"num0001.html\">again</a>\r\n"
      "<a href=\"open.html\r\n"
      "</html>\r\n";
  // The same raw bytes as the link text on the index; the saved file must hold them unchanged.
  const std::string page3 = "\x91\xe6\x82\x52\x89\xf1\r\n<td>1</td>";
  Server().Set("/numbers/numtop01.html", {.bodies = {index}});
  // Bodies are served in turn, so the first fetch gets 5 bytes and the repeat gets 6. The file
  // ends as "second" because the later save replaces the earlier.
  Server().Set("/numbers/num0001.html", {.bodies = {"first", "second"}});
  Server().Set("/numbers/num0003.html", {.bodies = {page3}});
  std::vector<std::pair<int, int>> repaints;
  // Records the gauge's maximum and position at each repaint.
  gauge.OnRepaint = [&] { repaints.emplace_back(gauge.MaxValue(), gauge.Progress()); };

  Run(indexUrl);

  // Data page lines carry a "(%2d/%2d)" counter, 7 characters as in "( 1/ 3)", and their follow-up
  // lines are indented by 7 blanks to line up under it.
  const std::vector<std::string> expected = {
      "取得開始: " + indexUrl,
      "取得完了: " + std::to_string(index.size()) + " バイト",
      "保存完了: " + datDir + "numtop01.html",
      "URL抽出開始: " + datDir + "numtop01.html",
      "発見: " + base + "num0001.html",
      "発見: " + base + "num0003.html",
      "発見: " + base + "num0001.html",
      "URL抽出完了",
      "データページ取得開始: 全3ファイル",
      "( 1/ 3)取得開始: " + base + "num0001.html",
      "       取得完了: 5 バイト",
      "       保存完了: " + datDir + "num0001.html",
      "( 2/ 3)取得開始: " + base + "num0003.html",
      "       取得完了: " + std::to_string(page3.size()) + " バイト",
      "       保存完了: " + datDir + "num0003.html",
      "( 3/ 3)取得開始: " + base + "num0001.html",
      "       取得完了: 6 バイト",
      "       保存完了: " + datDir + "num0001.html",
      "データページ取得完了",
  };
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(ReadFile(datDir + "numtop01.html"), index);
  EXPECT_EQ(ReadFile(datDir + "num0001.html"), "second");
  EXPECT_EQ(ReadFile(datDir + "num0003.html"), page3);
  // Three files although four pages were fetched: the repeated link saves over its own earlier
  // copy.
  EXPECT_EQ(DatFiles(), (std::vector<std::string>{"num0001.html", "num0003.html", "numtop01.html"}));
  EXPECT_EQ(Server().RequestedPaths(), (std::vector<std::string>{"/numbers/numtop01.html", "/numbers/num0001.html",
                                                                 "/numbers/num0003.html", "/numbers/num0001.html"}));
  EXPECT_EQ(urls.Count(), 3);
  // Four starts: the index and three data fetches, the duplicate counted twice.
  EXPECT_EQ(starts, 4);
  // Maximum the line count, one position per line, maximum 0 at the end.
  const std::vector<std::pair<int, int>> gaugeSteps = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4},
                                                       {8, 5}, {8, 6}, {8, 7}, {0, 0}};
  // The index splits into 8 lines at its CRLFs. The last CRLF closes the eighth line and opens no
  // ninth, so positions run 0 to 7.
  EXPECT_EQ(repaints, gaugeSteps);
}

// With nothing found the run still logs seven lines: four for the index, extraction done, a start
// of 0 files, and the end.
TEST_F(Acquisition, AnIndexWithoutLinksEndsAfterNoPages) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<p>no links</p>"}});
  Run(indexUrl);
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(messages.begin() + 4, messages.end()),
            (std::vector<std::string>{"URL抽出完了", "データページ取得開始: 全0ファイル", "データページ取得完了"}));
}

TEST_F(Acquisition, LinksInCp932AreFetchedAsFoundAndNamedInUtf8) {
  // 日本.html as the page writes it.
  const std::string link = "\x93\xfa\x96\x7b.html";
  // The server path is set with the raw bytes and urls keeps them raw, while log lines and the
  // saved name show them in UTF-8.
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"" + link + "\">x</a>\r\n"}});
  Server().Set("/numbers/" + link, {.bodies = {"page"}});
  Run(indexUrl);
  auto messages = Messages();
  // Eleven lines: four for the index, one found, extraction done, data start, three for the page,
  // and the end. The found, start and save lines sit at 4, 7 and 9.
  ASSERT_EQ(messages.size(), 11u);
  EXPECT_EQ(messages[4], "発見: " + base + "日本.html");
  EXPECT_EQ(messages[7], "( 1/ 1)取得開始: " + base + "日本.html");
  EXPECT_EQ(messages[9], "       保存完了: " + datDir + "日本.html");
  EXPECT_EQ(ReadFile(datDir + "日本.html"), "page");
  EXPECT_EQ(urls[0], base + link);
}

// Three failures of different kinds, each over a saved copy "good" that must survive: an HTTP
// error, a connection cut after 1000 of 3000 announced bytes, and a truncated gzip body. One good
// page follows them.
TEST_F(Acquisition, AFailedPageKeepsItsEarlierCopy) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"gone.html\">\r\n<a href=\"cut.html\">\r\n"
                                                     "<a href=\"zipped.html\">\r\n<a href=\"ok.html\">\r\n"}});
  Server().Set("/numbers/gone.html", {.status = 404, .bodies = {"<html>not found</html>"}});
  Server().Set("/numbers/cut.html", {.bodies = {std::string(3000, 'c')}, .announced = 3000, .cutAfter = 1000});
  // Sent whole as announced, but its gzip stream stops half-way.
  const std::string zipped = test::Encode("gzip", std::string(50000, 'z') + test::BinaryBody(20000));
  Server().Set("/numbers/zipped.html", {.bodies = {zipped.substr(0, zipped.size() / 2)}, .encoding = "gzip"});
  Server().Set("/numbers/ok.html", {.bodies = {"ok"}});
  for (const char* name : {"gone.html", "cut.html", "zipped.html"}) tmp.Write(std::string("deep/dat/") + name, "good");

  Run(indexUrl);

  auto messages = Messages();
  // 21 lines: nine before the data pages (four for the index, four found, extraction done), then
  // the twelve checked below.
  ASSERT_EQ(messages.size(), 21u);
  const std::vector<std::string> tail(messages.begin() + 9, messages.end());
  EXPECT_EQ(tail[0], "データページ取得開始: 全4ファイル");
  EXPECT_EQ(tail[1], "( 1/ 4)取得開始: " + base + "gone.html");
  EXPECT_EQ(tail[2], "       取得失敗: HTTP 404");
  EXPECT_EQ(tail[3], "( 2/ 4)取得開始: " + base + "cut.html");
  // The cause in parentheses comes from the client and varies, so only its frame is checked.
  EXPECT_TRUE(tail[4].starts_with("       取得失敗: 接続が切れました (") && tail[4].ends_with(")")) << tail[4];
  EXPECT_EQ(tail[5], "( 3/ 4)取得開始: " + base + "zipped.html");
  EXPECT_EQ(tail[6], "       取得失敗: ページが途中で切れています (the gzip stream stopped before its end)");
  EXPECT_EQ(tail[7], "( 4/ 4)取得開始: " + base + "ok.html");
  EXPECT_EQ(tail[8], "       取得完了: 2 バイト");
  EXPECT_EQ(tail[9], "       保存完了: " + datDir + "ok.html");
  EXPECT_EQ(tail[10], "データページ取得完了");
  // A run with failures ends with a count of failed pages out of all, logged and also reported
  // once as the status.
  EXPECT_EQ(tail[11], "取得失敗: 3 / 4 ファイル");
  EXPECT_EQ(statuses, std::vector<std::string>{"取得失敗: 3 / 4 ファイル"});
  for (const char* name : {"gone.html", "cut.html", "zipped.html"}) EXPECT_EQ(ReadFile(datDir + name), "good") << name;
  EXPECT_EQ(ReadFile(datDir + "ok.html"), "ok");
  EXPECT_EQ(DatFiles(), (std::vector<std::string>{"cut.html", "gone.html", "numtop01.html", "ok.html", "zipped.html"}));
}

// If the index itself fails, no data page is tried and the saved index stays.
TEST_F(Acquisition, AFailedIndexEndsTheRunAndKeepsItsEarlierCopy) {
  // A port with no listener, so the fetch fails before the test server sees any request.
  const std::string closedIndex = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/numbers/numtop01.html";
  const struct {
    TServedPage page;
    std::string url;
    std::string failure;  // "": the client's own words
  } cases[] = {
      {{.status = 500, .bodies = {"<html>busy</html>"}}, indexUrl, "取得失敗: HTTP 500"},
      {{.status = 304}, indexUrl, "取得失敗: HTTP 304"},
      {{}, indexUrl, "取得失敗: 空のページ"},
      {{}, closedIndex, ""},
  };
  // A 304 on the index fails like a 500, and a 200 with no body fails as an empty page.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    // All cases use the same path, so the server and log are reset and the good index rewritten
    // before each.
    Server().Reset();
    Server().Set("/numbers/numtop01.html", c.page);
    log.Clear();
    tmp.Write("deep/dat/numtop01.html", "good index");
    Run(c.url);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "取得開始: " + c.url);
    if (c.failure.empty()) {
      // In UTF-8 the prefix "取得失敗: " is 14 bytes, so a size over 18 demands a cause of at least 5
      // more bytes.
      EXPECT_TRUE(messages[1].starts_with("取得失敗: ") && messages[1].size() > 18) << messages[1];
    } else {
      EXPECT_EQ(messages[1], c.failure);
    }
    EXPECT_EQ(ReadFile(datDir + "numtop01.html"), "good index");
    // One request for the served cases, none for the closed port.
    EXPECT_EQ(Server().RequestedPaths().size(), c.url == indexUrl ? 1u : 0u);
    EXPECT_EQ(statuses, std::vector<std::string>{"取得失敗: インデックスページ"});
    // statuses is a fixture field and would otherwise accumulate across cases.
    statuses.clear();
  }
}

// A final answer that is no page (any status but 200, a 2xx such as 206
// carrying part of a page included, or a 200 without a body) is a failed
// fetch: the earlier copy stays and the run goes on.
TEST_F(Acquisition, OnlyARealPageReplacesASavedPage) {
  // moved.html redirects to notmodified.html, so its failure is that target's 304: the final
  // answer is judged, not the redirect.
  const struct {
    const char* name;
    TServedPage page;
    const char* failure;  // nullptr: a real page, saved
  } cases[] = {
      {"notmodified.html", {.status = 304}, "HTTP 304"},
      {"nocontent.html", {.status = 204}, "HTTP 204"},
      {"nolocation.html", {.status = 302, .bodies = {"<p>moved</p>"}}, "HTTP 302"},
      {"moved.html", {.status = 301, .location = "/numbers/notmodified.html"}, "HTTP 304"},
      {"gone.html", {.status = 410, .bodies = {"<p>gone</p>"}}, "HTTP 410"},
      {"empty.html", {}, "空のページ"},
      {"chunkedempty.html", {.chunked = true}, "空のページ"},
      {"accepted.html", {.status = 202, .bodies = {"<p>page</p>"}}, "HTTP 202"},
      {"partial.html", {.status = 206, .bodies = {"<p>pa"}}, "HTTP 206"},
      {"ok.html", {.bodies = {"<p>page</p>"}}, nullptr},
  };
  std::string index;
  for (const auto& c : cases) {
    index += std::string("<a href=\"") + c.name + "\">\r\n";
    Server().Set(std::string("/numbers/") + c.name, c.page);
    tmp.Write(std::string("deep/dat/") + c.name, "good copy");
  }
  Server().Set("/numbers/numtop01.html", {.bodies = {index}});

  Run(indexUrl);

  const auto messages = Messages();
  const std::size_t n = std::size(cases);
  // With n = 10: 4 index lines, 10 found, extraction end and data start, 2 lines per page, then
  // the ok page's extra save line, the end and the sum, 39 in all.
  ASSERT_EQ(messages.size(), 4 + n + 2 + 2 * n + 1 + 1 + 1);  // one more line for the page saved, one for the sum
  // 16 for n = 10, the first data page's start line.
  std::size_t at = 4 + n + 2;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // %2d pads single digits, giving "( 1/10)" up to "(10/10)".
    EXPECT_EQ(messages[at++], Format("(%2d/%2d)取得開始: ", int(i + 1), int(n)) + base + c.name);
    if (c.failure) {
      EXPECT_EQ(messages[at++], std::string("       取得失敗: ") + c.failure);
      EXPECT_EQ(ReadFile(datDir + c.name), "good copy");
    } else {
      // "<p>page</p>" is 11 bytes.
      EXPECT_EQ(messages[at++], "       取得完了: 11 バイト");
      EXPECT_EQ(messages[at++], "       保存完了: " + datDir + c.name);
      EXPECT_EQ(ReadFile(datDir + c.name), "<p>page</p>");
    }
  }
  EXPECT_EQ(messages[at], "データページ取得完了");
  // Nine of the ten pages failed.
  EXPECT_EQ(messages[at + 1], Format("取得失敗: %d / %d ファイル", int(n - 1), int(n)));
}

// A page of 2^31 bytes or more cannot be counted by the progress events: a
// failed fetch, nothing saved, the run goes on. The endless body really
// streams its 2 GiB over the loopback.
TEST_F(Acquisition, APageTooLargeToCountIsAFailedFetch) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"announced.html\">\r\n"
                                                     "<a href=\"wrapped.html\">\r\n"
                                                     "<a href=\"endless.html\">\r\n"
                                                     "<a href=\"ok.html\">\r\n"}});
  // The announced length alone, 2^31, is past what the int32 progress counts can hold, so the page
  // fails as too large though only one byte is sent.
  Server().Set("/numbers/announced.html", {.bodies = {"x"}, .announced = std::size_t{1} << 31, .cutAfter = 1});
  // 2^32 + 10 read as 32 bits would be 10.
  Server().Set("/numbers/wrapped.html",
               {.bodies = {"0123456789"}, .announced = (std::size_t{1} << 32) + 10, .cutAfter = 10});
  // A 1 MiB binary body sent over and over without end; only the run's own limit stops the read.
  Server().Set("/numbers/endless.html", {.bodies = {test::BinaryBody(1 << 20)}, .endless = true});
  Server().Set("/numbers/ok.html", {.bodies = {"ok"}});
  for (const char* name : {"announced.html", "wrapped.html", "endless.html"})
    tmp.Write(std::string("deep/dat/") + name, "good copy");
  // The window's handler: the gauge refuses a negative maximum.
  std::int64_t mostDone = 0;
  // Feeds the fixture's gauge with each count and keeps the largest done count seen.
  ctx.OnProgress = [&](std::int32_t total, std::int32_t done, TFetchProgressKind) {
    gauge.SetMaxValue(total);
    gauge.SetProgress(done);
    mostDone = std::max<std::int64_t>(mostDone, done);
  };

  Run(indexUrl);

  const auto messages = Messages();
  // 4 index lines, 4 found, extraction end and data start, two lines per failed page, three for
  // ok, the end and the sum: 21.
  ASSERT_EQ(messages.size(), 4u + 4 + 2 + 3 * 2 + 3 + 1 + 1);
  const std::vector<std::string> tail(messages.begin() + 10, messages.end());
  const std::vector<std::string> expected = {
      "( 1/ 4)取得開始: " + base + "announced.html",
      "       取得失敗: ページが大きすぎます",
      "( 2/ 4)取得開始: " + base + "wrapped.html",
      "       取得失敗: ページが大きすぎます",
      "( 3/ 4)取得開始: " + base + "endless.html",
      "       取得失敗: ページが大きすぎます",
      "( 4/ 4)取得開始: " + base + "ok.html",
      "       取得完了: 2 バイト",
      "       保存完了: " + datDir + "ok.html",
      "データページ取得完了",
      "取得失敗: 3 / 4 ファイル",
  };
  EXPECT_EQ(tail, expected);
  for (const char* name : {"announced.html", "wrapped.html", "endless.html"})
    EXPECT_EQ(ReadFile(datDir + name), "good copy") << name;
  // The endless body was read up to the count's limit, and no further.
  EXPECT_GE(mostDone, 0x7FFFFFFF - 1023);
  EXPECT_LE(mostDone, 0x7FFFFFFF);
  // The page buffer is left holding "ok", the last page fetched, not the endless body.
  EXPECT_EQ(buffer.Size(), 2u);
}

// Links are requested as a browser would (blanks percent-encoded) and
// named as written; bytes CP932 cannot decode become escapes, so no two
// links share a file.
TEST_F(Acquisition, LinksNeverShareAFile) {
  // A blank, a plain name, a byte CP932 cannot decode, and a literal %FF.
  const std::string links[] = {"a b.html", "a.html", "a\xff.html", "a%FF.html"};
  std::string index;
  for (const auto& link : links) index += "<a href=\"" + link + "\">\r\n";
  Server().Set("/numbers/numtop01.html", {.bodies = {index}});
  Server().Set("/numbers/a b.html", {.bodies = {"spaced"}});
  Server().Set("/numbers/a.html", {.bodies = {"plain"}});
  Server().Set("/numbers/a\xff.html", {.bodies = {"escaped"}});  // both of the last two

  Run(indexUrl);

  EXPECT_EQ(Messages().back(), "データページ取得完了");
  EXPECT_EQ(Messages()[4], "発見: " + base + "a b.html");
  EXPECT_EQ(Messages()[10], "( 1/ 4)取得開始: " + base + "a b.html");
  // The undecodable byte is saved as a%FF.html, so the literal % of the fourth link is escaped to
  // %25, giving a%25FF.html; the blank stays in its name.
  EXPECT_EQ(DatFiles(), (std::vector<std::string>{"a b.html", "a%25FF.html", "a%FF.html", "a.html", "numtop01.html"}));
  EXPECT_EQ(ReadFile(datDir + "a b.html"), "spaced");
  EXPECT_EQ(ReadFile(datDir + "a.html"), "plain");
  EXPECT_EQ(ReadFile(datDir + "a%FF.html"), "escaped");
  EXPECT_EQ(ReadFile(datDir + "a%25FF.html"), "escaped");
  std::vector<std::string> targets;
  for (const auto& r : Server().Requests()) targets.push_back(r.target);
  // On the wire the blank becomes %20 and the raw byte %ff, while the link already holding %FF is
  // sent as written.
  EXPECT_EQ(targets, (std::vector<std::string>{"/numbers/numtop01.html", "/numbers/a%20b.html", "/numbers/a.html",
                                               "/numbers/a%ff.html", "/numbers/a%FF.html"}));
}

// A page is named after the last part of its URL, so links in two folders
// can land on one name: the later page replaces the earlier, and the log
// says so. The same link again is the same page and says nothing.
TEST_F(Acquisition, ALinkLandingOnANameSavedFromAnotherIsLogged) {
  // Two folders each holding a p.html, the second link repeated, and a link back to the index
  // itself.
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"a/p.html\">\r\n<a href=\"b/p.html\">\r\n"
                                                     "<a href=\"b/p.html\">\r\n<a href=\"numtop01.html\">\r\n"}});
  Server().Set("/numbers/a/p.html", {.bodies = {"from a"}});
  Server().Set("/numbers/b/p.html", {.bodies = {"from b"}});

  Run(indexUrl);

  const auto messages = Messages();
  const std::vector<std::string> tail(messages.begin() + 10, messages.end());
  const std::vector<std::string> expected = {
      "( 1/ 4)取得開始: " + base + "a/p.html",
      "       取得完了: 6 バイト",
      "       保存完了: " + datDir + "p.html",
      "( 2/ 4)取得開始: " + base + "b/p.html",
      "       取得完了: 6 バイト",
      "       保存完了: " + datDir + "p.html",
      "       同名のファイル: p.html",
      "( 3/ 4)取得開始: " + base + "b/p.html",
      "       取得完了: 6 バイト",
      "       保存完了: " + datDir + "p.html",
      "( 4/ 4)取得開始: " + base + "numtop01.html",
      "       取得完了: 89 バイト",
      "       保存完了: " + datDir + "numtop01.html",
      "データページ取得完了",
  };
  // The index, 89 bytes (three 21-byte lines and one of 26), is saved again over itself with no
  // same-name line, since the same URL saved it first. The repeated b/p.html is silent for the
  // same reason.
  EXPECT_EQ(tail, expected);
  // The later folder's page wins.
  EXPECT_EQ(ReadFile(datDir + "p.html"), "from b");
}

// A cancel (the tick answering true) fails the page in hand, saves nothing
// and ends the run, whether it comes on the index or on a data page.
TEST_F(Acquisition, ACancelledFetchEndsTheRun) {
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"a.html\">\r\n<a href=\"b.html\">\r\n"}});
  Server().Set("/numbers/a.html", {.bodies = {"a"}});
  Server().Set("/numbers/b.html", {.bodies = {"b"}});
  // 38 bytes is two 19-byte lines.
  const std::vector<std::string> head = {
      "取得開始: " + indexUrl,
      "取得完了: 38 バイト",
      "保存完了: " + datDir + "numtop01.html",
      "URL抽出開始: " + datDir + "numtop01.html",
      "発見: " + base + "a.html",
      "発見: " + base + "b.html",
      "URL抽出完了",
      "データページ取得開始: 全2ファイル",
  };
  struct TCase {
    const char* name;
    std::string cancelAt;  // the last log message before the cancel
    std::vector<std::string> messages;
    std::vector<std::string> saved;
  } cases[] = {
      {"index", "取得開始: " + indexUrl, {"取得開始: " + indexUrl, "取得失敗: 中止"}, {}},
      {"first data page",
       "( 1/ 2)取得開始: " + base + "a.html",
       {"( 1/ 2)取得開始: " + base + "a.html", "       取得失敗: 中止"},
       {"numtop01.html"}},
      {"second data page",
       "( 2/ 2)取得開始: " + base + "b.html",
       {"( 1/ 2)取得開始: " + base + "a.html", "       取得完了: 1 バイト", "       保存完了: " + datDir + "a.html",
        "( 2/ 2)取得開始: " + base + "b.html", "       取得失敗: 中止"},
       {"a.html", "numtop01.html"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dat folder is emptied each case so DatFiles shows only this run's saves.
    std::filesystem::remove_all(datDir);
    std::filesystem::create_directories(datDir);
    log.Clear();
    // OnTick answers true once the newest log line is the case's cancelAt, so the cancel lands on
    // the fetch that line began.
    ctx.OnTick = [&] { return !log.lines.empty() && test::LogMessage(log.lines.back()) == c.cancelAt; };
    Run(indexUrl);
    std::vector<std::string> expected = c.messages;
    // Cancels on data pages come after the full index section, which the index case never reaches.
    if (!c.saved.empty()) expected.insert(expected.begin(), head.begin(), head.end());
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(DatFiles(), c.saved);
    // A cancelled run reports no status at all, not even a failure count.
    EXPECT_TRUE(statuses.empty());
  }
}

// A name that is empty, a folder's, or holds a control character (which a
// terminal listing the folder would obey) is refused before anything is
// written, and the run stops there.
TEST_F(Acquisition, ANameThatCannotBeAFileStopsTheRun) {
  // UrlFileName turns these into an empty name, ".", "..", or names holding ESC, BEL or DEL.
  for (const std::string bad : {"", ".", "sub/..", "red\x1b[31m.html", "bell\x07.html", "del\x7f.html"}) {
    SCOPED_TRACE("link \"" + bad + "\"");
    Server().Reset();
    log.Clear();
    Server().Set("/numbers/numtop01.html",
                 {.bodies = {"<a href=\"a.html\">\r\n<a href=\"" + bad + "\">\r\n<a href=\"b.html\">\r\n"}});
    // The empty link would ask for the folder itself, so "/numbers/" is served too; every path
    // answers with the same 7 bytes.
    for (const std::string& path :
         {std::string("/numbers/"), "/numbers/" + bad, std::string("/numbers/a.html"), std::string("/numbers/b.html")})
      Server().Set(path, {.bodies = {"content"}});

    const std::string name = UrlFileName(bad);
    try {
      Run(indexUrl);
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      // The error names the full path the run would have created.
      EXPECT_STREQ(e.what(), ("ファイル " + datDir + name + " を作成できません").c_str());
    }
    auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    // The last log line is the bad page's fetch result, so the page was fetched and refused only
    // at saving, and b.html is never asked for.
    EXPECT_EQ(messages.back(), "       取得完了: 7 バイト");
    const auto paths = Server().RequestedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/numbers/b.html"), 0);
    EXPECT_EQ(DatFiles(), (std::vector<std::string>{"a.html", "numtop01.html"}));
  }
}

// A second run asks for each page on the validators the first run kept,
// exactly as the site gave them, but only while the copy in dat/ is the one
// saved then. A page that did not change is logged as such and left alone.
TEST_F(Acquisition, ASecondRunAsksWhetherEachPageChanged) {
  // With a validators file set, a run writes it for the next, and the next sends conditional
  // headers from it.
  ctx.ValidatorsFile = tmp.Path() + "deep/validators";
  const std::string date = "Sat, 01 Jun 2024 10:00:00 GMT";
  struct TCase {
    const char* name;
    TServedPage first;
    TServedPage second;  // what the site has for the second run
    std::string edit;    // what is done to the copy in dat/ between the runs
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string fetched;  // the second run's line after 取得開始
    std::string saved;    // the copy after the second run
    bool rewritten;
  };
  // same.html changes its etag but not its body, and plain.html has no validators. edited.html and
  // removed.html get no conditional headers because their dat copy changed.
  const TCase cases[] = {
      {"etag.html",
       {.bodies = {"e1"}, .etag = "\"e1\""},
       {.bodies = {"e1"}, .etag = "\"e1\""},
       "",
       "\"e1\"",
       "",
       "取得完了: 2 バイト (更新なし)",
       "e1",
       false},
      {"weak.html",
       {.bodies = {"w1"}, .etag = "W/\"w1\""},
       {.bodies = {"w1"}, .etag = "W/\"w1\""},
       "",
       "W/\"w1\"",
       "",
       "取得完了: 2 バイト (更新なし)",
       "w1",
       false},
      {"dated.html",
       {.bodies = {"d1"}, .lastModified = date},
       {.bodies = {"d1"}, .lastModified = date},
       "",
       "",
       date,
       "取得完了: 2 バイト (更新なし)",
       "d1",
       false},
      {"both.html",
       {.bodies = {"b1"}, .etag = "\"b1\"", .lastModified = date},
       {.bodies = {"b1"}, .etag = "\"b1\"", .lastModified = date},
       "",
       "\"b1\"",
       date,
       "取得完了: 2 バイト (更新なし)",
       "b1",
       false},
      {"same.html",
       {.bodies = {"s1"}, .etag = "\"s1\""},
       {.bodies = {"s1"}, .etag = "\"s2\""},
       "",
       "\"s1\"",
       "",
       "取得完了: 2 バイト (更新なし)",
       "s1",
       false},
      {"new.html",
       {.bodies = {"n1"}, .etag = "\"n1\""},
       {.bodies = {"n2 new"}, .etag = "\"n2\""},
       "",
       "\"n1\"",
       "",
       "取得完了: 6 バイト",
       "n2 new",
       true},
      {"plain.html", {.bodies = {"p1"}}, {.bodies = {"p1"}}, "", "", "", "取得完了: 2 バイト (更新なし)", "p1", false},
      {"edited.html",
       {.bodies = {"x1"}, .etag = "\"x1\""},
       {.bodies = {"x1"}, .etag = "\"x1\""},
       "by hand",
       "",
       "",
       "取得完了: 2 バイト",
       "x1",
       true},
      {"removed.html",
       {.bodies = {"r1"}, .etag = "\"r1\""},
       {.bodies = {"r1"}, .etag = "\"r1\""},
       "remove",
       "",
       "",
       "取得完了: 2 バイト",
       "r1",
       true},
  };
  std::string index;
  for (const auto& c : cases) index += std::string("<a href=\"") + c.name + "\">\r\n";
  const TServedPage indexPage = {.bodies = {index}, .etag = "\"index\""};
  Server().Set("/numbers/numtop01.html", indexPage);
  for (const auto& c : cases) Server().Set(std::string("/numbers/") + c.name, c.first);
  Run(indexUrl);
  ASSERT_EQ(Messages().back(), "データページ取得完了");

  // Returns 0 when the file is missing, as removed.html is before the second run. An unchanged
  // inode shows a file was left alone, a new one that it was replaced.
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  std::map<std::string, ino_t> before;
  Server().Reset();
  Server().Set("/numbers/numtop01.html", indexPage);
  for (const auto& c : cases) {
    Server().Set(std::string("/numbers/") + c.name, c.second);
    if (c.edit == "by hand") tmp.Write(std::string("deep/dat/") + c.name, "x2");
    if (c.edit == "remove") std::filesystem::remove(datDir + c.name);
    before[c.name] = inode(datDir + c.name);
  }
  const ino_t indexBefore = inode(datDir + "numtop01.html");
  log.Clear();
  Run(indexUrl);

  const auto messages = Messages();
  // With 9 pages: 4 index lines, 9 found, 2, then 3 lines for every page, unchanged ones included,
  // and the end, 43 in all. There is no sum line since nothing failed.
  ASSERT_EQ(messages.size(), 4 + std::size(cases) + 2 + 3 * std::size(cases) + 1);
  // The index too is unchanged: its etag was sent back, as checked below, and it is logged as
  // such.
  EXPECT_EQ(messages[1], Format("取得完了: %d バイト (更新なし)", index.size()));
  EXPECT_EQ(inode(datDir + "numtop01.html"), indexBefore);
  std::map<std::string, TServedRequest> requests;
  // Each path is requested once in the second run, so the map keeps exactly that request.
  for (const auto& r : Server().Requests()) requests[r.path] = r;
  const auto header = [](const TServedRequest& r, const char* name) {
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
  };
  EXPECT_EQ(header(requests["/numbers/numtop01.html"], "If-None-Match"), "\"index\"");
  TValidatorStore kept;
  kept.Load(ctx.ValidatorsFile);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const TServedRequest& r = requests[std::string("/numbers/") + c.name];
    EXPECT_EQ(header(r, "If-None-Match"), c.ifNoneMatch);
    EXPECT_EQ(header(r, "If-Modified-Since"), c.ifModifiedSince);
    // Start line of page i; the fetch result and save lines follow.
    const std::size_t at = 4 + std::size(cases) + 2 + 3 * i;
    EXPECT_EQ(messages[at + 1], "       " + c.fetched);
    EXPECT_EQ(messages[at + 2], "       保存完了: " + datDir + c.name);
    EXPECT_EQ(ReadFile(datDir + c.name), c.saved);
    // same.html keeps its inode though the site now tags it s2: an identical body leaves the copy
    // alone.
    if (c.rewritten) {
      EXPECT_NE(inode(datDir + c.name), before[c.name]);
    } else {
      EXPECT_EQ(inode(datDir + c.name), before[c.name]);
    }
    // The validators of what the site sent last, for the next run.
    const TPageValidators* v = kept.Find(base + c.name);
    if (c.second.etag.empty() && c.second.lastModified.empty()) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      // An entry holds etag, date, the saved size and PageHash of the saved text, which lets a
      // later run tell whether dat/ still has that copy.
      EXPECT_EQ(*v, (TPageValidators{c.second.etag, c.second.lastModified, c.saved.size(), PageHash(c.saved)}));
    }
  }
}

// A validators file that cannot be trusted is as none: every page is asked
// for in full, and the file is written afresh.
TEST_F(Acquisition, AValidatorsFileThatCannotBeReadIsIgnoredAndWrittenAfresh) {
  ctx.ValidatorsFile = tmp.Path() + "deep/validators";
  Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"a.html\">\r\n"}, .etag = "\"i1\""});
  Server().Set("/numbers/a.html", {.bodies = {"a"}, .etag = "\"a1\""});
  Run(indexUrl);
  const std::string good = ReadFile(ctx.ValidatorsFile);
  // The file opens with a header line carrying a version number.
  ASSERT_TRUE(good.starts_with("numloto validators 1\n")) << good;
  // Each bad variant is the good file with one piece swapped, so only that piece can make it
  // unreadable.
  auto replaced = [&good](std::string_view from, std::string_view to) {
    std::string text = good;
    const auto at = text.find(from);
    return at == std::string::npos ? std::string("(not found)") : text.replace(at, from.size(), to);
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not ours", "garbage\n\x01\xff\n"},
      {"another version", replaced("validators 1", "validators 0")},
      {"cut short", good.substr(0, good.size() - 1)},
      {"a bad number", replaced("\t1\t", "\t1x\t")},
      {"a value that would end its header line", replaced("\"a1\"", "\"a1\"%0D%0AX-Injected: 1")},
      {"a folder", ""},
  };
  // For each kind of damage, the run must send no conditional headers and, unless a folder stands
  // in the file's place, leave exactly the good file behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(ctx.ValidatorsFile);
    if (c.text.empty()) {
      // An empty text stands for the folder case.
      std::filesystem::create_directory(ctx.ValidatorsFile);
    } else {
      tmp.Write("deep/validators", c.text);
    }
    Server().Reset();
    Server().Set("/numbers/numtop01.html", {.bodies = {"<a href=\"a.html\">\r\n"}, .etag = "\"i1\""});
    Server().Set("/numbers/a.html", {.bodies = {"a"}, .etag = "\"a1\""});
    log.Clear();
    Run(indexUrl);
    EXPECT_EQ(Messages().back(), "データページ取得完了");
    for (const auto& r : Server().Requests()) {
      EXPECT_EQ(r.headers.count("If-None-Match"), 0u) << r.path;
      EXPECT_EQ(r.headers.count("If-Modified-Since"), 0u) << r.path;
    }
    if (c.text.empty()) continue;  // a folder in its place is left alone
    // The rewritten file equals the first run's, since the same pages came back with the same
    // validators.
    EXPECT_EQ(ReadFile(ctx.ValidatorsFile), good);
  }
}

}  // namespace
}  // namespace numloto
