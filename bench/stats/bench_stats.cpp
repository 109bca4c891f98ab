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
  int draws = 100000, files = 1000, runs = 5;
  bool keep = false;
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
    else if (a == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "usage: bench_stats [--draws N] [--files F] [--runs R] [--dir FOLDER] [--keep]\n");
      return 2;
    }
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  InitFolders(dir);
  Generate(ResultDir, draws, files);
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
