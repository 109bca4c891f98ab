// The analysis run over a folder of cleaned NUMBERS and LOTO6 pages on the
// disk, side by side with a plain Python script doing the same extraction
// and saving with os.replace (no sync), and with the floor: the same pages
// read and the same result files written by the program's own save calls
// alone. Each run is a process of its own and reports the wall and CPU time
// of its work; every run is measured into an absent result folder (first),
// again over its own earlier result files from the same pages (again), and
// into an absent folder once more right after another process left 1 GB
// unwritten on the same file system (first, busy). The file system is
// flushed before each, so that the earlier files are on the disk as they
// are when the user runs the analysis again. The result files of the
// program and the script must be identical byte for byte.
//
//   bench_analyze [--pages N] [--runs R] [--dir FOLDER] [--python SCRIPT]
//
// Its modes, for a look at one side by hand: --generate WORK PAGES,
// --run-cpp WORK RESULT, --run-floor WORK RESULT REFERENCE.
//
// The folder (default: beside this program, on the disk where the program's
// own folders would be) is replaced, and removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyze/page_kinds.h"
#include "bench_support.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "run/folder_walk.h"
#include "text/cp932.h"

namespace {

using namespace numloto;
using bench::CpuSeconds;
using bench::FileSystemOf;
using bench::TRandom;
namespace fs = std::filesystem;

constexpr int kDrawsPerPage = 100;                        // LOTO6 pages; NUMBERS pages hold 20 blocks of five
constexpr std::size_t kUnwritten = std::size_t{1} << 30;  // another program's data before a busy run

struct TDate {
  int y, m, d;
};

void AddDays(TDate& t, int days) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (days-- > 0) {
    bool leap = (t.y % 4 == 0 && t.y % 100 != 0) || t.y % 400 == 0;
    int dim = t.m == 2 && leap ? 29 : kDays[t.m - 1];
    if (++t.d > dim) {
      t.d = 1;
      if (++t.m > 12) {
        t.m = 1;
        ++t.y;
      }
    }
  }
}

// The date forms of real result pages, in turn.
std::string DateLine(const TDate& t, int n) {
  char buf[64];
  switch (n % 3) {
    case 0:
      std::snprintf(buf, sizeof buf, "%d/%d/%d", t.y, t.m, t.d);
      break;
    case 1:
      std::snprintf(buf, sizeof buf, "%d.%02d.%02d", t.y, t.m, t.d);
      break;
    default:
      std::snprintf(buf, sizeof buf, "%d年%d月%d日", t.y, t.m, t.d);
      break;
  }
  return buf;
}

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

void SavePage(const std::string& path, const std::vector<std::string>& utf8Lines) {
  std::string text;
  for (const auto& l : utf8Lines) text += Utf8ToCp932(l) + "\r\n";
  SaveFileBytes(path, text);
}

// A LOTO past-draw page: a heading line, a date line, the numbers and the
// bonus, then the prize lines that follow every draw on the site.
std::vector<std::string> LotoPage(int& draw, int count, int picks, int bonuses, TDate& date, TRandom& rnd) {
  std::vector<std::string> p = {
      "当せん番号案内", picks == 5 ? "ミニロト" : "ロト6", "過去の当せん番号", "抽せん日", "本数字", "ボーナス数字"};
  for (int k = 0; k < count; ++k, ++draw) {
    p.push_back("第" + std::to_string(draw) + "回");
    p.push_back(DateLine(date, draw));
    for (int j = 0; j < picks; ++j) p.push_back(Two(1 + rnd.Next(43)));
    for (int j = 0; j < bonuses; ++j) p.push_back("(" + Two(1 + rnd.Next(43)) + ")");
    p.emplace_back("1等");
    p.push_back(std::to_string(rnd.Next(20)) + "口");
    p.push_back(std::to_string(1000000 + rnd.Next(90000000)) + "円");
    AddDays(date, 7);
  }
  p.emplace_back("ページの先頭へ");
  return p;
}

std::vector<std::string> NumbersPage(int& draw, TDate& date, TRandom& rnd) {
  std::vector<std::string> p = {"当せん番号案内", "ナンバーズ", "過去の当せん番号"};
  for (int b = 0; b < kDrawsPerPage / 5; ++b) {
    p.emplace_back("回別");
    for (int k = 0; k < 5; ++k) p.push_back("第" + std::to_string(draw + k) + "回");
    p.emplace_back("抽せん日");
    TDate t = date;
    for (int k = 0; k < 5; ++k, AddDays(t, 1)) p.push_back(DateLine(t, draw + k));
    p.emplace_back("ナンバーズ3");
    p.emplace_back("当せん番号");
    for (int k = 0; k < 5; ++k) p.push_back(std::to_string(100 + rnd.Next(900)));
    p.emplace_back("ナンバーズ4");
    p.emplace_back("当せん番号");
    for (int k = 0; k < 5; ++k) p.push_back(std::to_string(1000 + rnd.Next(9000)));
    p.emplace_back("ストレート");
    p.emplace_back("ボックス");
    draw += 5;
    date = t;
  }
  return p;
}

// pages / 2 NUMBERS and pages / 2 LOTO6 past-draw pages of 100 draws each.
int Generate(const std::string& work, int pages) {
  fs::remove_all(work);
  ForceDirectories(work);
  TSaveBatch saves;
  TRandom rnd;
  char name[64];
  int draws = 0;
  int draw = 1;
  TDate date{2000, 10, 5};
  for (int n = 1; n <= pages / 2; ++n, draws += kDrawsPerPage) {
    std::snprintf(name, sizeof name, "loto6%04d.html", n);
    SavePage(work + name, LotoPage(draw, kDrawsPerPage, 6, 1, date, rnd));
  }
  draw = 1;
  date = {1994, 10, 7};
  for (int n = 1; n <= pages / 2; ++n, draws += kDrawsPerPage) {
    std::snprintf(name, sizeof name, "num%04d.html", n);
    SavePage(work + name, NumbersPage(draw, date, rnd));
  }
  saves.Commit();
  return draws;
}

using TClock = std::chrono::steady_clock;

void PrintTimes(TClock::time_point start, double cpuStart) {
  const std::chrono::duration<double> took = TClock::now() - start;
  std::printf("%.6f %.6f\n", took.count(), CpuSeconds() - cpuStart);
}

// The analysis run as the window runs it.
int RunCpp(const std::string& work, const std::string& result) {
  const auto start = TClock::now();
  const double cpuStart = CpuSeconds();
  TLineList lines, rows;
  TRegExp regExp;
  regExp.SetGlobal(true);
  TLogLines log;
  TAnalyzeContext ctx{lines, rows, regExp, log, result};
  AnalyzePages(ctx, work);
  PrintTimes(start, cpuStart);
  return 0;
}

// The floor: every page read, and the reference result files (held in
// memory beforehand) written, with the program's own calls in one batch.
int RunFloor(const std::string& work, const std::string& result, const std::string& reference) {
  std::map<std::string, std::string> results;
  for (const auto& e : fs::directory_iterator(reference))
    results[e.path().filename().string()] = LoadFileBytes(e.path().string());
  const auto start = TClock::now();
  const double cpuStart = CpuSeconds();
  {
    TSaveBatch saves;
    WalkFolder(work, 0, [&](const std::string& path, bool isFile, int, bool& descend) {
      if (!isFile) {
        descend = false;
        return false;
      }
      LoadFileBytes(path);
      const std::string name = ResultFileName(ExtractFileName(path));
      ForceDirectories(result);
      SaveFileBytes(result + name, results.at(name));
      return false;
    });
    saves.Commit();
  }
  PrintTimes(start, cpuStart);
  return 0;
}

bench::TTimes Spawn(const std::vector<std::string>& args) {
  const std::string text = bench::RunChild(args);
  bench::TTimes t;
  if (std::sscanf(text.c_str(), "%lf %lf", &t.wall, &t.cpu) != 2) {
    std::fprintf(stderr, "%s printed no times: %s\n", args[0].c_str(), text.c_str());
    std::exit(2);
  }
  return t;
}

bool SameFolders(const std::string& a, const std::string& b, std::size_t& files) {
  files = 0;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(a)) names.push_back(e.path().filename().string());
  std::size_t other = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(b)) ++other;
  if (other != names.size()) return false;
  for (const auto& n : names) {
    if (!fs::exists(b + n) || LoadFileBytes(a + n) != LoadFileBytes(b + n)) return false;
    ++files;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run-cpp") return RunCpp(argv[2], argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--run-floor") return RunFloor(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--generate") return Generate(argv[2], std::atoi(argv[3])) > 0 ? 0 : 1;

  int pages = 600;
  int runs = 5;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string dir = (fs::path(self).parent_path() / "numloto-bench-analyze/").string();
  std::string script = NUMLOTO_BENCH_SCRIPT;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--pages")
      pages = std::max(2, std::atoi(argv[i + 1]));
    else if (a == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--dir")
      dir = IncludeTrailingDelimiter(argv[i + 1]);
    else if (a == "--python")
      script = argv[i + 1];
  }
  const std::string work = dir + "work/";
  const int draws = Generate(work, pages);
  const std::string fileSystem = FileSystemOf(work);

  bench::TDiskSide cpp{"program"}, py{"Python"}, floor{"floor"};
  const std::string reference = dir + "reference/";
  fs::remove_all(reference);
  Spawn({self, "--run-cpp", work, reference});

  std::vector<double> unwritten;
  for (int r = 0; r < runs; ++r) {
    for (bench::TDiskSide* side : {&cpp, &py, &floor}) {
      const std::string result = dir + "result-" + side->label + "/";
      std::vector<std::string> args;
      if (side == &cpp) args = {self, "--run-cpp", work, result};
      if (side == &py) args = {"python3", script, work, result};
      if (side == &floor) args = {self, "--run-floor", work, result, reference};
      unwritten.push_back(bench::RunDiskRound(*side, dir, result, kUnwritten, [&] { return Spawn(args); }));
    }
  }
  std::size_t files = 0;
  const bool same = SameFolders(dir + "result-program/", dir + "result-Python/", files);
  fs::remove_all(dir);

  std::printf("%d pages (%d NUMBERS, %d LOTO6), %d draws; files on %s; %d runs of each\n", pages, pages / 2, pages / 2,
              draws, fileSystem.c_str(), runs);
  std::printf("busy: %.0f MB unwritten (median) when each busy run started\n\n", bench::Median(unwritten));
  bench::PrintDiskTable(cpp, py, floor);
  std::printf("\nresult files of the program and Python identical: %s (%zu files)\n", same ? "yes" : "NO", files);
  return same ? 0 : 1;
}
