#pragma once
// An HTTP server on 127.0.0.1 inside the test binary, serving pages the
// tests set and recording every request it gets.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace numloto::test {

struct TServedPage {
  int status = 200;
  // Served in turn on successive requests, the last one from then on.
  std::vector<std::string> bodies = {std::string()};
  std::string location;  // sent as Location when not empty
  bool chunked = false;  // no Content-Length, chunked transfer
  // When set: this length is announced, only `cutAfter` bytes of the body
  // are sent, then the connection is held `hold` without a byte (a stalled
  // server) and dropped.
  std::size_t announced = 0;
  std::size_t cutAfter = 0;
  // No length, the first body sent over and over until the client hangs
  // up: a body that never ends.
  bool endless = false;
  std::chrono::milliseconds hold{0};
  // When set: the body (with its length) goes out in pieces of this many
  // bytes, `pause` after each (a slow server).
  std::size_t piece = 0;
  std::chrono::milliseconds pause{0};
  // Sent as Content-Encoding when not empty; the bodies are then given
  // encoded (encodings.h). The server never encodes on its own.
  std::string encoding;
  // Sent as ETag / Last-Modified when not empty. A request whose
  // If-None-Match names the ETag (weak or strong), or, without one, whose
  // If-Modified-Since is the Last-Modified, gets a 304 with them.
  std::string etag;
  std::string lastModified;
};

struct TServedRequest {
  std::string method;
  std::string path;    // as received, percent-decoded
  std::string target;  // as received, percent-escapes kept
  httplib::Headers headers;
  std::string peer;  // the client's address and port: one per connection
};

class TTestServer {
 public:
  TTestServer();
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;
  void Set(const std::string& path, TServedPage page);
  // Forgets every page and request.
  void Reset();
  std::vector<TServedRequest> Requests() const;
  std::vector<std::string> RequestedPaths() const;
  // Connections the requests since the last Reset came on.
  std::size_t Connections() const;

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  // Waits `span`, less when the client has gone or the server stops.
  void Wait(std::chrono::milliseconds span, httplib::DataSink& sink) const;

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, TServedPage> pages_;
  std::map<std::string, std::size_t> served_;
  std::vector<TServedRequest> requests_;
};

// The binary's one server, started before the first test and stopped after
// the last (a GoogleTest environment).
TTestServer& Server();

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort();

// A body of `size` bytes holding every byte value.
std::string BinaryBody(std::size_t size);

}  // namespace numloto::test
