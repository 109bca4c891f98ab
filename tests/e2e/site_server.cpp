/*
 * Starts a Python http.server child on a loopback port and returns from the constructor only once
 * it answers HTTP. Each attempt picks a port with FreePort, starts the child with its output
 * appended to the log, then polls. If the child exits early, the loop retries with a new port; a
 * reply seen by Answers means the server is ready. There are up to five attempts, each with a
 * 20-second deadline, and then it throws. Stop, used both between attempts and by the destructor,
 * resets pid_ to -1.
 */
#include "site_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "files/fd.h"
#include "support/child_process.h"

namespace numloto::test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A port the kernel just handed out; the server binds it a moment later,
// and a start that loses that race is retried with another.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  // Binding port 0 lets the kernel choose a port, getsockname reads which one it chose, and
  // closing the socket frees it for the server.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("no free loopback port");
  return ntohs(addr.sin_port);
}

// True when something on the port answers a GET with an HTTP status line.
bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // SO_RCVTIMEO bounds recv to 2 seconds, so a server that accepts but never replies fails this
  // poll instead of hanging it.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr = Loopback(port);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const char request[] = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request - 1)) {
      char reply[5] = {};
      // MSG_WAITALL waits for all five bytes, so a status line split across packets still counts.
      ok = ::recv(fd, reply, sizeof reply, MSG_WAITALL) == 5 && std::memcmp(reply, "HTTP/", 5) == 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

TSiteServer::TSiteServer(const std::string& python, const std::string& root, const std::string& logPath) {
  using namespace std::chrono_literals;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    const std::string portText = std::to_string(port_);
    const std::vector<std::string> args = {python,      "-m",          "http.server", "--bind",
                                           "127.0.0.1", "--directory", root,          portText};
    const TFd log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    TChildSpec spec;
    spec.Argv = args;
    spec.Stdout = log.get();
    spec.Stderr = log.get();
    pid_ = StartChild(spec);

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // With WNOHANG, waitpid returns pid_ only if the child has already exited.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // exited at once: most likely the port was taken
        break;
      }
      if (Answers(port_)) return;
      std::this_thread::sleep_for(50ms);
    }
    // Reached after an early exit or a timeout; the next attempt uses a fresh port.
    Stop();
  }
  throw std::runtime_error("the web server did not come up; see " + logPath);
}

TSiteServer::~TSiteServer() { Stop(); }

void TSiteServer::Stop() {
  StopChild(pid_);
  pid_ = -1;
}

std::string TSiteServer::Url(const std::string& relative) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + relative;
}

}  // namespace numloto::test
