#include "cli_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace numloto::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

// This process's environment with `overrides` on top, built before the
// fork: between fork and exec only async-signal-safe calls are allowed.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    env[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& entry : overrides) env[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> list;
  for (const auto& [name, entry] : env) list.push_back(entry);
  return list;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TCliProcess::TCliProcess(const std::vector<std::string>& args, const TCliOptions& options) {
  std::vector<std::string> argv = {options.executable.empty() ? std::string(NUMLOTO_CLI) : options.executable};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);

  int outPipe[2];
  int errPair[2];  // [0] read here, [1] the command's stderr
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.terminal) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    if (::openpty(&errPair[0], &errPair[1], nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    termios mode{};
    ::tcgetattr(errPair[1], &mode);
    ::cfmakeraw(&mode);  // bytes as written: no "\n" turned into "\r\n"
    ::tcsetattr(errPair[1], TCSANOW, &mode);
    ::fcntl(errPair[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(errPair[1], F_SETFD, FD_CLOEXEC);
  } else {
    if (::pipe2(errPair, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (options.smallPipe) ::fcntl(errPair[1], F_SETPIPE_SZ, 4096);
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
    if (::getppid() != parent) ::_exit(126);
    if (options.terminal) ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPair[1], STDERR_FILENO);
    if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) ::_exit(126);
    // Dropped from the bounding set, they are not given back by the exec.
    if (options.ordinaryUser && ::geteuid() == 0 &&
        (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
      ::_exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPair[1]);
  out_ = outPipe[0];
  err_ = errPair[0];
}

TCliProcess::~TCliProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

bool TCliProcess::ReadSome(int millis) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (out_ < 0 && err_ < 0) return false;
  if (::poll(fds, 2, millis) < 0 && errno != EINTR) return false;
  for (int k = 0; k < 2; ++k) {
    if (fds[k].fd < 0 || fds[k].revents == 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
    if (n > 0) {
      (k == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // The end, or EIO once a terminal's last writer has gone.
      ::close(fds[k].fd);
      (k == 0 ? out_ : err_) = -1;
    }
  }
  return out_ >= 0 || err_ >= 0;
}

bool TCliProcess::WaitForErr(std::string_view text) {
  const auto deadline = Clock::now() + kPatience;
  while (result_.err.find(text) == std::string::npos) {
    if (Clock::now() > deadline || !ReadSome(100)) return result_.err.find(text) != std::string::npos;
  }
  return true;
}

void TCliProcess::Signal(int signal) { ::kill(pid_, signal); }

TCliResult TCliProcess::Wait() {
  const auto deadline = Clock::now() + kPatience;
  while (ReadSome(100) && Clock::now() < deadline) {
  }
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      result_.status = -1;
      return result_;
    }
    ::usleep(10000);
  }
  pid_ = -1;
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return result_;
}

TCliResult RunCli(const std::vector<std::string>& args, const TCliOptions& options) {
  return TCliProcess(args, options).Wait();
}

}  // namespace numloto::test
