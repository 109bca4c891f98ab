// How long a run's files take to become durable, by each way a batch of
// saves could wait for the disk: N files written into ".partial" and renamed
// over their targets, in a folder on the disk, each way in turn.
//
//   bench_saves [--dir FOLDER] [--files N] [--size BYTES] [--runs R] [--unwritten MB]
//
// Ways: none (no wait, as a plain script's os.replace), each (fsync of every
// file before its rename, as saves did before batches), syncfs (one syncfs,
// then the renames: the program's way before), writeout (sync_file_range of
// every file and one fsync, as git's batch mode; it leaves the other files'
// inodes unwritten on a file system without a journal), datasync
// (fdatasync of every file on 16 threads side by side, then the renames:
// the program's way), early (the same, each file's writing started by
// sync_file_range as it is saved), background (fdatasync of each file on 16
// threads as soon as it is saved, waited for at the end). Every way but
// none syncs the target folder after its renames; datasync, early and
// background sync ".partial" as well, as the program does.
//
// Each way runs into a new folder (first), over the files of an earlier run
// on the disk (again; each replaced file held open and let go of on 8
// threads at the end, as the program's commit does), and into a new folder
// right after another process left MB megabytes (default 1024) unwritten on
// the same file system (first, busy).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"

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

void SyncPath(const std::string& path, bool whole) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  Check(fd >= 0 && (whole ? syncfs(fd) : fsync(fd)) == 0, whole ? "syncfs" : "fsync");
  close(fd);
}

// fdatasync of each file handed over, on 16 threads, while more come.
class TBackground {
 public:
  TBackground() {
    for (int t = 0; t < 16; ++t) threads_.emplace_back([this] { Work(); });
  }
  void Add(int fd) {
    {
      const std::lock_guard lock(mutex_);
      fds_.push_back(fd);
    }
    wake_.notify_one();
  }
  void Wait() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closing_ || !fds_.empty(); });
      if (fds_.empty()) return;
      const int fd = fds_.front();
      fds_.pop_front();
      lock.unlock();
      Check(fdatasync(fd) == 0, "fdatasync");
      close(fd);
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> fds_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// One run of `way` into `dir` (which holds the targets, or not); seconds.
double Run(const std::string& way, const std::string& dir, int files, const std::string& data) {
  const std::string partial = dir + ".partial/";
  fs::create_directories(partial);
  const double start = Now();
  std::vector<int> fds(static_cast<std::size_t>(files), -1);
  std::unique_ptr<TBackground> background;
  if (way == "background") background = std::make_unique<TBackground>();
  for (int i = 0; i < files; ++i) {
    const std::string name = partial + "f" + std::to_string(i);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    Check(fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()), "write");
    if (way == "each") Check(fsync(fd) == 0, "fsync");
    if (way == "writeout" || way == "early")
      Check(sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0, "sync_file_range");
    if (way == "background")
      background->Add(fd);
    else if (way == "writeout" || way == "datasync" || way == "early")
      fds[static_cast<std::size_t>(i)] = fd;
    else
      close(fd);
  }
  if (way == "datasync" || way == "early")
    SideBySide(files, 16, [&](int i) { Check(fdatasync(fds[static_cast<std::size_t>(i)]) == 0, "fdatasync"); });
  if (way == "writeout") {
    for (int fd : fds)
      Check(sync_file_range(fd, 0, 0,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0,
            "sync_file_range");
    Check(fsync(fds[0]) == 0, "fsync");
  }
  if (background) background->Wait();
  for (int& fd : fds)
    if (fd >= 0) close(std::exchange(fd, -1));
  if (way == "syncfs") SyncPath(partial, true);
  std::vector<int> replaced;
  for (int i = 0; i < files; ++i) {
    const std::string target = dir + "f" + std::to_string(i);
    replaced.push_back(open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    Check(rename((partial + "f" + std::to_string(i)).c_str(), target.c_str()) == 0, "rename");
  }
  if (way != "none") SyncPath(dir, false);
  if (way == "datasync" || way == "early" || way == "background") SyncPath(partial, false);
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
  std::size_t size = 8192, unwrittenMb = 1024;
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
    else if (a == "--unwritten")
      unwrittenMb = std::strtoul(argv[i + 1], nullptr, 10);
  }
  const std::string data(size, 'x');
  const std::vector<std::string> ways = {"none", "each", "syncfs", "writeout", "datasync", "early", "background"};
  const char* kinds[] = {"first", "again", "first, busy"};
  std::vector<std::vector<double>> seconds(ways.size() * 3);
  std::vector<double> unwritten;
  fs::create_directories(dir);
  const std::string fileSystem = numloto::bench::FileSystemOf(dir);
  for (int r = 0; r < runs; ++r) {
    for (std::size_t w = 0; w < ways.size(); ++w) {
      fs::remove_all(dir);
      fs::create_directories(dir);
      numloto::bench::SyncFolder(dir);
      seconds[w * 3].push_back(Run(ways[w], dir, files, data));
      numloto::bench::SyncFolder(dir);
      seconds[w * 3 + 1].push_back(Run(ways[w], dir, files, data));
      fs::remove_all(dir);
      fs::create_directories(dir);
      numloto::bench::SyncFolder(dir);
      const std::string other = dir + "../numloto-bench-saves-other.bin";
      numloto::bench::LeaveUnwritten(other, unwrittenMb << 20);
      unwritten.push_back(numloto::bench::UnwrittenMegabytes());
      seconds[w * 3 + 2].push_back(Run(ways[w], dir, files, data));
      fs::remove(other);
    }
  }
  fs::remove_all(dir);
  std::printf("%d files of %zu bytes on %s, %d runs of each; busy: %.0f MB unwritten (median) at the start\n\n", files,
              size, fileSystem.c_str(), runs, numloto::bench::Median(unwritten));
  std::printf("| way | ms min | ms median | ms max |\n|---|---:|---:|---:|\n");
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    auto& s = seconds[i];
    std::sort(s.begin(), s.end());
    std::printf("| %s, %s | %.0f | %.0f | %.0f |\n", ways[i / 3].c_str(), kinds[i % 3], s.front() * 1e3,
                numloto::bench::Median(s) * 1e3, s.back() * 1e3);
  }
  return 0;
}
