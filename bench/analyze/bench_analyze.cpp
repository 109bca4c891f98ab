// Analysis of a folder of cleaned pages holding draws of all four row kinds,
// side by side with a plain Python script doing the same extraction on the
// same files. Each side runs in its own process, so its peak memory is its
// own; the run of least CPU time counts (the machine may be shared, which
// stretches wall time but hardly CPU time). Both sides' result files must be
// identical byte for byte.
//
//   bench_analyze [--draws N] [--runs R] [--dir FOLDER] [--python SCRIPT]
//
// The folder (default /dev/shm/numloto-bench-analyze) is replaced, and
// removed at the end.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analyze/page_kinds.h"
#include "run/folder_walk.h"
#include "text/cp932.h"
#include "text/file_io.h"
#include "text/paths.h"

extern char** environ;

namespace {

using namespace numloto;
namespace fs = std::filesystem;

constexpr int kLotoDrawsPerPage = 50;
constexpr int kNumbersBlocksPerPage = 20;  // five draws a block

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

class TRandom {
 public:
  int Next(int n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<unsigned>(n));
  }

 private:
  unsigned long long state_ = 42;
};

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
  std::vector<std::string> p = {"当せん番号案内", picks == 5 ? "ミニロト" : "ロト6", "過去の当せん番号",
                                "抽せん日", "本数字", "ボーナス数字"};
  for (int k = 0; k < count; ++k, ++draw) {
    p.push_back("第" + std::to_string(draw) + "回");
    p.push_back(DateLine(date, draw));
    for (int j = 0; j < picks; ++j) p.push_back(Two(1 + rnd.Next(43)));
    for (int j = 0; j < bonuses; ++j) p.push_back("(" + Two(1 + rnd.Next(43)) + ")");
    p.push_back("1等");
    p.push_back(std::to_string(rnd.Next(20)) + "口");
    p.push_back(std::to_string(1000000 + rnd.Next(90000000)) + "円");
    AddDays(date, 7);
  }
  p.push_back("ページの先頭へ");
  return p;
}

std::vector<std::string> NumbersPage(int& draw, TDate& date, TRandom& rnd) {
  std::vector<std::string> p = {"当せん番号案内", "ナンバーズ", "過去の当せん番号"};
  for (int b = 0; b < kNumbersBlocksPerPage; ++b) {
    p.push_back("回別");
    for (int k = 0; k < 5; ++k) p.push_back("第" + std::to_string(draw + k) + "回");
    p.push_back("抽せん日");
    TDate t = date;
    for (int k = 0; k < 5; ++k, AddDays(t, 1)) p.push_back(DateLine(t, draw + k));
    p.push_back("ナンバーズ3");
    p.push_back("当せん番号");
    for (int k = 0; k < 5; ++k) p.push_back(std::to_string(100 + rnd.Next(900)));
    p.push_back("ナンバーズ4");
    p.push_back("当せん番号");
    for (int k = 0; k < 5; ++k) p.push_back(std::to_string(1000 + rnd.Next(9000)));
    p.push_back("ストレート");
    p.push_back("ボックス");
    draw += 5;
    date = t;
  }
  return p;
}

// Draws of each of the four row kinds: draws / 4 (NUMBERS pages give two
// rows a draw, one NUM3 and one NUM4).
int Generate(const std::string& work, int draws) {
  fs::remove_all(work);
  ForceDirectories(work);
  TRandom rnd;
  const int each = draws / 4;
  int pages = 0;
  char name[64];
  {
    int draw = 1;
    TDate date{1999, 4, 6};
    for (int n = 1; draw <= each; ++n, ++pages) {
      std::snprintf(name, sizeof name, "loto%04d.html", n);
      SavePage(work + name, LotoPage(draw, std::min(kLotoDrawsPerPage, each - draw + 1), 5, 1, date, rnd));
    }
  }
  {
    int draw = 1;
    TDate date{2000, 10, 5};
    for (int n = 1; draw <= each; ++n, ++pages) {
      std::snprintf(name, sizeof name, "loto6%04d.html", n);
      SavePage(work + name, LotoPage(draw, std::min(kLotoDrawsPerPage, each - draw + 1), 6, 1, date, rnd));
    }
  }
  {
    int draw = 1;
    TDate date{1994, 10, 7};
    for (int n = 1; draw <= each; ++n, ++pages) {
      std::snprintf(name, sizeof name, "num%04d.html", n);
      SavePage(work + name, NumbersPage(draw, date, rnd));
    }
  }
  // Pages of the other kinds and of none, as an acquisition leaves them.
  for (const char* other : {"loto-h0001.html", "lt6-h0001.html", "num3-h0001.html", "num4-h0001.html",
                            "numtop01.html", "lototop01.html"}) {
    SavePage(work + other, {"当せん番号案内", "最新の当せん番号"});
    ++pages;
  }
  return pages;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int RunCpp(const std::string& work, const std::string& result) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  TLineList lines, rows;
  TRegExp regExp;
  regExp.SetGlobal(true);
  TLogLines log;
  TAnalyzeContext ctx{lines, rows, regExp, log, result};
  AddLog("解析開始", log);
  WalkFolder(work, 0, [&ctx](const std::string& path, bool isFile, int depth, bool& descend) {
    return AnalyzePage(ctx, path, isFile, depth, descend);
  });
  AddLog("解析完了", log);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %.6f\n", took.count(), CpuSeconds() - cpuStart);
  return 0;
}

struct TMeasure {
  double seconds = 0;  // as the process timed its own work
  double cpu = 0;      // CPU time (user and system) of that work
  double wall = 0;     // the whole process, start-up included
  long peakKiB = 0;
};

TMeasure Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) std::exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TMeasure m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0], text.c_str());
    std::exit(2);
  }
  if (std::sscanf(text.c_str(), "%lf %lf", &m.seconds, &m.cpu) != 2) {
    std::fprintf(stderr, "%s printed no times: %s\n", argv[0], text.c_str());
    std::exit(2);
  }
  m.peakKiB = usage.ru_maxrss;
  return m;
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

  int draws = 100000;
  int runs = 3;
  // In memory by default: every save is synced to disk, and on a disk the
  // syncs alone would be the measure.
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string dir = (base / "numloto-bench-analyze/").string();
  std::string script = NUMLOTO_BENCH_SCRIPT;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--draws") draws = std::atoi(argv[i + 1]);
    else if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--dir") dir = IncludeTrailingDelimiter(argv[i + 1]);
    else if (a == "--python") script = argv[i + 1];
  }
  const std::string work = dir + "work/";
  const std::string resultCpp = dir + "result-cpp/";
  const std::string resultPy = dir + "result-py/";
  const int pages = Generate(work, draws);
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  TMeasure cpp, py;
  for (int r = 0; r < runs; ++r) {
    fs::remove_all(resultCpp);
    fs::remove_all(resultPy);
    TMeasure c = Spawn({self, "--run-cpp", work, resultCpp});
    TMeasure p = Spawn({"python3", script, work, resultPy});
    if (r == 0 || c.cpu < cpp.cpu) cpp = c;
    if (r == 0 || p.cpu < py.cpu) py = p;
  }
  std::size_t files = 0;
  const bool same = SameFolders(resultCpp, resultPy, files);
  fs::remove_all(dir);

  const int rows = draws / 4 * 4;
  std::printf("%d draws (%d of each row kind) in %d cleaned pages, best of %d runs\n\n", rows, rows / 4, pages,
              runs);
  std::printf("| %-8s | %8s | %12s | %8s | %12s | %14s | %11s |\n", "analysis", "CPU (s)", "draws/CPU s", "wall (s)",
              "draws/wall s", "peak RSS (MiB)", "process (s)");
  std::printf("|----------|---------:|-------------:|---------:|-------------:|---------------:|------------:|\n");
  for (const auto& [label, m] : {std::pair{"C++", cpp}, std::pair{"Python", py}})
    std::printf("| %-8s | %8.3f | %12.0f | %8.3f | %12.0f | %14.1f | %11.3f |\n", label, m.cpu, rows / m.cpu,
                m.seconds, rows / m.seconds, m.peakKiB / 1024.0, m.wall);
  std::printf("\nspeed: C++ is %.1f x Python by CPU time, %.1f x by wall time; result files identical: %s (%zu files)\n",
              py.cpu / cpp.cpu, py.seconds / cpp.seconds, same ? "yes" : "NO", files);
  return same ? 0 : 1;
}
