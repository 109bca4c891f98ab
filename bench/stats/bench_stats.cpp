// Execute on the statistics tab over a result folder of 100,000 draws in
// 1,000 result files, side by side with a plain Python count of the same
// draws (count_draws.py): the real window under Qt's offscreen platform
// reads the files, fills the four tables and charts, and paints the
// sub-tab showing. Timed by the wall clock, run after run in turn with
// Python, with the files' pages dropped from the page cache before each
// cold run (only these files: the rest of the machine keeps its cache) and
// kept for the warm runs. Python times its own work (interpreter start
// left out) and prints its counts, which must be the window's.
//
//   bench_stats [--draws N] [--files F] [--runs R] [--dir FOLDER] [--python SCRIPT] [--keep]
//
// FOLDER (default: stats-data/ beside this program, so on the build's disk)
// gets a folder result/ that is replaced, and removed at the end unless
// --keep.
#include <unistd.h>

#include <QApplication>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/paths.h"
#include "history/draw_history.h"
#include "result_files.h"
#include "run/folders.h"
#include "shell/main_window.h"
#include "shell/stats_view.h"

namespace {

using namespace numloto;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TSeries {
  std::vector<double> wall, cpu;
  double Median(const std::vector<double>& v) const { return v.empty() ? 0 : bench::Median(v); }
  double Min(const std::vector<double>& v) const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  double Max(const std::vector<double>& v) const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// What the Python count prints after its times: per kind its tag, draws,
// missing draw numbers, conflicts, skipped rows and the sum of its counts.
std::string KindCounts(const TDrawHistory& history) {
  std::string text;
  for (TDrawKind kind : AllDrawKinds) {
    const TKindHistory& h = history[kind];
    long long sum = 0;
    for (const TNumberCount& c : CountNumbers(kind, h)) sum += c.Drawn + c.Bonus;
    char line[128];
    std::snprintf(line, sizeof line, "%s %zu %lld %zu %d %lld\n", std::string(DrawShape(kind).Tag).c_str(),
                  h.Draws.size(), static_cast<long long>(h.MissingCount()), h.Conflicts.size(), h.SkippedRows, sum);
    text += line;
  }
  return text;
}

// Runs the Python count; its own wall and CPU times in ms, its counts in `counts`.
void RunPython(const std::string& script, const std::string& result, TSeries& series, std::string& counts) {
  const std::string text = bench::RunChild({"python3", script, result});
  double wall = 0, cpu = 0;
  if (std::sscanf(text.c_str(), "%lf %lf", &wall, &cpu) != 2) {
    std::fprintf(stderr, "the Python count printed no times: %s\n", text.c_str());
    std::exit(2);
  }
  series.wall.push_back(wall * 1e3);
  series.cpu.push_back(cpu * 1e3);
  counts = text.substr(text.find('\n') + 1);
}

void Row(const char* what, const TSeries& s, const TSeries& python) {
  std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f | %.1f |\n", what, s.wall.size(), s.Median(s.wall), s.Min(s.wall),
              s.Max(s.wall), s.Median(s.cpu), python.Median(python.wall) / s.Median(s.wall));
}

}  // namespace

int main(int argc, char** argv) {
  bench::TResultFilesOptions options;
  options.Dir = ExtractFilePath(fs::canonical("/proc/self/exe").string()) + "stats-data/";
  bool keep = false;
  std::string script = NUMLOTO_BENCH_SCRIPT;
  for (int k = 1; k < argc; ++k) {
    if (bench::TakeResultFilesOption(argc, argv, k, options)) continue;
    const std::string a = argv[k];
    if (a == "--python" && k + 1 < argc) {
      script = argv[++k];
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: bench_stats [--draws N] [--files F] [--runs R] [--dir FOLDER] [--python SCRIPT] [--keep]\n");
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
  std::printf("%d draws in %d result files (%.1f MB) in %s on %s\n", draws, count, static_cast<double>(bytes) / 1e6,
              ResultDir.c_str(), bench::FileSystemOf(ResultDir).c_str());

  const numloto::bench::TPrivateSettings settings;
  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  form.PageMain->setCurrentIndex(3);
  form.TabSheet6->PageStats->setCurrentIndex(dkLoto6);
  QApplication::processEvents();

  // Execute as the button does, then paint the window as it now stands.
  auto executeAndShow = [&](TSeries& series) {
    const double cpuStart = bench::CpuSeconds();
    const auto start = TClock::now();
    form.BitBtn1Click();
    form.repaint();
    series.wall.push_back(Ms(TClock::now() - start));
    series.cpu.push_back((bench::CpuSeconds() - cpuStart) * 1e3);
  };
  auto readOnly = [&](TSeries& series) {
    const double cpuStart = bench::CpuSeconds();
    const auto start = TClock::now();
    const TDrawHistory h = ReadDrawHistory(ResultDir);
    series.wall.push_back(Ms(TClock::now() - start));
    series.cpu.push_back((bench::CpuSeconds() - cpuStart) * 1e3);
    if (static_cast<int>(h[dkLoto6].Draws.size()) != draws / 4) std::fprintf(stderr, "wrong draw count\n");
  };

  TSeries first, cold, warm, read, pyCold, pyWarm;
  bench::DropFromCache(ResultDir);
  executeAndShow(first);
  const TDrawHistory& shown = form.TabSheet6->History();
  const std::string ours = KindCounts(shown);
  std::printf("draws shown (tag, draws, missing, conflicts, skipped rows, sum of counts):\n%s", ours.c_str());

  std::string theirs;
  for (int r = 0; r < runs; ++r) {
    bench::DropFromCache(ResultDir);
    RunPython(script, ResultDir, pyCold, theirs);
    bench::DropFromCache(ResultDir);
    executeAndShow(cold);
    RunPython(script, ResultDir, pyWarm, theirs);
    executeAndShow(warm);
    readOnly(read);
  }
  if (theirs != ours) {
    std::fprintf(stderr, "the Python count differs:\n%s", theirs.c_str());
    return 1;
  }
  std::printf("the Python count agrees\n");

  double load[3] = {};
  getloadavg(load, 3);
  std::printf("\nload average after the runs: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("\n| side | runs | wall median (ms) | min | max | CPU median (ms) | Python / this (wall) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  Row("Execute on 統計, first in the process, files not cached", first, pyCold);
  Row("Execute on 統計, files not cached", cold, pyCold);
  Row("Python count, files not cached", pyCold, pyCold);
  Row("Execute on 統計, files cached", warm, pyWarm);
  Row("Python count, files cached", pyWarm, pyWarm);
  Row("history read alone (no window), files cached", read, pyWarm);
  const double ratio = pyWarm.Median(pyWarm.wall) / warm.Median(warm.wall);
  std::printf("\nExecute, files cached: %.1f x Python (target at least 10 x): %s\n", ratio,
              ratio >= 10 ? "met" : "NOT met");

  if (!keep) {
    std::error_code ec;
    fs::remove_all(ResultDir, ec);
    fs::remove(dir, ec);  // only when nothing else is in it
  }
  return 0;
}
