#pragma once
// What several benchmarks share: running a measured child process, CPU
// time, the file system under a folder, another program's unwritten data,
// the rounds and table of the runs on the disk, a median and a seeded
// sequence.
#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace numloto::bench {

// Drops the pages of the files directly in `dir` from the page cache, so
// that the next read comes from the disk (they must be clean: saves sync).
void DropFromCache(const std::filesystem::path& dir);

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

// Another process writes `bytes` into the new file `path` and ends without
// syncing it, as a download or a build leaves its data: that much waits
// unwritten on the file system (the kernel holds up to a tenth of the free
// memory so before it starts writing on its own). Removing the file drops
// the data unwritten.
void LeaveUnwritten(const std::filesystem::path& path, std::size_t bytes);

// Megabytes the system holds unwritten ("Dirty" in /proc/meminfo).
double UnwrittenMegabytes();

// Wall and CPU seconds of one measured run, as the run's process timed it.
struct TTimes {
  double wall = 0;
  double cpu = 0;
};

// One side of a benchmark on the disk and its runs: into an absent output
// folder (first), the same right after another process left data unwritten
// on the file system (first, busy), and again over its own output (again).
struct TDiskSide {
  std::string label;
  std::vector<TTimes> first = {}, busy = {}, again = {};
};

// One round of `side`, each run starting with every earlier file of `dir`
// on the disk: first into an absent `out`, again over it, then first once
// more into an absent `out` right after `unwritten` bytes were left
// unwritten in `dir`. `run` runs the side once and answers its times.
// Answers the megabytes unwritten when the busy run started.
double RunDiskRound(TDiskSide& side, const std::filesystem::path& dir, const std::filesystem::path& out,
                    std::size_t unwritten, const std::function<TTimes()>& run);

// Prints the runs of the program, Python and the floor (in that order) as a
// markdown table, then the program against its targets: a first run within
// 1.3 x the floor, a busy one within 1.5 x a quiet one, a run again over
// unchanged pages at least 10 x faster than Python; medians of wall time.
void PrintDiskTable(const TDiskSide& program, const TDiskSide& python, const TDiskSide& floor);

// Points XDG_CONFIG_HOME at a folder of its own for as long as it lives, so
// a window made by a benchmark neither reads the user's settings (a
// remembered size would change what it paints) nor writes them. Make it
// before the QApplication.
class TPrivateSettings {
 public:
  TPrivateSettings();
  ~TPrivateSettings();
  TPrivateSettings(const TPrivateSettings&) = delete;
  TPrivateSettings& operator=(const TPrivateSettings&) = delete;

 private:
  std::string folder_;
};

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
