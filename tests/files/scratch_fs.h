#pragma once
// File systems of a test's own making, for what only a real file system
// shows: a full disk, a read-only mount, a power cut. Mounting takes root;
// each call answers why it could not, so that a test skips with that reason
// instead of passing on a machine that cannot run it.
#include <string>
#include <vector>

namespace numloto::test {

// Gives this process mounts of its own, gone when it ends. Only a process
// with one thread can: call it in a child made by fork. "" or the reason.
std::string PrivateMounts();

// Mounts a tmpfs with `options` ("size=64k,nr_inodes=2") on the existing
// `folder`, read-only when asked. "" or the reason (nothing is then mounted).
std::string MountTmpfs(const std::string& folder, const std::string& options, bool readOnly = false);

// Runs args[0] (looked up in PATH, then /usr/sbin and /sbin) and waits for
// it. "" when it exits with 0, else what it printed and how it ended.
std::string RunCommand(const std::vector<std::string>& args);

}  // namespace numloto::test
