#pragma once
// What several benchmarks share: running a measured child process, CPU
// time, the file system under a folder, a median and a seeded sequence.
#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace numloto::bench {

// Runs args (args[0] looked up in PATH) and returns what it printed on its
// standard output; `usage`, when given, gets the child's resource use. A
// child that cannot be started or does not exit with 0 ends the benchmark
// with a message.
std::string RunChild(const std::vector<std::string>& args, rusage* usage = nullptr);

// CPU time of this process so far, in seconds.
double CpuSeconds();

// Flushes the file system holding `dir`, so that a run starts with every
// earlier file on the disk, as a run of the program meets them.
void SyncFolder(const std::filesystem::path& dir);

// Flushes every file under `dir` (as `sync FILE...` does) and returns how
// many there are; a missing folder holds none.
std::size_t SyncFiles(const std::filesystem::path& dir);

// "device (type, mounted on point)" of the file system holding `path`.
std::string FileSystemOf(const std::filesystem::path& path);

// The middle value, or the mean of the two middle ones; v not empty.
double Median(std::vector<double> v);

// A fixed pseudo-random sequence, the same on every run.
class TRandom {
 public:
  explicit TRandom(unsigned long long seed = 42) : state_(seed) {}
  // 0 <= value < n.
  int Next(int n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<unsigned>(n));
  }

 private:
  unsigned long long state_;
};

}  // namespace numloto::bench
