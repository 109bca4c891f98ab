// Execute on the statistics tab over a result folder of 100,000 draws in
// 1,000 result files: the real window under Qt's offscreen platform reads
// the files, fills the four tables and charts, and paints the sub-tab
// showing. Timed by the wall clock, with the files' pages dropped from the
// page cache before each cold run (only these files: the rest of the
// machine keeps its cache) and kept for the warm runs.
//
//   bench_stats [--draws N] [--files F] [--runs R] [--dir FOLDER] [--keep]
//
// FOLDER (default: stats-data/ beside this program, so on the build's disk)
// gets a folder result/ that is replaced, and removed at the end unless
// --keep.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analyze/draw_history.h"
#include "bench_support.h"
#include "files/paths.h"
#include "result_files.h"
#include "run/folders.h"
#include "shell/main_window.h"
#include "shell/stats_view.h"

namespace {

using namespace numloto;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// Drops the files' pages from the page cache (they are clean: saves sync).
void DropFromCache(const std::string& result) {
  for (const auto& e : fs::directory_iterator(result)) {
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct TSeries {
  std::vector<double> shown, cpu, read;
  double Median(std::vector<double> v) const {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double Max(const std::vector<double>& v) const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  bench::TResultFilesOptions options;
  options.Dir = ExtractFilePath(fs::canonical("/proc/self/exe").string()) + "stats-data/";
  bool keep = false;
  for (int k = 1; k < argc; ++k) {
    if (bench::TakeResultFilesOption(argc, argv, k, options)) continue;
    if (std::string(argv[k]) == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench_stats [--draws N] [--files F] [--runs R] [--dir FOLDER] [--keep]\n");
      return 2;
    }
  }
  const int draws = options.Draws, files = options.Files, runs = options.Runs;
  const std::string& dir = options.Dir;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  InitFolders(dir);
  bench::WriteResultFiles(ResultDir, draws, files);
  std::uintmax_t bytes = 0;
  int count = 0;
  for (const auto& e : fs::directory_iterator(ResultDir)) bytes += e.file_size(), ++count;
  std::printf("%d draws in %d result files (%.1f MB) in %s\n", draws, count, static_cast<double>(bytes) / 1e6,
              ResultDir.c_str());

  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  form.PageMain->setCurrentIndex(3);
  form.TabSheet6->PageStats->setCurrentIndex(dkLoto6);
  app.processEvents();

  // Execute as the button does, then paint the window as it now stands.
  double cpu = 0;
  auto executeAndShow = [&] {
    const double cpuStart = CpuMs();
    const auto start = TClock::now();
    form.BitBtn1Click();
    form.repaint();
    const double ms = Ms(TClock::now() - start);
    cpu = CpuMs() - cpuStart;
    return ms;
  };
  auto readOnly = [&] {
    const auto start = TClock::now();
    const TDrawHistory h = ReadDrawHistory(ResultDir);
    const double ms = Ms(TClock::now() - start);
    if (static_cast<int>(h[dkLoto6].Draws.size()) != draws / 4) std::fprintf(stderr, "wrong draw count\n");
    return ms;
  };

  DropFromCache(ResultDir);
  const double first = executeAndShow();
  const double firstCpu = cpu;
  const TDrawHistory& shown = form.TabSheet6->History();
  int held = 0;
  for (TDrawKind kind : AllDrawKinds) held += static_cast<int>(shown[kind].Draws.size());
  std::printf("draws shown: %d (NUM3 %zu, NUM4 %zu, MINI LOTO %zu, LOTO6 %zu), rows skipped %d\n", held,
              shown[dkNumbers3].Draws.size(), shown[dkNumbers4].Draws.size(), shown[dkMiniLoto].Draws.size(),
              shown[dkLoto6].Draws.size(),
              shown[dkNumbers3].SkippedRows + shown[dkNumbers4].SkippedRows + shown[dkMiniLoto].SkippedRows +
                  shown[dkLoto6].SkippedRows);

  TSeries cold, warm;
  for (int r = 0; r < runs; ++r) {
    DropFromCache(ResultDir);
    cold.read.push_back(readOnly());
    DropFromCache(ResultDir);
    cold.shown.push_back(executeAndShow());
    cold.cpu.push_back(cpu);
    warm.read.push_back(readOnly());
    warm.shown.push_back(executeAndShow());
    warm.cpu.push_back(cpu);
  }

  std::printf(
      "\n| Execute on 統計 | runs | read + shown, median (ms) | max (ms) | CPU, median (ms) "
      "| history read alone, median (ms) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  std::printf("| first in the process, files not cached | 1 | %.0f | %.0f | %.0f | - |\n", first, first, firstCpu);
  std::printf("| files not cached | %d | %.0f | %.0f | %.0f | %.0f |\n", runs, cold.Median(cold.shown),
              cold.Max(cold.shown), cold.Median(cold.cpu), cold.Median(cold.read));
  std::printf("| files cached | %d | %.0f | %.0f | %.0f | %.0f |\n", runs, warm.Median(warm.shown),
              warm.Max(warm.shown), warm.Median(warm.cpu), warm.Median(warm.read));
  const double worst = std::max({first, cold.Max(cold.shown), warm.Max(warm.shown)});
  std::printf("\nslowest Execute: %.0f ms (target under 500 ms): %s\n", worst, worst < 500 ? "met" : "NOT met");

  if (!keep) {
    std::error_code ec;
    fs::remove_all(ResultDir, ec);
    fs::remove(dir, ec);  // only when nothing else is in it
  }
  return 0;
}
