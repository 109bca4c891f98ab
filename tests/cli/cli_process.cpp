/*
 * Runs the command line program as a child with stdout on a pipe and stderr on a pipe or
 * pseudo-terminal, gathers both streams into one result, and reaps the child. The constructor
 * keeps only the read ends; ReadSome polls them, appends what arrives and closes each at its end;
 * WaitForErr and Wait loop over ReadSome under a 60 s deadline. Wait then polls for the exit and
 * sets pid_ to -1, so the destructor only kills a child that was never reaped.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "support/child_process.h"

namespace numloto::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

}  // namespace

TCliProcess::TCliProcess(const std::vector<std::string>& args, const TCliOptions& options) {
  TChildSpec spec;
  spec.Argv = {options.executable.empty() ? std::string(NUMLOTO_CLI) : options.executable};
  spec.Argv.insert(spec.Argv.end(), args.begin(), args.end());
  spec.Env = options.env;
  spec.WorkingDir = options.workingDir;
  spec.OrdinaryUser = options.ordinaryUser;
  spec.NewSession = options.terminal;

  // The parent's write ends are closed after the start, so each read end reaches end of file once
  // the child and its descendants close theirs.
  int outPipe[2];
  int errPair[2];  // [0] read here, [1] the command's stderr
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.terminal) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    // The master side, errPair[0], is read here; the slave side becomes the child's stderr, so the
    // child sees a terminal of 80 by 24.
    if (::openpty(&errPair[0], &errPair[1], nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    termios mode{};
    ::tcgetattr(errPair[1], &mode);
    ::cfmakeraw(&mode);  // bytes as written: no "\n" turned into "\r\n"
    ::tcsetattr(errPair[1], TCSANOW, &mode);
    ::fcntl(errPair[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(errPair[1], F_SETFD, FD_CLOEXEC);
  } else {
    if (::pipe2(errPair, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // One 4096-byte page of buffer, so a child writing more than that blocks until this side
    // reads.
    if (options.smallPipe) ::fcntl(errPair[1], F_SETPIPE_SZ, 4096);
  }
  spec.Stdout = outPipe[1];
  spec.Stderr = errPair[1];
  pid_ = StartChild(spec);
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
    // A stream already closed has fd -1 and is skipped; poll ignores negative descriptors as well.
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
    // One last search, since the final ReadSome may have appended the text before reporting both
    // streams closed.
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
      // The killed child is reaped here, so the destructor must not signal it again.
      pid_ = -1;
      result_.status = -1;
      return result_;
    }
    ::usleep(10000);
  }
  pid_ = -1;
  result_.status = ShellStatus(status);
  return result_;
}

TCliResult RunCli(const std::vector<std::string>& args, const TCliOptions& options) {
  return TCliProcess(args, options).Wait();
}

}  // namespace numloto::test
