// Preparation and analysis through the window against the same runs without
// one: what the window's log boxes, status bar and painting add to a run.
//
//   bench_window [--pages N] [--runs R] [--dir FOLDER] [--keep]
//
// Writes N downloaded results pages (default 600) into FOLDER/dat (default:
// beside this executable, so on the disk that holds the build: every save of
// a run is synced, and tmpfs would hide what a run really waits for). Then,
// R times in turn (default 9), each in a fresh child process:
//   - preparation by Execute on the 解析準備 tab of a shown TForm1
//     (QT_QPA_PLATFORM=offscreen unless set), the events that follow the
//     click (the last paint) included, into an absent work/ (first);
//   - the same preparation by the core calls, the log kept in a list;
//   - both again over the files the run before left (again: the same
//     bytes, so nothing is written);
//   - through the window once more into an absent work/, right after
//     another process left 1 GB unwritten on the same file system (busy);
//   - analysis likewise, into result/.
// Each child times its run (wall and CPU) from just before the run to just
// after, so the start-up of Qt is not counted. Prints the median and the
// least of each side's times, the ratios window / core and busy / quiet;
// exits 1 when a run through the window takes more than 1.10 x the wall
// time of the same run without one, comparing the least times: the runs
// least disturbed by whatever else the machine and its disk are doing.
//
// --keep leaves the folder, so that one child can be run again by hand
// (under perf, say):
//   bench_window --child window|core preparation|analysis FOLDER
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analyze/page_kinds.h"
#include "bench_support.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "prepare/page_cleaning.h"
#include "regex/reg_exp.h"
#include "run/folder_walk.h"
#include "run/folders.h"
#include "shell/error_handler.h"
#include "shell/main_window.h"
#include "text/cp932.h"

namespace {

using namespace numloto;
using bench::CpuSeconds;
using bench::Median;
using bench::TRandom;
namespace fs = std::filesystem;

// --- pages ------------------------------------------------------------------

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string Date(int serial) {
  // Days of a 28-day month are enough for a page the analysis accepts.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d/%d", 1995 + serial / 336, 1 + serial / 28 % 12, 1 + serial % 28);
  return buf;
}

// Cells of a LOTO past-draw page: heading, then per draw its number, date,
// picks, bonus and a prize line.
std::vector<std::string> LotoCells(int& draw, int picks, TRandom& rnd) {
  std::vector<std::string> c = {
      "当せん番号案内", picks == 5 ? "ミニロト" : "ロト6", "過去の当せん番号", "抽せん日", "本数字", "ボーナス数字"};
  for (int k = 0; k < 50; ++k, ++draw) {
    c.push_back("第" + std::to_string(draw) + "回");
    c.push_back(Date(draw * 7));
    for (int j = 0; j < picks; ++j) c.push_back(Two(1 + rnd.Next(43)));
    c.push_back("(" + Two(1 + rnd.Next(43)) + ")");
    c.emplace_back("1等");
    c.push_back(std::to_string(rnd.Next(20)) + "口");
  }
  return c;
}

std::vector<std::string> NumbersCells(int& draw, TRandom& rnd) {
  std::vector<std::string> c = {"当せん番号案内", "ナンバーズ", "過去の当せん番号"};
  for (int b = 0; b < 20; ++b, draw += 5) {
    c.emplace_back("回別");
    for (int k = 0; k < 5; ++k) c.push_back("第" + std::to_string(draw + k) + "回");
    c.emplace_back("抽せん日");
    for (int k = 0; k < 5; ++k) c.push_back(Date(draw + k));
    c.emplace_back("ナンバーズ3");
    c.emplace_back("当せん番号");
    for (int k = 0; k < 5; ++k) c.push_back(std::to_string(100 + rnd.Next(900)));
    c.emplace_back("ナンバーズ4");
    c.emplace_back("当せん番号");
    for (int k = 0; k < 5; ++k) c.push_back(std::to_string(1000 + rnd.Next(9000)));
  }
  return c;
}

// A downloaded page: the cells in table markup, CP932, CR LF.
void SavePage(const std::string& path, const std::vector<std::string>& cells) {
  std::string html = "<html><head><title>past draws</title></head>\r\n<body>\r\n<!-- results -->\r\n<table>\r\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i % 8 == 0) html += "<tr>\r\n";
    html += "  <td class=\"c\">" + Utf8ToCp932(cells[i]) + "</td>\r\n";
    if (i % 8 == 7) html += "</tr>\r\n";
  }
  html += "</table>\r\n</body></html>\r\n";
  SaveFileBytes(path, html);
}

// `pages` pages, a third of each kind, named as the site names them.
void Generate(const std::string& dat, int pages) {
  fs::remove_all(dat);
  ForceDirectories(dat);
  TRandom rnd(7);
  int loto = 1, loto6 = 1, numbers = 1;
  char name[32];
  for (int n = 0; n < pages; ++n) {
    const int k = n / 3 + 1;
    switch (n % 3) {
      case 0:
        std::snprintf(name, sizeof name, "loto%04d.html", k);
        SavePage(dat + name, LotoCells(loto, 5, rnd));
        break;
      case 1:
        std::snprintf(name, sizeof name, "loto6%04d.html", k);
        SavePage(dat + name, LotoCells(loto6, 6, rnd));
        break;
      default:
        std::snprintf(name, sizeof name, "num%04d.html", k);
        SavePage(dat + name, NumbersCells(numbers, rnd));
        break;
    }
  }
}

// --- one run, in a child ------------------------------------------------------

struct TTimer {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  void Print(std::size_t lines) const {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - wall;
    std::printf("%.6f %.6f %zu\n", took.count(), CpuSeconds() - cpu, lines);
  }
};

int RunCore(bool analysis) {
  TLineList lines, rows;
  TRegExp regExp;
  regExp.SetGlobal(true);
  TLogLines log;
  TTimer timer;
  // The same run functions the window calls, without a window.
  if (analysis) {
    TAnalyzeContext ctx{lines, rows, regExp, log, ResultDir};
    AnalyzePages(ctx, WorkDir);
  } else {
    TPrepareContext ctx{lines, log, WorkDir};
    PreparePages(ctx, DatDir);
  }
  timer.Print(log.lines.size());
  return 0;
}

int RunWindow(int argc, char** argv, bool analysis) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  const numloto::bench::TPrivateSettings settings;
  QApplication app(argc, argv);
  // An error box would wait for a click that never comes.
  SetErrorPresenter([](const QString&, const QString& text, const QString&) {
    std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
    std::exit(3);
  });
  TForm1 form;
  form.show();
  form.PageMain->setCurrentIndex(analysis ? 2 : 1);
  QApplication::processEvents();
  QPlainTextEdit* memo = analysis ? form.MemMain : form.MemPre;

  TTimer timer;
  form.BitBtn1Click();
  QApplication::processEvents();
  timer.Print(static_cast<std::size_t>(memo->document()->blockCount()));
  return 0;
}

// --- the parent -----------------------------------------------------------------

struct TMeasure {
  double wall = 0;
  double cpu = 0;
  std::size_t lines = 0;
};

TMeasure Spawn(const std::vector<std::string>& args) {
  const std::string text = bench::RunChild(args);
  TMeasure m;
  if (std::sscanf(text.c_str(), "%lf %lf %zu", &m.wall, &m.cpu, &m.lines) != 3) {
    std::fprintf(stderr, "%s %s failed: %s\n", args[1].c_str(), args[2].c_str(), text.c_str());
    std::exit(2);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
    InitFolders(argv[4]);
    const bool analysis = std::strcmp(argv[3], "analysis") == 0;
    return std::strcmp(argv[2], "window") == 0 ? RunWindow(argc, argv, analysis) : RunCore(analysis);
  }

  int pages = 600;
  int runs = 9;
  std::string dir = ExecutableFolder() + "bench-window-data/";
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    if (i + 1 == argc) break;
    if (std::strcmp(argv[i], "--pages") == 0) pages = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = IncludeTrailingDelimiter(argv[i + 1]);
  }
  fs::remove_all(dir);
  Generate(dir + "dat/", pages);
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  struct TSide {
    std::string label;
    const char* mode;
    const char* run;
    const char* kind;  // first, again, busy
    std::vector<double> wall = {}, cpu = {};
    std::size_t lines = 0;
  };
  std::vector<TSide> sides;
  for (const char* run : {"preparation", "analysis"})
    for (const char* kind : {"first", "again", "busy"})
      for (const char* mode : {"window", "core"})
        if (std::strcmp(kind, "busy") != 0 || std::strcmp(mode, "window") == 0)
          sides.push_back(
              {std::string(run) + ", " + mode + ", " + (std::strcmp(kind, "busy") == 0 ? "first, busy" : kind), mode,
               run, kind});
  std::vector<double> unwritten;
  for (int r = 0; r < runs; ++r) {
    for (auto& s : sides) {
      // A first run writes into an absent folder; again finds the same
      // files there, from the run before it.
      const std::string out = dir + (std::strcmp(s.run, "analysis") == 0 ? "result/" : "work/");
      if (std::strcmp(s.kind, "again") != 0) fs::remove_all(out);
      bench::SyncFolder(dir);
      const std::string other = dir + "another-program.bin";
      if (std::strcmp(s.kind, "busy") == 0) {
        bench::LeaveUnwritten(other, std::size_t{1} << 30);
        unwritten.push_back(bench::UnwrittenMegabytes());
      }
      TMeasure m = Spawn({self, "--child", s.mode, s.run, dir});
      fs::remove(other);
      s.wall.push_back(m.wall);
      s.cpu.push_back(m.cpu);
      s.lines = m.lines;
    }
  }
  const auto files =
      static_cast<std::uintmax_t>(std::distance(fs::directory_iterator(dir + "result/"), fs::directory_iterator{}));
  if (!keep) fs::remove_all(dir);

  std::printf("%d pages in %s, %d runs of each; busy: %.0f MB unwritten (median) when each busy run started\n\n", pages,
              dir.c_str(), runs, unwritten.empty() ? 0.0 : Median(unwritten));
  std::printf(
      "| run | log lines | wall s, median | CPU s, median | wall s, least | CPU s, least |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  for (const auto& s : sides)
    std::printf("| %s | %zu | %.3f | %.3f | %.3f | %.3f |\n", s.label.c_str(), s.lines, Median(s.wall), Median(s.cpu),
                *std::min_element(s.wall.begin(), s.wall.end()), *std::min_element(s.cpu.begin(), s.cpu.end()));
  bool met = true;
  std::printf("\n");
  auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  for (std::size_t i = 0; i < sides.size(); i += 5) {
    for (std::size_t k = i; k < i + 4; k += 2) {
      const TSide &window = sides[k], &core = sides[k + 1];
      const double wall = least(window.wall) / least(core.wall);
      met = met && wall <= 1.10;
      std::printf(
          "%s, %s: window / core %.2f x wall, %.2f x CPU (least); %.2f x wall, %.2f x CPU (medians); "
          "target <= 1.10 x wall (least): %s\n",
          window.run, window.kind, wall, least(window.cpu) / least(core.cpu), Median(window.wall) / Median(core.wall),
          Median(window.cpu) / Median(core.cpu), wall <= 1.10 ? "met" : "MISSED");
    }
    const double busy = Median(sides[i + 4].wall) / Median(sides[i].wall);
    std::printf("%s through the window, busy / quiet: %.2f x wall (medians; target <= 1.5: %s)\n", sides[i].run, busy,
                busy <= 1.5 ? "met" : "MISSED");
  }
  std::printf("result files: %ju\n", files);
  return met ? 0 : 1;
}
