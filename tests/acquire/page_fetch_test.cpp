/*
 * Tests the page fetcher: TPageBuffer's positional writes and growth, and FetchUrl and
 * TFetchSession against a local test server, plus an HTTP/2 server with test certificates for the
 * coding checks. Each PageFetch test starts from a reset server and sets up the paths it needs. It
 * then fetches into the fixture's buffer and checks the TFetchResult fields, the buffer's bytes
 * and position, and the progress events captured by Recorder. Each event stores the buffer's size
 * at the moment it fired, so ExpectReads can prove that every pkRead comes before its bytes are
 * written. The cases cover codings, conditional requests, size limits, bad URLs, cut-short bodies,
 * handler exceptions and cancellation through the tick callback.
 */
#include "acquire/page_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "run/progress.h"
#include "support/encodings.h"
#include "support/h2_server.h"
#include "support/net_sites.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace numloto {
namespace {

using test::BinaryBody;
using test::Server;
using test::TServedPage;

// One progress call as the handler saw it. The defaulted == lets whole events be compared in
// EXPECT_EQ.
struct TEvent {
  std::int32_t total;
  std::int32_t done;
  TFetchProgressKind kind;
  std::size_t bufferSize;  // the buffer's size when the event came
  bool operator==(const TEvent&) const = default;
};

// Lets gtest print a TEvent when an expectation fails. The kind is printed as its integer value.
std::ostream& operator<<(std::ostream& os, const TEvent& e) {
  return os << "{" << e.total << ", " << e.done << ", kind " << int(e.kind) << ", buffer " << e.bufferSize << "}";
}

TEST(PageBuffer, WritesAtItsPositionAndGrowsWithoutLosingBytes) {
  TPageBuffer buffer;
  buffer.Write("abcdef", 6);
  buffer.SetPosition(2);
  buffer.Write("XY", 2);
  EXPECT_EQ(buffer.Data(), "abXYef");
  EXPECT_EQ(buffer.Position(), 4u);
  // Position 8 is two bytes past the 6-byte end, so the gap reads back as two zero bytes before Z,
  // which gives the 9-byte expectation.
  buffer.SetPosition(8);
  buffer.Write("Z", 1);
  EXPECT_EQ(buffer.Data(), std::string_view("abXYef\0\0Z", 9));

  // Far past the first allocation and past huge-page sizes, in odd pieces.
  const std::string big = BinaryBody(5'000'003);
  // Clear must empty the data (Size 0) before the big write. That way the comparison below sees
  // only the new bytes.
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0u);
  buffer.Reserve(1000);
  // 5,000,003 bytes in 999-byte steps is 5005 full pieces and a final piece of 8 bytes. Many
  // growths land at uneven offsets, and each must keep the bytes already written.
  for (std::size_t at = 0; at < big.size(); at += 999)
    buffer.Write(big.data() + at, std::min<std::size_t>(999, big.size() - at));
  EXPECT_TRUE(buffer.Data() == big);
  EXPECT_EQ(buffer.Position(), big.size());
}

class PageFetch : public ::testing::Test {
 protected:
  // The server is shared by all tests, so its paths and recorded requests are cleared before each
  // one.
  void SetUp() override { Server().Reset(); }

  // The lambda captures this, so the fixture must outlive the fetch. It samples buffer.Size() when
  // the event fires, not after the read.
  TFetchProgressEvent Recorder() {
    return [this](std::int32_t total, std::int32_t done, TFetchProgressKind kind) {
      events.push_back({total, done, kind, buffer.Size()});
    };
  }

  // pkStart (total, 0), then one pkRead per read of 1 to 1024 bytes, each
  // raised before its bytes reach the buffer, then pkDone (total, size).
  void ExpectReads(std::int32_t total, std::size_t size) {
    // At least pkStart and pkDone are needed, even for an empty body.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), (TEvent{total, 0, pkStart, 0}));
    EXPECT_EQ(events.back(), (TEvent{total, static_cast<std::int32_t>(size), pkDone, size}));
    std::int32_t done = 0;
    // Walks only the pkRead events between the first and the last.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      const TEvent& e = events[i];
      EXPECT_EQ(e.kind, pkRead) << "event " << i;
      EXPECT_EQ(e.total, total) << "event " << i;
      EXPECT_GT(e.done - done, 0) << "event " << i;
      EXPECT_LE(e.done - done, 1024) << "event " << i;
      // The buffer size equals the previous done count, so the bytes of this read are not yet
      // written. This assumes the buffer started empty. Example: 2000 bytes read as 1024 then 976
      // give events (1024, buffer 0), (2000, buffer 1024), then pkDone with buffer 2000.
      EXPECT_EQ(e.bufferSize, static_cast<std::size_t>(done)) << "event " << i;
      done = e.done;
    }
    EXPECT_EQ(done, static_cast<std::int32_t>(size));
  }

  TPageBuffer buffer;
  std::vector<TEvent> events;
};

// Each case runs on the same /page path. Total is the announced length, or 0 when the server sends
// none, as for chunked, empty, 304 and 204 responses.
TEST_F(PageFetch, DeliversTheFinalBodyWhateverItsForm) {
  const std::string body = BinaryBody(5000);
  struct TCase {
    const char* name;
    TServedPage page;
    const char* path;  // what is fetched
    int status;
    std::int32_t total;
    std::string body;
  } cases[] = {
      {"with a length", {.bodies = {body}}, "/page", 200, 5000, body},
      {"chunked, no length", {.bodies = {body}, .chunked = true}, "/page", 200, 0, body},
      {"empty body", {}, "/page", 200, 0, ""},
      {"error page", {.status = 404, .bodies = {"<html>gone</html>"}}, "/page", 404, 17, "<html>gone</html>"},
      {"not modified", {.status = 304}, "/page", 304, 0, ""},
      {"no content", {.status = 204}, "/page", 204, 0, ""},
      {"redirect without a Location", {.status = 302, .bodies = {"moved"}}, "/page", 302, 5, "moved"},
      {"after a redirect", {.bodies = {body}}, "/moved", 200, 5000, body},
  };
  // /moved is set once and redirects to /page. So the last case gets the final page's body and
  // length (5000), and the redirect's own body never reaches the buffer.
  Server().Set("/moved", {.status = 302, .bodies = {"redirect body, never delivered"}, .location = "/page"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Set("/page", c.page);
    buffer.Clear();
    events.clear();
    TFetchResult result;
    // Error statuses such as 404 and a 302 without a Location still count as opened: their body is
    // delivered and Error stays empty.
    EXPECT_TRUE(FetchUrl(buffer, Server().Url(c.path), Recorder(), &result));
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.Error, "");
    EXPECT_TRUE(buffer.Data() == c.body) << "buffer holds " << buffer.Size() << " bytes";
    // After a fetch the position is back at 0, whatever was written.
    EXPECT_EQ(buffer.Position(), 0u);
    ExpectReads(c.total, c.body.size());
  }
}

// Whatever coding the server picks, asked for or not ("x-gzip" is no name
// the request gives), the page arrives as it is, in reads of at most 1024
// bytes. Done counts the encoded bytes against the announced (encoded)
// length, so the gauge ends full and never runs past its end; without a
// length, Done counts the page's bytes.
TEST_F(PageFetch, EncodedBodiesArriveDecoded) {
  std::string page;
  // Repetitive table rows of at least 60000 bytes. The varying numbers keep the text realistic
  // while every coding still compresses it well.
  for (int i = 0; page.size() < 60000; ++i) page += "<tr><td>" + std::to_string(i * 7919 % 10007) + "</td></tr>\r\n";
  for (const char* coding : {"gzip", "x-gzip", "deflate", "br", "zstd"}) {
    for (const bool chunked : {false, true}) {
      SCOPED_TRACE(std::string(coding) + (chunked ? ", chunked" : ", with a length"));
      // x-gzip differs from gzip only in the header name, so its bytes are made with the gzip
      // encoder.
      const std::string encoded = test::Encode(coding == std::string("x-gzip") ? "gzip" : coding, page);
      // The encoded size must be well under the page size. Otherwise the encoded and decoded
      // counts checked below could not be told apart.
      ASSERT_LT(encoded.size(), page.size() / 2);
      Server().Set("/page", {.bodies = {encoded}, .chunked = chunked, .encoding = coding});
      buffer.Clear();
      events.clear();
      TFetchResult result;
      EXPECT_TRUE(FetchUrl(buffer, Server().Url("/page"), Recorder(), &result));
      EXPECT_EQ(result.Error, "");
      EXPECT_TRUE(buffer.Data() == page) << "buffer holds " << buffer.Size() << " bytes";

      // With a length, progress counts against the encoded Content-Length. When chunked there is
      // no announced total, so it is 0.
      const auto total = static_cast<std::int32_t>(chunked ? 0 : encoded.size());
      ASSERT_GE(events.size(), 3u);
      EXPECT_EQ(events.front(), (TEvent{total, 0, pkStart, 0}));
      const TEvent last = events.back();
      EXPECT_EQ(last.kind, pkDone);
      // Example with a length: encoded.size() is, say, 12000, so done ends at 12000 even though
      // 60000+ bytes land in the buffer.
      EXPECT_EQ(last.done, chunked ? static_cast<std::int32_t>(page.size()) : total);
      for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, pkRead);
        EXPECT_GE(events[i].done, events[i - 1].done);
        if (!chunked) {
          EXPECT_LE(events[i].done, total);
        }
        // Successive buffer sizes differ by at most 1024, so each read appends at most 1024
        // decoded bytes. The last pair includes the pkDone event.
        EXPECT_LE(events[i + 1].bufferSize - events[i].bufferSize, 1024u);
      }
    }
  }
}

// A body is a page only when each of its codings reaches the end of its
// stream: one cut short inside its coding (yet sent whole as announced, so
// the transfer itself completes) or broken fails, over either protocol.
TEST_F(PageFetch, AnEncodedBodyIsAPageOnlyWhenItsCodingEnds) {
  std::string page;
  for (int i = 0; page.size() < 60000; ++i) page += "<tr><td>" + std::to_string(i * 7919 % 10007) + "</td></tr>\r\n";
  // Keeps the first half of an encoded stream. The server sends exactly those bytes as the
  // announced body, so only the coding, not the transfer, is incomplete.
  auto half = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); };
  std::string corrupt = test::Encode("gzip", page);
  // Flips 20 bytes inside the gzip stream so the decoder rejects it rather than running short.
  for (std::size_t i = 100; i < 120; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
  const struct {
    const char* name;
    std::string coding;  // Content-Encoding as sent
    std::string body;
    TFetchFailure failure;
  } cases[] = {
      {"gzip, whole", "gzip", test::Encode("gzip", page), ffNone},
      {"deflate without its zlib header", "deflate", test::Encode("raw deflate", page), ffNone},
      {"deflate then br", "deflate, br", test::Encode("br", test::Encode("deflate", page)), ffNone},
      {"gzip, cut short", "gzip", half(test::Encode("gzip", page)), ffIncomplete},
      {"deflate, cut short", "deflate", half(test::Encode("deflate", page)), ffIncomplete},
      {"br, cut short", "br", half(test::Encode("br", page)), ffIncomplete},
      {"zstd, cut short", "zstd", half(test::Encode("zstd", page)), ffIncomplete},
      {"deflate whole, br cut short", "deflate, br", half(test::Encode("br", test::Encode("deflate", page))),
       ffIncomplete},
      {"gzip, corrupt", "gzip", corrupt, ffBadCoding},
      {"an unknown coding", "compress", page, ffBadCoding},
  };
  // A temporary CA and server certificate. SSL_CERT_FILE points the client at the CA for the
  // HTTP/2 server and is restored when ca goes out of scope.
  const test::TTempDir tmp;
  const test::TTestCertificates certs(tmp.Path());
  const test::TScopedEnv ca("SSL_CERT_FILE", certs.CaFile);
  test::TH2TestServer h2(certs.CertFile, certs.KeyFile);
  for (const auto& c : cases) {
    Server().Set("/page", {.bodies = {c.body}, .encoding = c.coding});
    // The coding list is sent in the order applied. So "deflate, br" carries br(deflate(page)),
    // and both layers must end for the page to count.
    h2.Set("/page", {.headers = {{"content-encoding", c.coding}}, .body = c.body});
    for (const std::string& url : {Server().Url("/page"), h2.Url("/page")}) {
      SCOPED_TRACE(std::string(c.name) + " from " + url);
      buffer.Clear();
      TFetchResult result;
      // Coding failures still return true with status 200. The failure shows in Failure and Error,
      // not in the return value.
      EXPECT_TRUE(FetchUrl(buffer, url, nullptr, &result));
      EXPECT_EQ(result.Status, 200);
      EXPECT_EQ(result.Failure, c.failure) << result.Error;
      if (c.failure == ffNone) {
        EXPECT_EQ(result.Error, "");
        EXPECT_TRUE(buffer.Data() == page) << "buffer holds " << buffer.Size() << " bytes";
      } else {
        EXPECT_NE(result.Error, "");
        // On failure the buffer holds less than the full page, never a page that only looks
        // complete.
        EXPECT_LT(buffer.Size(), page.size());
      }
    }
  }
}

// A request carries the conditions it was started with, and the answer
// tells the final response's validators (not a redirect's), as sent.
TEST_F(PageFetch, ConditionsGoOutAndValidatorsComeBack) {
  const std::string etag = "W/\"v1\"";
  const std::string modified = "Tue, 15 Nov 1994 12:45:26 GMT";
  // One session is reused across all cases. Each Start takes its own conditions.
  TFetchSession session;
  const struct {
    const char* name;
    TFetchConditions conditions;
    int status;
    std::string body;
  } cases[] = {
      {"no conditions", {}, 200, "page"},
      {"another ETag", {"\"v0\"", ""}, 200, "page"},
      {"its ETag", {etag, ""}, 304, ""},
      {"its date", {"", modified}, 304, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case, so Requests() below holds only this case's redirect and final request.
    Server().Reset();
    Server().Set("/page", {.bodies = {"page"}, .etag = etag, .lastModified = modified});
    // The redirect carries its own ETag. The result must still report the final page's ETag and
    // date.
    Server().Set("/moved", {.status = 302, .location = "/page", .etag = "\"redirect\""});
    buffer.Clear();
    TFetchResult result;
    // Start sends the request with the conditions and Finish writes the body. When a condition
    // matches, the result is 304 with an empty buffer.
    EXPECT_TRUE(session.Finish(session.Start(Server().Url("/moved"), c.conditions), buffer, nullptr, &result));
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(buffer.Data(), c.body);
    EXPECT_EQ(result.ETag, etag);
    EXPECT_EQ(result.LastModified, modified);
    const auto requests = Server().Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both the redirect request and the followed request must carry the same conditions, or none
    // when they are empty.
    for (const auto& r : requests) {
      const auto header = [&r](const char* name) {
        const auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string("(none)") : it->second;
      };
      EXPECT_EQ(header("If-None-Match"), c.conditions.IfNoneMatch.empty() ? "(none)" : c.conditions.IfNoneMatch);
      EXPECT_EQ(header("If-Modified-Since"),
                c.conditions.IfModifiedSince.empty() ? "(none)" : c.conditions.IfModifiedSince);
    }
  }
}

// A few MiB that decode to 3 GiB: the fetch stops where the page limit is
// reached, holding no more than the limit.
TEST_F(PageFetch, ADecompressionBombStopsAtThePageLimit) {
  // 3 << 30 is 3 GiB of decoded output from a gzip stream far smaller.
  Server().Set("/bomb", {.bodies = {test::GzipBomb(std::uint64_t{3} << 30)}, .encoding = "gzip"});
  TFetchResult result;
  // The fetch still counts as opened. The limit is reported through TooLarge.
  EXPECT_TRUE(FetchUrl(buffer, Server().Url("/bomb"), nullptr, &result));
  EXPECT_TRUE(result.TooLarge);
  EXPECT_LE(buffer.Size(), kMaxPageBytes);
  // The buffer ends within one 1024-byte read of kMaxPageBytes, never past it.
  EXPECT_GT(buffer.Size(), kMaxPageBytes - 1024);
}

TEST_F(PageFetch, AppendsAtThePositionWithoutAHandler) {
  Server().Set("/page", {.bodies = {"abc"}});
  buffer.Write("keep", 4);
  // The handler may be null. The body is appended at position 4 after "keep", and the position
  // then returns to 0.
  EXPECT_TRUE(FetchUrl(buffer, Server().Url("/page"), nullptr));
  EXPECT_EQ(buffer.Data(), "keepabc");
  EXPECT_EQ(buffer.Position(), 0u);
}

TEST_F(PageFetch, SendsAPlainGetWithTheAgentAndNoCache) {
  Server().Set("/page", {.bodies = {"x"}});
  ASSERT_TRUE(FetchUrl(buffer, Server().Url("/page"), nullptr));
  auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/page");
  auto header = [&](const char* name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("(none)") : it->second;
  };
  EXPECT_EQ(header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)");
  EXPECT_EQ(header("Cache-Control"), "no-cache");
  EXPECT_EQ(header("Pragma"), "no-cache");
  // Every coding this libcurl decodes.
  EXPECT_EQ(header("Accept-Encoding"), "deflate, gzip, br, zstd");
}

TEST_F(PageFetch, AnUnopenableUrlLeavesEverythingAsItWas) {
  // A port with nothing listening, so the connection is refused.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
  Server().Set("/to-closed", {.status = 302, .location = closed + "/page"});
  Server().Set("/to-file", {.status = 302, .location = "file:///etc/passwd"});
  Server().Set("/to-ftp", {.status = 301, .location = "ftp://127.0.0.1/page"});
  Server().Set("/loop", {.status = 302, .location = "/loop"});
  // Every URL fails before a body arrives: a refused connection, redirects to a closed port, a
  // file or an ftp URL, a redirect loop, a direct file URL, and text that does not parse.
  const std::string urls[] = {
      closed + "/page",      Server().Url("/to-closed"), Server().Url("/to-file"), Server().Url("/to-ftp"),
      Server().Url("/loop"), "file:///etc/passwd",       "not a url at all",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    buffer.Clear();
    buffer.Write("keep", 4);
    buffer.SetPosition(2);
    events.clear();
    TFetchResult result;
    // A failed open raises no event and leaves the buffer's bytes and position as they were.
    EXPECT_FALSE(FetchUrl(buffer, url, Recorder(), &result));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(buffer.Data(), "keep");
    EXPECT_EQ(buffer.Position(), 2u);
    EXPECT_NE(result.Error, "");
  }
}

TEST_F(PageFetch, ABodyCutShortDeliversWhatArrived) {
  const std::string body = BinaryBody(5000);
  // The server announces 5000 bytes but closes after 2000.
  Server().Set("/page", {.bodies = {body}, .announced = 5000, .cutAfter = 2000});
  TFetchResult result;
  // The fetch still returns true with status 200. Error is set, and the 2000 bytes that arrived
  // stay in the buffer.
  EXPECT_TRUE(FetchUrl(buffer, Server().Url("/page"), Recorder(), &result));
  EXPECT_EQ(result.Status, 200);
  EXPECT_NE(result.Error, "");
  EXPECT_TRUE(buffer.Data() == body.substr(0, 2000)) << "buffer holds " << buffer.Size() << " bytes";
  EXPECT_EQ(buffer.Position(), 0u);
  ExpectReads(5000, 2000);
}

TEST_F(PageFetch, BlanksAndControlsAreSentPercentEncoded) {
  const struct {
    // The case's URL is written into the request as given. The server records the raw target and
    // serves the path it decodes.
    std::string url;     // the path part as a page writes it
    std::string target;  // as it reaches the server
    std::string path;    // decoded by the server
  } cases[] = {
      {"/a b\tc.html", "/a%20b%09c.html", "/a b\tc.html"},
      // Escapes already there stay; libcurl escapes bytes of 0x80 and more.
      {"/\x93\xfa x%20y.html", "/%93%fa%20x%20y.html", "/\x93\xfa x y.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Server().Reset();
    Server().Set(c.path, {.bodies = {"page"}});
    buffer.Clear();
    TFetchResult result;
    EXPECT_TRUE(FetchUrl(buffer, Server().Url(c.url), nullptr, &result)) << result.Error;
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(buffer.Data(), "page");
    const auto requests = Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Blanks and tabs become %20 and %09, and an existing %20 passes through unchanged.
    EXPECT_EQ(requests[0].target, c.target);
  }
}

// Progress events count in 32 bits: an announced length past that stops the
// fetch at the headers, before any event or byte; one within it is read.
TEST_F(PageFetch, AnAnnouncedLengthPastTheCountStopsAtTheHeaders) {
  const std::string body = BinaryBody(1 << 20);
  const struct {
    std::uint64_t announced;
    int status;
  } tooLarge[] = {{std::uint64_t{1} << 31, 200},
                  {3000000000u, 200},
                  {(std::uint64_t{1} << 32) + 10, 200},
                  {std::uint64_t{1} << 40, 404}};
  for (const auto& c : tooLarge) {
    SCOPED_TRACE(c.announced);
    // cutAfter = body.size() makes the server stop after 1 MiB, whatever length it announced.
    Server().Set("/huge", {.status = c.status, .bodies = {body}, .announced = c.announced, .cutAfter = body.size()});
    buffer.Clear();
    buffer.Write("keep", 4);
    events.clear();
    TFetchResult result;
    // An over-long announced length returns false with TooLarge set and the status kept. This
    // happens even for a 404.
    EXPECT_FALSE(FetchUrl(buffer, Server().Url("/huge"), Recorder(), &result));
    EXPECT_TRUE(result.TooLarge);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(buffer.Data(), "keep");
  }

  // An announced length of exactly kMaxPageBytes is accepted. Its events report a total of
  // 0x7FFFFFFF.
  Server().Set("/largest", {.bodies = {"0123456789"}, .announced = kMaxPageBytes, .cutAfter = 10});
  buffer.Clear();
  events.clear();
  TFetchResult result;
  EXPECT_TRUE(FetchUrl(buffer, Server().Url("/largest"), Recorder(), &result));
  EXPECT_FALSE(result.TooLarge);
  EXPECT_NE(result.Error, "");  // cut short after ten bytes
  ExpectReads(0x7FFFFFFF, 10);
}

TEST_F(PageFetch, AnErrorOfTheHandlerPassesThrough) {
  struct EStop : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  Server().Set("/page", {.bodies = {BinaryBody(5000)}});
  // Throws on the first event of each kind in turn.
  for (TFetchProgressKind stopAt : {pkStart, pkRead, pkDone}) {
    SCOPED_TRACE(int(stopAt));
    buffer.Clear();
    int calls = 0;
    auto handler = [&](std::int32_t, std::int32_t, TFetchProgressKind kind) {
      ++calls;
      if (kind == stopAt) throw EStop("stop");
    };
    // The exception leaves FetchUrl unchanged in type.
    EXPECT_THROW(FetchUrl(buffer, Server().Url("/page"), handler), EStop);
    // Nothing is called once the error is on its way.
    if (stopAt == pkDone) {
      EXPECT_GE(calls, 3);
    } else {
      // Throwing at pkStart stops after one call. Throwing at the first pkRead stops after two
      // (start and that read).
      EXPECT_EQ(calls, stopAt == pkStart ? 1 : 2);
    }
    if (stopAt == pkStart) {
      // An exception at pkStart leaves the buffer with no bytes.
      EXPECT_EQ(buffer.Size(), 0u);
    }
  }
  // The aborted transfers left nothing behind that spoils the next one.
  buffer.Clear();
  // A clean fetch after three aborted ones shows that no state from them remains.
  EXPECT_TRUE(FetchUrl(buffer, Server().Url("/page"), nullptr));
  EXPECT_EQ(buffer.Size(), 5000u);
}

TEST_F(PageFetch, ATickThatLetsItGoOnChangesNothing) {
  const std::string body = BinaryBody(5000);
  // The body arrives in 1000-byte pieces with 30 ms pauses, so the tick is asked several times
  // during the fetch.
  Server().Set("/slow", {.bodies = {body}, .piece = 1000, .pause = std::chrono::milliseconds(30)});
  int ticks = 0;
  TFetchResult result;
  // ++ticks < 0 is false for every call, so the fetch is never stopped. The result must match a
  // fetch without a tick.
  EXPECT_TRUE(FetchUrl(buffer, Server().Url("/slow"), Recorder(), &result, [&ticks] { return ++ticks < 0; }));
  EXPECT_EQ(result.Error, "");
  EXPECT_FALSE(result.Cancelled);
  EXPECT_TRUE(buffer.Data() == body);
  ExpectReads(5000, 5000);
  EXPECT_GE(ticks, 5);
}

// A stalled server holds the connection for a minute: the tick is still
// asked while nothing arrives, and its answer ends the fetch.
TEST_F(PageFetch, ATickStopsAFetchWhateverTheServerDoes) {
  const std::string body = BinaryBody(5000);
  // 1500 bytes arrive, and then the server holds the connection for a minute without sending the
  // rest.
  Server().Set("/stalled", {.bodies = {body}, .announced = 5000, .cutAfter = 1500, .hold = std::chrono::minutes(1)});
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  TFetchResult result;
  const bool opened = FetchUrl(buffer, Server().Url("/stalled"), Recorder(), &result,
                               [&start] { return Clock::now() - start > std::chrono::milliseconds(300); });
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // The fetch was opened and has read bytes, so it returns true even though it was cancelled.
  EXPECT_TRUE(opened);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_NE(result.Error, "");
  EXPECT_TRUE(buffer.Data() == body.substr(0, 1500)) << "buffer holds " << buffer.Size() << " bytes";
  ExpectReads(5000, 1500);

  // Stopped before it began: nothing is asked of the server.
  Server().Reset();
  Server().Set("/page", {.bodies = {body}});
  buffer.Clear();
  buffer.Write("keep", 4);
  events.clear();
  // A tick that is true at once makes FetchUrl return false before any request, event or write.
  EXPECT_FALSE(FetchUrl(buffer, Server().Url("/page"), Recorder(), &result, [] { return true; }));
  EXPECT_TRUE(result.Cancelled);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(buffer.Data(), "keep");
  EXPECT_TRUE(Server().Requests().empty());
}

}  // namespace
}  // namespace numloto
