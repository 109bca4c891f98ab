#pragma once
// A real web server process (python3 -m http.server) serving one folder on
// a free loopback port, for tests that go over HTTP like the program does.
#include <sys/types.h>

#include <string>

namespace numloto::test {

class TSiteServer {
 public:
  // Starts the server on `root` and returns once it answers a request.
  // Throws std::runtime_error when it cannot be brought up. The server's
  // own output goes to `logPath`.
  TSiteServer(const std::string& python, const std::string& root, const std::string& logPath);
  // Stops the process and reaps it; also on every path out of a test.
  ~TSiteServer();
  TSiteServer(const TSiteServer&) = delete;
  TSiteServer& operator=(const TSiteServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/" + relative.
  std::string Url(const std::string& relative) const;

 private:
  void Stop();

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace numloto::test
