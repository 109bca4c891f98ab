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
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "run/folders.h"
#include "shell/main_window.h"
#include "shell/stats_view.h"
#include "text/cp932.h"

namespace {

using namespace numloto;
using bench::TRandom;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

struct TDate {
  int y, m, d;
  void Add(int days) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (days-- > 0) {
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      if (++d > (m == 2 && leap ? 29 : kDays[m - 1])) {
        d = 1;
        if (++m > 12) m = 1, ++y;
      }
    }
  }
};

// The date line as pages write it, then its normalised field.
std::string DateFields(const TDate& t, int n) {
  char buf[64];
  if (n % 3 == 0)
    std::snprintf(buf, sizeof buf, "%d/%d/%d,%04d/%02d/%02d", t.y, t.m, t.d, t.y, t.m, t.d);
  else if (n % 3 == 1)
    std::snprintf(buf, sizeof buf, "%d.%02d.%02d,%04d/%02d/%02d", t.y, t.m, t.d, t.y, t.m, t.d);
  else
    std::snprintf(buf, sizeof buf, "%d年%d月%d日,%04d/%02d/%02d", t.y, t.m, t.d, t.y, t.m, t.d);
  return buf;
}

std::string LotoRow(const char* tag, int draw, const TDate& date, int picks, int top, TRandom& rnd) {
  std::vector<int> balls;
  while (static_cast<int>(balls.size()) < picks + 1) {
    const int b = 1 + rnd.Next(top);
    if (std::find(balls.begin(), balls.end(), b) == balls.end()) balls.push_back(b);
  }
  std::sort(balls.begin(), balls.end() - 1);
  std::string row = std::string(tag) + ",第" + std::to_string(draw) + "回," + DateFields(date, draw);
  char buf[16];
  for (int k = 0; k < picks; ++k) {
    std::snprintf(buf, sizeof buf, ",%02d", balls[static_cast<std::size_t>(k)]);
    row += buf;
  }
  std::snprintf(buf, sizeof buf, ",(%02d)", balls.back());
  return row + buf;
}

void Save(const std::string& path, const std::vector<std::string>& utf8Rows) {
  std::string text;
  for (const auto& r : utf8Rows) text += Utf8ToCp932(r) + "\r\n";
  SaveFileBytes(path, text);
}

// A quarter of the draws for each kind: MINI LOTO and LOTO6 files of
// their own, NUMBERS files holding a NUM3 and a NUM4 row for each draw;
// the files split so that there are `files` in all.
void Generate(const std::string& result, int draws, int files) {
  fs::remove_all(result);
  ForceDirectories(result);
  TRandom rnd;
  const int each = draws / 4;
  const int lotoFiles = files / 4, numbersFiles = files - 2 * lotoFiles;
  char name[64];
  for (const auto& [tag, prefix, picks, top] :
       {std::tuple{"MINI_LOTO", "loto", 5, 31}, std::tuple{"LOTO6", "loto6", 6, 43}}) {
    TDate date{1999, 4, 6};
    for (int f = 0, draw = 1; f < lotoFiles; ++f) {
      std::vector<std::string> rows;
      for (const int end = each * (f + 1) / lotoFiles; draw <= end; ++draw, date.Add(7))
        rows.push_back(LotoRow(tag, draw, date, picks, top, rnd));
      std::snprintf(name, sizeof name, "%s%04d.txt", prefix, f + 1);
      Save(result + name, rows);
    }
  }
  TDate date{1994, 10, 7};
  for (int f = 0, draw = 1; f < numbersFiles; ++f) {
    std::vector<std::string> rows;
    for (const int end = each * (f + 1) / numbersFiles; draw <= end; ++draw, date.Add(1)) {
      const std::string common = ",第" + std::to_string(draw) + "回," + DateFields(date, draw) + ",";
      char n3[8], n4[8];
      std::snprintf(n3, sizeof n3, "%03d", rnd.Next(1000));
      std::snprintf(n4, sizeof n4, "%04d", rnd.Next(10000));
      rows.push_back("NUM3" + common + n3);
      rows.push_back("NUM4" + common + n4);
    }
    std::snprintf(name, sizeof name, "num%04d.txt", f + 1);
    Save(result + name, rows);
  }
}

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
  int draws = 100000, files = 1000, runs = 5;
  bool keep = false;
  std::string script = NUMLOTO_BENCH_SCRIPT;
  std::string dir = ExtractFilePath(fs::canonical("/proc/self/exe").string()) + "stats-data/";
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--draws" && k + 1 < argc)
      draws = std::atoi(argv[++k]);
    else if (a == "--files" && k + 1 < argc)
      files = std::atoi(argv[++k]);
    else if (a == "--runs" && k + 1 < argc)
      runs = std::atoi(argv[++k]);
    else if (a == "--dir" && k + 1 < argc)
      dir = IncludeTrailingDelimiter(argv[++k]);
    else if (a == "--python" && k + 1 < argc)
      script = argv[++k];
    else if (a == "--keep")
      keep = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_stats [--draws N] [--files F] [--runs R] [--dir FOLDER] [--python SCRIPT] [--keep]\n");
      return 2;
    }
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  InitFolders(dir);
  Generate(ResultDir, draws, files);
  std::uintmax_t bytes = 0;
  int count = 0;
  for (const auto& e : fs::directory_iterator(ResultDir)) bytes += e.file_size(), ++count;
  std::printf("%d draws in %d result files (%.1f MB) in %s on %s\n", draws, count, static_cast<double>(bytes) / 1e6,
              ResultDir.c_str(), bench::FileSystemOf(ResultDir).c_str());

  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  form.PageMain->setCurrentIndex(3);
  form.TabSheet6->PageStats->setCurrentIndex(dkLoto6);
  app.processEvents();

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
  DropFromCache(ResultDir);
  executeAndShow(first);
  const TDrawHistory& shown = form.TabSheet6->History();
  const std::string ours = KindCounts(shown);
  std::printf("draws shown (tag, draws, missing, conflicts, skipped rows, sum of counts):\n%s", ours.c_str());

  std::string theirs;
  for (int r = 0; r < runs; ++r) {
    DropFromCache(ResultDir);
    RunPython(script, ResultDir, pyCold, theirs);
    DropFromCache(ResultDir);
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
