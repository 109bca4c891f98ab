/*
 * Provides the measuring helpers the benchmarks share, built on POSIX calls and the Linux files
 * /proc/self/mounts and /proc/meminfo. These helpers pipe a child's standard output back, fork a
 * writer that exits leaving its data unwritten, flush or drop file data, and read mount and
 * dirty-memory figures. RunDiskRound ties them together in a fixed order: clear the output, sync,
 * time a first run, sync, time a run over that output, clear and sync again, leave data unwritten,
 * read the dirty figure and time the busy run. PrintDiskTable reduces the three TDiskSide vectors
 * to medians and ratios.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace numloto::bench {

void DropFromCache(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // Only entries directly in `dir` are visited, and one that cannot be opened is skipped
    // silently; offset 0 with length 0 covers the whole file.
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

std::string RunChild(const std::vector<std::string>& args, rusage* usage) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) std::exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the pipe's write end becomes standard output and the read end is closed, while
  // standard error stays shared with this process.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop below would never see end of file and
  // would block after the child exits.
  close(out[1]);
  std::string text;
  char buf[256];
  // Output is drained before waiting, so a child printing more than the pipe holds does not block
  // forever on a full pipe.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage ignored{};
  // wait4 wants somewhere to put the usage, hence the local sink when the caller passes null.
  wait4(pid, &status, 0, usage ? usage : &ignored);
  // A child killed by a signal counts as failed too; whatever it printed is shown before exiting
  // with 2.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0], text.c_str());
    std::exit(2);
  }
  return text;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // For example, 1 s and 250000000 ns give 1.25.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SyncFolder(const std::filesystem::path& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // syncfs flushes the whole file system holding `dir`, not just the folder; a folder that
    // cannot be opened is skipped.
    syncfs(fd);
    close(fd);
  }
}

std::size_t SyncFiles(const std::filesystem::path& dir) {
  std::size_t files = 0;
  std::error_code ec;
  // The error_code form makes a missing folder an empty walk, so 0 is returned; files that cannot
  // be opened are still counted.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
    ++files;
  }
  return files;
}

std::string FileSystemOf(const std::filesystem::path& path) {
  const std::string real = std::filesystem::canonical(path).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string line, best, found = "unknown";
  while (std::getline(mounts, line)) {
    std::istringstream in(line);
    std::string device, point, type;
    in >> device >> point >> type;
    // The appended "/" keeps "/home" from matching "/homes/x". The longest matching point wins,
    // and `>=` lets a later mount on the same point replace an earlier one: "/home/u/b" under "/"
    // and "/home" reports "/home".
    const bool inside = real == point || point == "/" || real.starts_with(point + "/");
    if (inside && point.size() >= best.size()) {
      best = point;
      found = device + " (" + type + ", mounted on " + point + ")";
    }
  }
  return found;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For example, {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void LeaveUnwritten(const std::filesystem::path& path, std::size_t bytes) {
  // A separate process does the writing so its data is left behind by a process that has ended
  // without syncing.
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string block(1 << 20, 'u');
    // Writes go out in 1 MiB blocks, so 2.5 MiB takes 1, 1 and then 0.5 MiB.
    for (std::size_t left = bytes; fd >= 0 && left > 0;) {
      const ssize_t n = write(fd, block.data(), std::min(left, block.size()));
      // _exit keeps the child from running the parent's exit handlers or flushing its stdio
      // buffers.
      if (n <= 0) _exit(1);
      left -= static_cast<std::size_t>(n);
    }
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cannot leave %zu bytes unwritten in %s\n", bytes, path.c_str());
    std::exit(2);
  }
}

double UnwrittenMegabytes() {
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Dirty:")) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

double RunDiskRound(TDiskSide& side, const std::filesystem::path& dir, const std::filesystem::path& out,
                    std::size_t unwritten, const std::function<TTimes()>& run) {
  std::filesystem::remove_all(out);
  SyncFolder(dir);
  // `out` was just removed, so this run writes into an absent folder.
  side.first.push_back(run());
  SyncFolder(dir);
  // This run finds the output the previous run left.
  side.again.push_back(run());
  std::filesystem::remove_all(out);
  SyncFolder(dir);
  // The file sits in `dir` so its unwritten data lands on the same file system as the runs.
  const std::filesystem::path other = dir / "another-program.bin";
  LeaveUnwritten(other, unwritten);
  // The figure is read before the busy run starts, so it shows what that run met.
  const double megabytes = UnwrittenMegabytes();
  side.busy.push_back(run());
  std::filesystem::remove(other);
  return megabytes;
}

namespace {

std::vector<double> Walls(const std::vector<TTimes>& runs) {
  std::vector<double> v;
  for (const auto& t : runs) v.push_back(t.wall);
  return v;
}

double MedianCpu(const std::vector<TTimes>& runs) {
  std::vector<double> v;
  for (const auto& t : runs) v.push_back(t.cpu);
  return Median(v);
}

}  // namespace

void PrintDiskTable(const TDiskSide& program, const TDiskSide& python, const TDiskSide& floor) {
  struct TKind {
    const char* name;
    std::vector<TTimes> TDiskSide::*runs;
  };
  // Member pointers let the same loop fetch each kind's vector from all three sides; the rows come
  // out as first, busy, again.
  const TKind kinds[] = {{"first", &TDiskSide::first}, {"first, busy", &TDiskSide::busy}, {"again", &TDiskSide::again}};
  std::printf(
      "| run | wall s min | wall s median | wall s max | CPU s median | Python / this (wall) | this / floor (wall) "
      "|\n|---|---:|---:|---:|---:|---:|---:|\n");
  for (const TKind& kind : kinds) {
    const double pyWall = Median(Walls(python.*kind.runs)), floorWall = Median(Walls(floor.*kind.runs));
    for (const TDiskSide* side : {&program, &python, &floor}) {
      const auto walls = Walls(side->*kind.runs);
      const double wall = Median(walls);
      // A "Python / this" value above 1 means this side was faster than Python; "this / floor" is
      // how far it sits above the floor.
      std::printf("| %s, %s | %.3f | %.3f | %.3f | %.3f | %.1f | %.2f |\n", side->label.c_str(), kind.name,
                  *std::min_element(walls.begin(), walls.end()), wall, *std::max_element(walls.begin(), walls.end()),
                  MedianCpu(side->*kind.runs), pyWall / wall, wall / floorWall);
    }
  }
  auto median = [](const std::vector<TTimes>& runs) { return Median(Walls(runs)); };
  const double first = median(program.first) / median(floor.first);
  // The busy run is compared with the program's own quiet first run, not with the floor.
  const double busy = median(program.busy) / median(program.first);
  const double again = median(python.again) / median(program.again);
  std::printf("\nfirst run: %.2f x the floor (target <= 1.3: %s)\n", first, first <= 1.3 ? "met" : "MISSED");
  std::printf("busy first run: %.2f x the quiet one (target <= 1.5: %s); the floor %.2f x, Python %.2f x\n", busy,
              busy <= 1.5 ? "met" : "MISSED", median(floor.busy) / median(floor.first),
              median(python.busy) / median(python.first));
  std::printf("again over unchanged pages: %.1f x Python (target >= 10: %s)\n", again, again >= 10 ? "met" : "MISSED");
}

TPrivateSettings::TPrivateSettings() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
  // literal pointer.
  char pattern[] = "/tmp/numloto-bench-settings-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::exit(2);
  folder_ = pattern;
  ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
}

TPrivateSettings::~TPrivateSettings() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace numloto::bench
