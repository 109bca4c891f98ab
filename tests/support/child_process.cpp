/*
 * Starts and stops the programs the tests run as child processes. StartChild builds the argument
 * and environment pointer arrays before forking; the child then arms a death signal, optionally
 * opens a session, wires its three standard streams, changes folder and drops capabilities before
 * execve, while the parent just returns the pid. StopChild asks with SIGTERM, polls, then kills
 * and reaps. ShellStatus turns a wait status into a shell's number.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace numloto::test {
namespace {

// This process's environment with `overrides` on top, built before the
// fork: between fork and exec only async-signal-safe calls are allowed.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  // Keyed by the text before the first '=', so an override such as "LANG=C" replaces the inherited
  // LANG entry; the map also sorts entries by name.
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

// The pointers point into the strings' own buffers, so the strings must outlive them unchanged;
// the trailing nullptr ends the array as execve expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t StartChild(const TChildSpec& spec) {
  if (spec.Argv.empty()) throw std::runtime_error("no program to start");
  std::vector<std::string> argv = spec.Argv;
  std::vector<std::string> env = Environment(spec.Env);
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  // Taken before the fork so the child can tell whether its parent died before PR_SET_PDEATHSIG
  // was armed.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;

  // Only async-signal-safe calls from here to the exec.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Had the parent already exited, no death signal would ever arrive.
  if (::getppid() != parent) ::_exit(126);
  if (spec.NewSession) ::setsid();
  // Any stream given as -1 is pointed at this descriptor.
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(spec.Stdin >= 0 ? spec.Stdin : null, STDIN_FILENO);
  ::dup2(spec.Stdout >= 0 ? spec.Stdout : null, STDOUT_FILENO);
  ::dup2(spec.Stderr >= 0 ? spec.Stderr : null, STDERR_FILENO);
  if (!spec.WorkingDir.empty() && ::chdir(spec.WorkingDir.c_str()) != 0) ::_exit(126);
  // Dropped from the bounding set, they are not given back by the exec.
  if (spec.OrdinaryUser && ::geteuid() == 0 &&
      (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
       ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
    ::_exit(126);
  ::execve(argp[0], argp.data(), envp.data());
  ::_exit(127);
}

void StopChild(pid_t pid, std::chrono::milliseconds patience) {
  // kill with 0 or a negative pid would signal a whole process group.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

int ShellStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // For example, SIGKILL (9) gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

}  // namespace numloto::test
