/*
 * Runs a cpp-httplib server on a loopback port in its own thread. It answers every GET from pages
 * the tests register by path and logs each request under mutex_. Handle copies the page and picks
 * this request's body while holding the lock. It then answers with a 304 or with one of four body
 * modes: cut or paced, endless, chunked, or plain. A GoogleTest environment creates the single
 * shared instance before the tests and deletes it after them. stopping_ lets the waits inside
 * content providers end early at shutdown.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "support/net_sites.h"

namespace numloto::test {

TTestServer::TTestServer() {
  // Keep-alive as a real site keeps it, for the connection counts.
  server_.set_keep_alive_max_count(100000);
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
  // The library picks a free port here; a result of zero or less means binding failed.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: no port on 127.0.0.1");
  // The constructor spins until the accept loop runs, so a test's first request cannot race the
  // startup.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TTestServer::~TTestServer() {
  // This is set before stop so that a provider sleeping in Wait returns and the listening thread
  // can be joined.
  stopping_ = true;
  server_.stop();
  thread_.join();
}

std::string TTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TTestServer::Set(const std::string& path, TServedPage page) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(page);
  // Each Set restarts the body sequence from the first body, even for a path that is already set.
  served_[path] = 0;
}

void TTestServer::Reset() {
  std::lock_guard lock(mutex_);
  pages_.clear();
  served_.clear();
  requests_.clear();
}

std::vector<TServedRequest> TTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TTestServer::Connections() const {
  std::set<std::string> peers;
  // Each connection has its own client port, so three requests over one keep-alive connection
  // count as 1.
  for (const auto& r : Requests()) peers.insert(r.peer);
  return peers.size();
}

std::vector<std::string> TTestServer::RequestedPaths() const {
  std::vector<std::string> paths;
  for (const auto& r : Requests()) paths.push_back(r.path);
  return paths;
}

namespace {

// A type the server library would not compress by itself: what a page
// sends is what the test gave it.
constexpr const char* kType = "application/octet-stream";

std::string_view WithoutWeakness(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

// As a server weighs a conditional GET: If-None-Match first (weak
// comparison), If-Modified-Since only without it.
bool NotModified(const TServedPage& page, const httplib::Request& req) {
  if (req.has_header("If-None-Match")) {
    // When If-None-Match is present and the page has no ETag, the answer is never 304, and
    // If-Modified-Since is not consulted.
    if (page.etag.empty()) return false;
    const std::string header = req.get_header_value("If-None-Match");
    std::string_view tags = header;
    while (!tags.empty()) {
      const std::size_t comma = tags.find(',');
      std::string_view tag = tags.substr(0, comma);
      while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
      while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
      if (tag == "*" || WithoutWeakness(tag) == WithoutWeakness(page.etag)) return true;
      // Example: the header `"a", W/"b"` yields `"a"`, then ` W/"b"`, which is trimmed to `W/"b"`
      // and compared with the page's tag, both stripped of W/.
      tags.remove_prefix(comma == std::string_view::npos ? tags.size() : comma + 1);
    }
    return false;
  }
  // This is an exact string match; no date is parsed.
  return !page.lastModified.empty() && req.get_header_value("If-Modified-Since") == page.lastModified;
}

}  // namespace

void TTestServer::Handle(const httplib::Request& req, httplib::Response& res) {
  TServedPage page;
  std::string body;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(
        {req.method, req.path, req.target, req.headers, req.remote_addr + ":" + std::to_string(req.remote_port)});
    auto it = pages_.find(req.path);
    if (it == pages_.end()) {
      res.status = 404;
      return;
    }
    page = it->second;
    std::size_t& n = served_[req.path];
    // With bodies {A, B}, successive requests get A, B, B, and so on.
    body = page.bodies[std::min(n, page.bodies.size() - 1)];
    ++n;
  }
  // This is checked after the count is advanced, so a 304 still moves the body sequence on.
  if (NotModified(page, req)) {
    res.status = 304;
    if (!page.etag.empty()) res.set_header("ETag", page.etag);
    if (!page.lastModified.empty()) res.set_header("Last-Modified", page.lastModified);
    return;
  }
  res.status = page.status;
  if (!page.etag.empty()) res.set_header("ETag", page.etag);
  if (!page.lastModified.empty()) res.set_header("Last-Modified", page.lastModified);
  if (!page.location.empty()) res.set_header("Location", page.location);
  if (!page.encoding.empty()) res.set_header("Content-Encoding", page.encoding);
  if (page.announced != 0 || page.piece != 0) {
    // Example: with announced 1000 and cutAfter 100, Content-Length says 1000 but only 100 bytes
    // go out; then the provider waits `hold` and aborts.
    const std::size_t length = page.announced != 0 ? page.announced : body.size();
    // With only piece set, the whole body goes out under its real length.
    auto sent = std::make_shared<std::string>(page.announced != 0 ? body.substr(0, page.cutAfter) : body);
    res.set_content_provider(length, kType,
                             [this, sent, page](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= sent->size()) {
                                 Wait(page.hold, sink);
                                 // Returning false aborts the response, which leaves the client
                                 // with a short body.
                                 return false;
                               }
                               std::size_t n = sent->size() - offset;
                               // A 10-byte body with piece 4 is written as 4, 4 and 2 bytes, each
                               // followed by `pause`.
                               if (page.piece != 0) n = std::min(n, page.piece);
                               sink.write(sent->data() + offset, n);
                               Wait(page.pause, sink);
                               return true;
                             });
  } else if (page.endless) {
    // Pieces of a few MiB, so the client rather than the server sets the
    // pace; without chunks, nothing is copied on the way out.
    auto piece = std::make_shared<std::string>();
    while (piece->size() < (std::size_t{4} << 20)) *piece += body.empty() ? std::string(4096, 'x') : body;
    res.set_content_provider(
        kType, [piece](std::size_t, httplib::DataSink& sink) { return sink.write(piece->data(), piece->size()); });
  } else if (page.chunked) {
    auto all = std::make_shared<std::string>(std::move(body));
    res.set_chunked_content_provider(kType, [all](std::size_t offset, httplib::DataSink& sink) {
      // Uneven pieces, some larger than one read of the client.
      const std::size_t piece = std::min<std::size_t>(700 + offset % 1500, all->size() - offset);
      if (piece > 0) sink.write(all->data() + offset, piece);
      // For an empty body the piece is 0, so nothing is written and done() comes at once.
      if (offset + piece >= all->size()) sink.done();
      return true;
    });
  } else {
    res.set_content(body, kType);
  }
}

void TTestServer::Wait(std::chrono::milliseconds span, httplib::DataSink& sink) const {
  const auto end = std::chrono::steady_clock::now() + span;
  // Polls every 5 ms and ends early when the client has gone or the server is stopping.
  while (std::chrono::steady_clock::now() < end && !stopping_ && sink.is_writable())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {

TTestServer* server = nullptr;

class TServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Whatever proxy the machine names, no request of a test goes to it:
    // every test stays on this machine.
    setenv("no_proxy", "*", 1);
    // Server() dereferences this pointer, so it is usable only between SetUp and TearDown.
    server = new TTestServer();
  }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};

// Registered during static initialization; GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TServerEnvironment);

}  // namespace

TTestServer& Server() { return *server; }

int ClosedPort() { return FreeLoopbackPort(); }

std::string BinaryBody(std::size_t size) {
  std::string body(size, '\0');
  // In each block of 256, i*7 covers every byte value because 7 is odd; i/256 shifts the next
  // block: i=1 gives 7, and i=256 gives (1792+1)&0xff = 1.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  return body;
}

}  // namespace numloto::test
