/*
 * Brings up real network helpers on loopback: child processes started by posix_spawnp,
 * certificates made with openssl, an nghttpd child, and a TCP relay. THttp2Server picks a free
 * port, starts nghttpd on it with output in a log, then reads requested paths and connections back
 * from that log. TTcpRelay accepts on its own port on an acceptor thread. Each connection gets a
 * Relay thread, which dials the target after one round trip and runs two Pump loops, one per
 * direction, that hold data half a round trip. Relay counters are atomics, and wave state,
 * sockets_ and threads_ are guarded by mutex_.
 */
#include "support/net_sites.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace numloto::test {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

// Blocking connect to loopback at `port`; returns the socket, or -1 after closing it.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = Loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The child's stdout opens `logPath` for appending (created 0644 if missing), and its stderr
// becomes a copy of it, so both go into one file. posix_spawnp looks up args[0] on PATH.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

}  // namespace

// Binding to port 0 makes the kernel pick a free port. The socket is closed before returning, so
// the port was free only at that moment; 0 comes back if bind or getsockname fails.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

void RunProgram(const std::vector<std::string>& args, const std::string& logPath) {
  const pid_t pid = Spawn(args, logPath);
  int status = 0;
  // Retries waitpid when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal counts as a failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed, see " + logPath);
}

TTestCertificates::TTestCertificates(const std::string& folder)
    : CaFile(folder + "ca.pem"),
      CertFile(folder + "server.pem"),
      KeyFile(folder + "server.key"),
      SelfSignedCertFile(folder + "self.pem"),
      SelfSignedKeyFile(folder + "self.key") {
  // All openssl output appends to one log in `folder`.
  const std::string log = folder + "openssl.log";
  const std::string names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
  // Each request makes a fresh P-256 EC key, stored unencrypted (-nodes).
  const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
  auto request = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"openssl", "req"});
    args.insert(args.end(), key.begin(), key.end());
    RunProgram(args, log);
  };
  // Order matters: the CA must exist before x509 signs server.csr with it, and server.ext supplies
  // the subjectAltName that the signing step puts into the server certificate.
  request({"-x509", "-days", "2", "-subj", "/CN=numloto test CA", "-keyout", folder + "ca.key", "-out", CaFile});
  request({"-subj", "/CN=127.0.0.1", "-keyout", KeyFile, "-out", folder + "server.csr"});
  std::ofstream(folder + "server.ext") << names << "\n";
  RunProgram({"openssl", "x509", "-req", "-days", "2", "-in", folder + "server.csr", "-CA", CaFile, "-CAkey",
              folder + "ca.key", "-CAcreateserial", "-extfile", folder + "server.ext", "-out", CertFile},
             log);
  // The self-signed certificate gets the same names through -addext, with no CA involved.
  request({"-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", names, "-keyout", SelfSignedKeyFile, "-out",
           SelfSignedCertFile});
}

THttp2Server::THttp2Server(const std::string& root, const std::string& certFile, const std::string& keyFile,
                           const std::string& logPath, bool verbose)
    : logPath_(logPath) {
  // The port is free when chosen, but another process may take it first:
  // a few tries, each waiting until the server answers or has died.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    const int port = FreeLoopbackPort();
    // nghttpd takes port, key and certificate as positional arguments; -v goes right after the
    // program name.
    std::vector<std::string> args = {"nghttpd", "-a", "127.0.0.1", "-d", root, std::to_string(port), keyFile, certFile};
    if (verbose) args.insert(args.begin() + 1, "-v");
    const pid_t pid = Spawn(args, logPath);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Tries to connect every 10 ms for up to 10 s; a child that has already exited ends the wait
    // early.
    while (Clock::now() < deadline) {
      if (const int fd = Connect(port); fd >= 0) {
        ::close(fd);
        pid_ = pid;
        port_ = port;
        break;
      }
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A failed try kills and reaps its child before the next one.
    if (pid_ < 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) throw std::runtime_error("nghttpd did not come up, see " + logPath);
}

// Stops nghttpd with SIGTERM and reaps it.
THttp2Server::~THttp2Server() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string THttp2Server::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Lines such as "[id=3] [  0.528] recv (stream_id=1) :path: /p1.html": the
// id names the connection (the readiness probe's made no request).
std::vector<std::string> THttp2Server::RequestedPaths() const {
  // Keeps the text after ") :path: " on lines starting with "[id=".
  std::vector<std::string> paths;
  std::ifstream log(logPath_);
  constexpr std::string_view kPath = ") :path: ";
  for (std::string line; std::getline(log, line);)
    if (const auto at = line.find(kPath); line.starts_with("[id=") && at != std::string::npos)
      paths.push_back(line.substr(at + kPath.size()));
  return paths;
}

std::size_t THttp2Server::Connections() const {
  // Counts distinct "[id=N" prefixes, up to the first ']', among lines that carry a :path.
  std::set<std::string> ids;
  std::ifstream log(logPath_);
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("[id=") && line.find(") :path: ") != std::string::npos)
      ids.insert(line.substr(0, line.find(']')));
  return ids.size();
}

// Binds a port the kernel picks on loopback and starts the acceptor; on failure it closes the
// socket and throws.
TTcpRelay::TTcpRelay(int targetPort, TOptions options) : targetPort_(targetPort), options_(options) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("relay: no port on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

// Stops and joins the acceptor so no new connection threads start. It then shuts down every
// socket, so polls, reads and sends in Pump return, joins the relays, and finally closes the
// descriptors.
TTcpRelay::~TTcpRelay() {
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  for (const int fd : sockets_) ::close(fd);
}

void TTcpRelay::Accept() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // connections_ counts every accept; only the first connection can be cut, and only when
    // cutFirstAfter is set.
    const bool cut = ++connections_ == 1 && options_.cutFirstAfter != 0;
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    threads_.emplace_back([this, client, cut] { Relay(client, cut); });
  }
}

void TTcpRelay::Relay(int client, bool cut) {
  // Waiting a full round trip before dialing stands for the connection handshake. A failed dial,
  // or a stop in the meantime, shuts the client down so it sees the end.
  std::this_thread::sleep_for(options_.roundTrip);
  const int server = Connect(targetPort_);
  if (server < 0 || stopping_) {
    if (server >= 0) ::close(server);
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  for (const int fd : {client, server}) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  {
    std::lock_guard lock(mutex_);
    sockets_.push_back(server);
  }
  std::thread up([this, client, server] { Pump(client, server, 0, true); });
  // Upstream runs on a new thread and downstream on this one. The cut applies here because
  // cutFirstAfter counts bytes from the target.
  Pump(server, client, cut ? options_.cutFirstAfter : 0, false);
  up.join();
}

// Copies `from` to `to`, each piece held half a round trip. At the end of
// `from` the end goes on to `to`; after `cutAfter` bytes (when not 0) both
// are dropped. `up`: from the client.
void TTcpRelay::Pump(int from, int to, std::size_t cutAfter, bool up) {
  struct TPiece {
    Clock::time_point due;
    std::string bytes;
  };
  // Each piece read is queued to be sent at now + delay, and poll waits only until the head piece
  // is due, or without limit when the queue is empty. With a 10 ms round trip, a piece read at t=0
  // is sent at t=5 ms.
  const auto delay = options_.roundTrip / 2;
  std::deque<TPiece> queue;
  bool open = true;
  std::size_t sent = 0;
  char buffer[64 * 1024];
  while (open || !queue.empty()) {
    int wait = -1;
    if (!queue.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now());
      wait = static_cast<int>(std::max<long>(0, left.count()));
    }
    pollfd p{from, POLLIN, 0};
    const int ready = open ? ::poll(&p, 1, wait) : 0;
    // Once `from` has ended, queued pieces are still sent, sleeping until each one is due.
    if (!open && wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (ready > 0) {
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
        // What a client sent as it closed waits for nothing.
        if (up) {
          std::lock_guard lock(mutex_);
          waveAnswered_ = true;
        }
      } else {
        const auto now = Clock::now();
        queue.push_back({now + delay, std::string(buffer, static_cast<std::size_t>(n))});
        (up ? bytesUp_ : bytesDown_) += static_cast<std::size_t>(n);
        if (up) {
          std::lock_guard lock(mutex_);
          // A client sending in pieces, or slowly, is still in its wave
          // until an answer has reached it.
          if (waveAnswered_ && now - waveStart_ > delay) {
            // A new wave starts only after the last one was answered and more than half a round
            // trip has passed since it began; until then further pieces join the current wave.
            waveStart_ = now;
            waveAnswered_ = false;
          }
        }
      }
    }
    while (!queue.empty() && queue.front().due <= Clock::now()) {
      std::string_view bytes = queue.front().bytes;
      // Truncates the piece at the cut: with cutAfter 100 and 90 already sent, a 30-byte piece
      // sends only 10.
      if (cutAfter != 0 && sent + bytes.size() >= cutAfter) bytes = bytes.substr(0, cutAfter - sent);
      while (!bytes.empty()) {
        const ssize_t n = ::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A failed send shuts down the source and ends this direction.
        if (n <= 0) {
          ::shutdown(from, SHUT_RDWR);
          return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        sent += static_cast<std::size_t>(n);
      }
      // Each answer piece reaching the client marks the wave answered; only the first one after a
      // wave began adds to waves_.
      if (!up) {
        std::lock_guard lock(mutex_);
        if (!std::exchange(waveAnswered_, true)) ++waves_;
      }
      queue.pop_front();
      // Once the cut is reached, both sockets are shut down, which ends the other direction too.
      if (cutAfter != 0 && sent >= cutAfter) {
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
        return;
      }
    }
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace numloto::test
