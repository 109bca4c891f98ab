#pragma once
// numloto-cli run as a child process, as a shell or a timer runs it: its
// stdout and stderr read through pipes (or stderr through a terminal), its
// exit status reaped.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace numloto::test {

struct TCliResult {
  int status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct TCliOptions {
  // "NAME=value" entries set on top of this process's environment.
  std::vector<std::string> env;
  // The program run; empty for the one built (NUMLOTO_CLI).
  std::string executable;
  // stderr is a terminal (a pseudo-terminal of 80 columns, no line
  // translation) instead of a pipe.
  bool terminal = false;
  // The stderr pipe holds a single page, so the command blocks in a write
  // soon after the test stops reading.
  bool smallPipe = false;
  // The command's current folder; empty for this process's.
  std::string workingDir;
  // The command meets file modes as an ordinary user does, even when the
  // test runs as root: it runs without the capabilities that override them
  // (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH).
  bool ordinaryUser = false;
};

class TCliProcess {
 public:
  // Starts the command with `args`. Throws std::runtime_error
  // when it cannot be started.
  explicit TCliProcess(const std::vector<std::string>& args, const TCliOptions& options = {});
  // Kills the command if it still runs, and reaps it.
  ~TCliProcess();
  TCliProcess(const TCliProcess&) = delete;
  TCliProcess& operator=(const TCliProcess&) = delete;

  // Reads until stderr holds `text` (true), or the command closed its
  // output or 60 s passed (false).
  bool WaitForErr(std::string_view text);
  void Signal(int signal);
  // Reads the rest of the output and reaps the command (at most 60 s, then
  // it is killed and the status is -1).
  TCliResult Wait();
  const std::string& Err() const { return result_.err; }

 private:
  // One poll of the open descriptors for up to `millis`; false once both
  // are closed.
  bool ReadSome(int millis);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  TCliResult result_;
};

// Runs the command to its end.
TCliResult RunCli(const std::vector<std::string>& args, const TCliOptions& options = {});

}  // namespace numloto::test
