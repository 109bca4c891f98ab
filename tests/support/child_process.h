#pragma once
// Programs the tests run as child processes: one way to start them, one way
// to stop them.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace numloto::test {

struct TChildSpec {
  std::vector<std::string> Argv;  // Argv[0]: the program's path
  // "NAME=value" entries set on top of this process's environment.
  std::vector<std::string> Env;
  // What the child gets as stdin, stdout and stderr; -1 is /dev/null. The
  // caller keeps (and closes) its own descriptors.
  int Stdin = -1;
  int Stdout = -1;
  int Stderr = -1;
  std::string WorkingDir;   // empty: this process's
  bool NewSession = false;  // a session of its own (a terminal on stderr becomes its terminal)
  // Run as root without the capabilities that override file modes, so that
  // what an ordinary user cannot read or write fails for it too.
  bool OrdinaryUser = false;
};

// Starts the program; it is killed when this process dies, so a crashed
// test leaves none behind. Throws std::runtime_error when it cannot be
// started (a program that cannot be executed exits with status 127).
pid_t StartChild(const TChildSpec& spec);

// Ends the child: SIGTERM, then SIGKILL once `patience` has passed; reaps it.
void StopChild(pid_t pid, std::chrono::milliseconds patience = std::chrono::seconds(5));

// The exit status as a shell gives it: the exit code, or 128 + the signal
// that ended it.
int ShellStatus(int waitStatus);

}  // namespace numloto::test
