#pragma once
// Real network parts on 127.0.0.1 for tests and benchmarks: a throwaway
// certificate authority, an HTTP/2 server over TLS (nghttpd) and a TCP relay
// that counts connections and adds a round-trip time. No test framework
// here: benchmarks link it too. Failures to bring a part up throw
// std::runtime_error.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace numloto::test {

// A port of 127.0.0.1 that nothing listened on a moment ago.
int FreeLoopbackPort();

// Runs a program (found on PATH) with `args`, output to `logPath`, and waits
// for it; throws when it cannot start or exits other than 0.
void RunProgram(const std::vector<std::string>& args, const std::string& logPath);

// Certificates made with openssl in `folder` (ending in "/"): a throwaway
// CA (CaFile) and a server certificate for 127.0.0.1 and localhost signed
// by it; and one for the same names signed by nobody but itself.
struct TTestCertificates {
  explicit TTestCertificates(const std::string& folder);
  std::string CaFile;
  std::string CertFile;
  std::string KeyFile;
  std::string SelfSignedCertFile;
  std::string SelfSignedKeyFile;
};

// nghttpd serving the files under `root` over TLS on 127.0.0.1 (HTTP/2
// only, offered by ALPN). A missing file is a 404, a folder's path serves
// its index.html. With `verbose`, its log tells what it received.
class THttp2Server {
 public:
  THttp2Server(const std::string& root, const std::string& certFile, const std::string& keyFile,
               const std::string& logPath, bool verbose = true);
  ~THttp2Server();
  THttp2Server(const THttp2Server&) = delete;
  THttp2Server& operator=(const THttp2Server&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;
  // From the verbose log: the paths requested so far, in the order they
  // came, and the connections that carried them.
  std::vector<std::string> RequestedPaths() const;
  std::size_t Connections() const;

 private:
  std::string logPath_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Accepts TCP connections on 127.0.0.1 and relays each to `targetPort`.
// With a round-trip time, a connection reaches the target one round trip
// after it came, and every piece of data arrives half a round trip after it
// was sent, each way, as over a link with that latency. It counts what
// crosses it: connections, bytes each way, and the round trips the client
// waited for.
class TTcpRelay {
 public:
  struct TOptions {
    std::chrono::microseconds roundTrip{0};
    // When not 0: the first connection is dropped after this many bytes
    // came back from the target (a link that fails once).
    std::size_t cutFirstAfter = 0;
  };

  TTcpRelay(int targetPort, TOptions options);
  explicit TTcpRelay(int targetPort) : TTcpRelay(targetPort, TOptions{}) {}
  ~TTcpRelay();
  TTcpRelay(const TTcpRelay&) = delete;
  TTcpRelay& operator=(const TTcpRelay&) = delete;

  int Port() const { return port_; }
  // Connections accepted so far.
  std::size_t Connections() const { return connections_; }
  // Bytes relayed so far from the client to the target, and back.
  std::size_t BytesUp() const { return bytesUp_; }
  std::size_t BytesDown() const { return bytesDown_; }
  // Round trips so far: one per connection (its handshake), and one per
  // wave of data from the clients that an answer reached them after. A wave
  // is what they send from its first piece until an answer has reached them
  // and half a round trip has passed (what a client sends on an answer
  // travels together); what a client sends as it closes, waiting for
  // nothing, is no round trip. Meaningful with a round-trip time.
  std::size_t RoundTrips() const { return connections_ + waves_; }

 private:
  void Accept();
  void Relay(int client, bool cut);
  void Pump(int from, int to, std::size_t cutAfter, bool up);

  int targetPort_;
  TOptions options_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> bytesUp_{0};
  std::atomic<std::size_t> bytesDown_{0};
  std::atomic<std::size_t> waves_{0};
  std::chrono::steady_clock::time_point waveStart_{};  // under mutex_
  bool waveAnswered_ = true;                           // under mutex_
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace numloto::test
