#pragma once
// An HTTP/2 server over TLS on 127.0.0.1 inside the test process (nghttp2
// and OpenSSL), for answers a file server cannot give: any status, any
// headers (thousands of them), a body that does not match its coding, an
// answer held back; it serves files too. It records the requests and how
// many streams stood open at once. Failures to come up throw
// std::runtime_error.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace numloto::test {

struct TH2Answer {
  int status = 200;
  // Sent after :status, in this order (content-length comes from the body).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // How long the request waits for its answer.
  std::chrono::milliseconds delay{0};
};

struct TH2Request {
  std::string path;
  std::map<std::string, std::string> headers;  // lower-case names
  int connection = 0;                          // 1 for the first connection, and so on
};

class TH2TestServer {
 public:
  // The SETTINGS_MAX_CONCURRENT_STREAMS the server advertises.
  TH2TestServer(const std::string& certFile, const std::string& keyFile, unsigned maxStreams = 100);
  ~TH2TestServer();
  TH2TestServer(const TH2TestServer&) = delete;
  TH2TestServer& operator=(const TH2TestServer&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;
  // The answer for `path`; a path not set is a 404 with an empty body,
  // unless the server serves files.
  void Set(const std::string& path, TH2Answer answer);
  // Serves the files under `root` for the paths not set, as a file server
  // does: each with its Last-Modified (the file's time), a 304 to an
  // If-Modified-Since not older than that.
  void ServeFiles(const std::string& root);
  std::vector<TH2Request> Requests() const;
  std::vector<std::string> RequestedPaths() const;
  // Connections that brought a request.
  std::size_t Connections() const;
  // The most streams that stood open at once on any one connection.
  std::size_t MostStreamsOpen() const;

 private:
  struct TConnection;
  void Accept();
  void Serve(int fd, int id);

  unsigned maxStreams_;
  void* ssl_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, TH2Answer> answers_;
  std::string root_;
  std::vector<TH2Request> requests_;
  std::size_t mostOpen_ = 0;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace numloto::test
