// How long a run's files take to become durable, by each way a batch of
// saves could wait for the disk: N files written into ".partial" and renamed
// over their targets, in a fresh folder on the disk, each run in turn.
//
//   bench_saves [--dir FOLDER] [--files N] [--size BYTES] [--runs R]
//
// Ways: none (no wait, as a plain script's os.replace), each (fsync of every
// file before its rename, as saves did before batches), threads (fsyncs of
// every file on 16 threads side by side, then the renames), writeout
// (sync_file_range of every file and one fsync, as git's batch mode; it
// leaves the other files' inodes unwritten on a file system without a
// journal), syncfs (one syncfs, then the renames: the program's way).
// Every way but none syncs the target folder after its renames. Each way
// runs into a new folder (first) and over the files of an earlier run on the
// disk (again); "again, let go" holds each replaced file open and closes
// them on 8 threads at the end, as the program's commit does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void Check(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::exit(2);
  }
}

// Runs work(i) for i in 0..n-1 on `threads` threads.
void SideBySide(int n, int threads, const std::function<void(int)>& work) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < n;) work(i);
    });
  for (auto& thread : pool) thread.join();
}

void SyncFolder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  Check(fd >= 0 && syncfs(fd) == 0, "syncfs");
  close(fd);
}

// One run of `way` into `dir` (which holds the targets, or not); seconds.
double Run(const std::string& way, const std::string& dir, int files, const std::string& data, bool letGo) {
  const std::string partial = dir + ".partial/";
  fs::create_directories(partial);
  SyncFolder(dir);
  const double start = Now();
  std::vector<int> fds(static_cast<std::size_t>(files), -1);
  for (int i = 0; i < files; ++i) {
    const std::string name = partial + "f" + std::to_string(i);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    Check(fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()), "write");
    if (way == "each") Check(fsync(fd) == 0, "fsync");
    if (way == "writeout") Check(sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0, "sync_file_range");
    if (way == "threads" || way == "writeout")
      fds[static_cast<std::size_t>(i)] = fd;
    else
      close(fd);
  }
  if (way == "threads")
    SideBySide(files, 16, [&](int i) { Check(fsync(fds[static_cast<std::size_t>(i)]) == 0, "fsync"); });
  if (way == "writeout") {
    for (int fd : fds)
      Check(sync_file_range(fd, 0, 0,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0,
            "sync_file_range");
    Check(fsync(fds[0]) == 0, "fsync");
  }
  for (int& fd : fds)
    if (fd >= 0) close(std::exchange(fd, -1));
  if (way == "syncfs") SyncFolder(partial);
  std::vector<int> replaced;
  for (int i = 0; i < files; ++i) {
    const std::string target = dir + "f" + std::to_string(i);
    if (letGo) replaced.push_back(open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    Check(rename((partial + "f" + std::to_string(i)).c_str(), target.c_str()) == 0, "rename");
  }
  if (way != "none") {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    Check(fd >= 0 && fsync(fd) == 0, "fsync folder");
    close(fd);
  }
  SideBySide(static_cast<int>(replaced.size()), 8, [&](int i) {
    if (replaced[static_cast<std::size_t>(i)] >= 0) close(replaced[static_cast<std::size_t>(i)]);
  });
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string dir = (fs::path(self).parent_path() / "numloto-bench-saves/").string();
  int files = 600, runs = 5;
  std::size_t size = 8192;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--dir")
      dir = std::string(argv[i + 1]) + "/numloto-bench-saves/";
    else if (a == "--files")
      files = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--size")
      size = std::strtoul(argv[i + 1], nullptr, 10);
    else if (a == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string data(size, 'x');
  const std::vector<std::string> ways = {"none", "each", "threads", "writeout", "syncfs"};
  struct TRow {
    std::string label;
    std::vector<double> seconds;
  };
  std::vector<TRow> rows;
  for (const auto& way : ways)
    for (const char* kind : {"first", "again", "again, let go"}) rows.push_back({way + ", " + kind, {}});
  for (int r = 0; r < runs; ++r) {
    for (std::size_t w = 0; w < ways.size(); ++w) {
      fs::remove_all(dir);
      rows[w * 3].seconds.push_back(Run(ways[w], dir, files, data, false));
      rows[w * 3 + 1].seconds.push_back(Run(ways[w], dir, files, data, false));
      rows[w * 3 + 2].seconds.push_back(Run(ways[w], dir, files, data, true));
    }
  }
  fs::remove_all(dir);
  std::printf("%d files of %zu bytes, %d runs of each\n\n", files, size, runs);
  std::printf("| way | ms min | ms median | ms max |\n|---|---:|---:|---:|\n");
  for (auto& row : rows) {
    std::sort(row.seconds.begin(), row.seconds.end());
    std::printf("| %s | %.0f | %.0f | %.0f |\n", row.label.c_str(), row.seconds.front() * 1e3,
                row.seconds[row.seconds.size() / 2] * 1e3, row.seconds.back() * 1e3);
  }
  return 0;
}
