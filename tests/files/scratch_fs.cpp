/*
 * Gives tests file systems of their own: PrivateMounts moves the calling process into a new mount
 * namespace and turns propagation off, MountTmpfs mounts a tmpfs on a folder, and RunCommand
 * starts a tool such as mkfs or mount and collects its output. Each answers "" on success or a
 * reason, so a caller can skip. Call PrivateMounts before MountTmpfs so the tmpfs stays out of the
 * parent's view.
 */
#include "scratch_fs.h"

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/errors.h"

namespace numloto::test {

std::string PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): " + SystemErrorText(errno);
  // Without this, mounts made here would show in the parent's namespace too.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return {};
  // EINVAL here means "/" is no mount point, so each mount is made private one by one below.
  if (errno != EINVAL) return "making / private: " + SystemErrorText(errno);
  // In a chroot whose root is no mount point: every mount it sees instead.
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // The first five mountinfo fields; only the mount point is used.
    fields >> id >> parent >> device >> root >> point;
    // The kernel writes a blank, tab, line break or backslash as \ooo.
    std::string path;
    for (std::size_t k = 0; k < point.size(); ++k) {
      // An escape such as "\040" is read as octal 040 = 32, a blank, so "/mnt/a\040b" becomes
      // "/mnt/a b".
      if (point[k] == '\\' && k + 3 < point.size()) {
        path += static_cast<char>(std::stoi(point.substr(k + 1, 3), nullptr, 8));
        k += 3;
      } else {
        path += point[k];
      }
    }
    if (::mount(nullptr, path.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "making " + path + " private: " + SystemErrorText(errno);
  }
  return {};
}

std::string MountTmpfs(const std::string& folder, const std::string& options, bool readOnly) {
  if (::mount("numloto-test", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0)
    return "mounting a tmpfs on " + folder + ": " + SystemErrorText(errno);
  return {};
}

namespace {

std::string Find(const std::string& name) {
  const char* searched = std::getenv("PATH");
  std::string dirs = searched != nullptr ? searched : "";
  dirs += ":/usr/sbin:/sbin";
  for (std::size_t at = 0; at <= dirs.size();) {
    // With no further colon, find gives npos and min clamps it to the end, so the last entry is
    // read too; an empty entry (end == at) is skipped below.
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    std::string path = dirs.substr(at, end - at) + "/" + name;
    if (end > at && ::access(path.c_str(), X_OK) == 0) return path;
    at = end + 1;
  }
  return {};
}

}  // namespace

std::string RunCommand(const std::vector<std::string>& args) {
  const std::string program = Find(args.at(0));
  if (program.empty()) return args[0] + " not found";
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The child gets the found full path as its argv[0] instead of the bare name.
  argv[0] = const_cast<char*>(program.c_str());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return "pipe: " + SystemErrorText(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[512];
  // Draining the pipe before waitpid keeps a child with a lot of output from blocking on a full
  // pipe.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  // On a failed spawn rc is the error number and there is no child to wait for.
  if (rc != 0) return program + ": " + SystemErrorText(rc);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // The status is the raw wait status, not the exit code.
  return program + " ended with status " + std::to_string(status) + ": " + text;
}

}  // namespace numloto::test
