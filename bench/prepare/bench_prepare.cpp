// Page cleaning benchmark.
//
//   bench_prepare [--dir FOLDER] [--repeat N] [--python-timeout SECONDS]
//                 [--disk-dir FOLDER] [--disk-pages N] [--disk-only]
//
// Generates Shift_JIS results pages in FOLDER (default /dev/shm, so that the
// cleaning itself is what is measured), then cleans each set three ways,
// each in a fresh process: the program's preparation run over the folder,
// Python's re doing the same replacements (clean_pages.py), and a plain read
// and save of the same files with the program's own file calls (the floor).
// Prints a markdown table: MB/s (best of N) and peak memory above the
// process's resident size before the work.
//
// Then the same three over a folder of 600 pages of 30 KB on the disk
// (default: beside this program, where the program's own folders would
// be), each measured into an absent output folder (first), again over its
// own earlier output from the same pages (again), and into an absent folder
// right after another process left 1 GB unwritten on the same file system
// (first, busy), the file system flushed before each run: wall and CPU time
// of N runs of each.
//
// Internal modes, one measurement each: --ours IN OUT, --floor IN OUT.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/save_batch.h"
#include "prepare/page_cleaning.h"
#include "run/folder_walk.h"
#include "text/cp932.h"
#include "text/format.h"

namespace fs = std::filesystem;
using namespace numloto;
using bench::CpuSeconds;
using bench::FileSystemOf;
using bench::Median;

namespace {

constexpr std::size_t kUnwritten = std::size_t{1} << 30;  // another program's data before a busy run

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

// ---- page generation -------------------------------------------------------

struct TRandom {
  std::uint64_t state;
  unsigned Next(unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

std::string PageHead() {
  return Sjis(
      "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
      "<title>ロト6 当せん番号案内</title>\r\n</head>\r\n<body>\r\n<div class=\"main\">\r\n"
      "<h2>過去の当せん番号</h2>\r\n<table class=\"result\" summary=\"当せん番号\">\r\n"
      "<tr><th>回別</th><th>抽せん日</th><th colspan=\"6\">本数字</th><th>ボーナス数字</th><th>1等</th></tr>\r\n");
}

std::string PageTail() { return Sjis("</table>\r\n<p>&nbsp;</p>\r\n</div>\r\n</body>\r\n</html>\r\n"); }

// One draw as the site writes it: a row of cells, CR LF line ends, with a
// comment before it when asked.
std::string DrawRow(int draw, TRandom& rnd, bool comment) {
  static const std::string kai = Sjis("第"), kaiEnd = Sjis("回"), nen = Sjis("年"), tsuki = Sjis("月"), hi = Sjis("日"),
                           yen = Sjis("円"), kuchi = Sjis("口"), space = Sjis("　");
  std::string row;
  if (comment) row += Format("<!-- draw %d -->\r\n", draw);
  row += "<tr>\r\n  <td class=\"kai\">" + kai + std::to_string(draw) + kaiEnd + "</td>\r\n";
  row += "  <td>" + std::to_string(2000 + draw / 104) + nen + std::to_string(1 + rnd.Next(12)) + tsuki +
         std::to_string(1 + rnd.Next(28)) + hi + "</td>\r\n  ";
  for (int i = 0; i < 6; ++i) row += Format("<td>%2d</td>", static_cast<int>(1 + rnd.Next(43)));
  row += Format("\r\n  <td class=\"bonus\">(%2d)</td>\r\n", static_cast<int>(1 + rnd.Next(43)));
  row += "  <td>" + std::to_string(rnd.Next(20)) + kuchi + space + std::to_string(100000 + rnd.Next(900000000)) + yen +
         "</td>\r\n</tr>\r\n";
  return row;
}

std::string ResultsPage(std::size_t size, bool comments, std::uint64_t seed) {
  TRandom rnd{seed};
  std::string page = PageHead();
  const std::string tail = PageTail();
  for (int draw = 1; page.size() + tail.size() < size; ++draw) page += DrawRow(draw, rnd, comments);
  return page + tail;
}

// Every row opens a comment that is never closed.
std::string HostilePage(std::size_t size) {
  std::string page = PageHead();
  for (int i = 0; page.size() < size; ++i) page += Format("<!--<td>%d</td>\r\n", i);
  return page;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct TCase {
  std::string name;
  fs::path folder;
  std::size_t bytes = 0;      // all pages
  std::size_t pageBytes = 0;  // the largest page
};

std::vector<TCase> GenerateCases(const fs::path& root) {
  constexpr std::size_t MB = 1 << 20;
  std::vector<TCase> cases;
  auto single = [&](const std::string& name, const std::string& page) {
    TCase c{name, root / ("in-" + name), page.size(), page.size()};
    fs::create_directories(c.folder);
    WriteFile(c.folder / (name + ".html"), page);
    cases.push_back(c);
  };
  for (std::size_t mb : {1u, 10u, 50u}) {
    single(Format("%dMB", static_cast<int>(mb)), ResultsPage(mb * MB, false, mb));
    single(Format("%dMB-comments", static_cast<int>(mb)), ResultsPage(mb * MB, true, mb));
  }
  single("1MB-hostile", HostilePage(MB));
  TCase folder{"1000x30KB", root / "in-1000x30KB", 0, 0};
  fs::create_directories(folder.folder);
  for (int i = 0; i < 1000; ++i) {
    std::string page =
        ResultsPage(std::size_t{30} * 1024, i % 2 == 1, std::uint64_t{1000} + static_cast<std::uint64_t>(i));
    folder.bytes += page.size();
    folder.pageBytes = std::max(folder.pageBytes, page.size());
    WriteFile(folder.folder / Format("page%04d.html", i), page);
  }
  cases.push_back(folder);
  return cases;
}

// ---- one measurement per process ------------------------------------------

int RunMode(const std::string& mode, const std::string& in, const std::string& out) {
  const long base = StatusKb("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  if (mode == "--ours") {
    TLineList lines;
    TLogLines log;
    TPrepareContext ctx{lines, log, out + "/"};
    PreparePages(ctx, in + "/");
  } else {
    TSaveBatch saves;
    WalkFolder(in + "/", 0, [&out](const std::string& path, bool isFile, int, bool& descend) {
      if (!isFile) {
        descend = false;
      } else {
        ForceDirectories(out);
        SaveFileBytes(out + "/" + fs::path(path).filename().string(), LoadFileBytes(path));
      }
      return false;
    });
    saves.Commit();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %ld %ld %.6f\n", seconds, StatusKb("VmHWM"), base, CpuSeconds() - cpuStart);
  return 0;
}

struct TMeasure {
  double seconds = 0;
  long peakKb = 0;  // above the resident size before the work
  double cpu = 0;
};

// Runs argv with stdout to a file; nullopt when it fails or runs past the
// deadline (then it is killed).
std::optional<TMeasure> Spawn(const std::vector<std::string>& args, const fs::path& outFile, double timeout) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream in(outFile);
  double seconds = 0, cpu = 0;
  long hwm = 0, base = 0;
  if (!(in >> seconds >> hwm >> base >> cpu)) return std::nullopt;
  return TMeasure{seconds, hwm - base, cpu};
}

std::optional<TMeasure> Best(const std::vector<std::string>& args, const fs::path& outFile, int repeat,
                             double timeout) {
  std::optional<TMeasure> best;
  for (int i = 0; i < repeat; ++i) {
    auto m = Spawn(args, outFile, timeout);
    if (!m) return best ? best : std::nullopt;
    if (!best || m->seconds < best->seconds)
      best = TMeasure{m->seconds, std::max(m->peakKb, best ? best->peakKb : 0), m->cpu};
  }
  return best;
}

bool SameOutputs(const fs::path& a, const fs::path& b) {
  return std::ranges::all_of(fs::directory_iterator(a), [&](const fs::directory_entry& entry) {
    const fs::path other = b / entry.path().filename();
    return fs::exists(other) && LoadFileBytes(entry.path()) == LoadFileBytes(other);
  });
}

std::string Fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// A folder of pages of 30 KB on the disk: wall and CPU time of each side,
// into an absent folder, again over its own earlier output, and into an
// absent folder right after another process left 1 GB unwritten.
void DiskCase(const std::string& self, const fs::path& diskDir, int pages, int runs) {
  const fs::path root = diskDir / Format("numloto-bench-prepare-%d", static_cast<int>(getpid()));
  const fs::path in = root / "dat";
  fs::create_directories(in);
  std::size_t bytes = 0;
  for (int i = 0; i < pages; ++i) {
    std::string page =
        ResultsPage(std::size_t{30} * 1024, i % 2 == 1, std::uint64_t{1000} + static_cast<std::uint64_t>(i));
    bytes += page.size();
    WriteFile(in / Format("page%04d.html", i), page);
  }
  struct TSide {
    std::vector<std::string> args;
    fs::path out;
    bench::TDiskSide runs;
  };
  std::vector<TSide> sides = {
      {{self, "--ours"}, root / "work-ours", {"program"}},
      {{"python3", NUMLOTO_CLEAN_PAGES_PY}, root / "work-py", {"Python"}},
      {{self, "--floor"}, root / "work-floor", {"floor"}},
  };
  const fs::path times = root / "times.txt";
  std::vector<double> unwritten;
  for (int r = 0; r < runs; ++r) {
    for (auto& side : sides) {
      std::vector<std::string> args = side.args;
      args.push_back(in.string());
      args.push_back(side.out.string());
      unwritten.push_back(bench::RunDiskRound(side.runs, root, side.out, kUnwritten, [&] {
        auto m = Spawn(args, times, 600);
        if (!m) {
          std::printf("%s: measurement failed\n", side.runs.label.c_str());
          std::exit(2);
        }
        return bench::TTimes{m->seconds, m->cpu};
      }));
    }
  }
  const bool same = SameOutputs(sides[0].out, sides[1].out);
  fs::remove_all(root);

  std::printf("\n%d pages of about 30 KB (%.1f MB) on %s; %d runs of each\n", pages,
              static_cast<double>(bytes) / (1 << 20), FileSystemOf(diskDir).c_str(), runs);
  std::printf("busy: %.0f MB unwritten (median) when each busy run started\n\n", Median(unwritten));
  bench::PrintDiskTable(sides[0].runs, sides[1].runs, sides[2].runs);
  std::printf("\noutput of the program and Python identical: %s\n", same ? "yes" : "NO");
  std::fflush(stdout);
}

}  // namespace

void MemoryCases(const std::string& self, const fs::path& dir, int repeat, double pythonTimeout);

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a benchmark may end on its error
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && (args[0] == "--ours" || args[0] == "--floor")) return RunMode(args[0], args[1], args[2]);

  fs::path dir = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  fs::path diskDir = fs::path(self).parent_path();
  int repeat = 3, diskPages = 600, diskRuns = 5;
  bool diskOnly = false;
  double pythonTimeout = 90;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool value = i + 1 < args.size();
    if (args[i] == "--disk-only")
      diskOnly = true;
    else if (!value)
      break;
    else if (args[i] == "--dir")
      dir = args[++i];
    else if (args[i] == "--repeat")
      repeat = std::max(1, std::atoi(args[++i].c_str()));
    else if (args[i] == "--python-timeout")
      pythonTimeout = std::atof(args[++i].c_str());
    else if (args[i] == "--disk-dir")
      diskDir = args[++i];
    else if (args[i] == "--disk-pages")
      diskPages = std::max(1, std::atoi(args[++i].c_str()));
    else if (args[i] == "--disk-runs")
      diskRuns = std::max(1, std::atoi(args[++i].c_str()));
  }
  if (!diskOnly) MemoryCases(self, dir, repeat, pythonTimeout);
  DiskCase(self, diskDir, diskPages, diskRuns);
  return 0;
}

void MemoryCases(const std::string& self, const fs::path& dir, int repeat, double pythonTimeout) {
  const fs::path root = dir / Format("numloto-bench-prepare-%d", static_cast<int>(getpid()));
  fs::create_directories(root);

  std::fprintf(stderr, "generating pages in %s\n", root.c_str());
  const auto cases = GenerateCases(root);

  std::printf(
      "| case | MB | ours MB/s | Python MB/s | x Python | floor MB/s | floor / ours | ours peak MB (x page) "
      "| Python peak MB | floor peak MB | same output |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::fflush(stdout);
  std::optional<double> normal1MB;
  for (const auto& c : cases) {
    const double mb = static_cast<double>(c.bytes) / (1 << 20);
    const double pageMb = static_cast<double>(c.pageBytes) / (1 << 20);
    const fs::path outOurs = root / ("out-ours-" + c.name), outPy = root / ("out-py-" + c.name),
                   outFloor = root / ("out-floor-" + c.name), result = root / "result.txt";
    std::fprintf(stderr, "%s: ours\n", c.name.c_str());
    auto ours = Best({self, "--ours", c.folder.string(), outOurs.string()}, result, repeat, 600);
    std::fprintf(stderr, "%s: floor\n", c.name.c_str());
    auto floor = Best({self, "--floor", c.folder.string(), outFloor.string()}, result, repeat, 600);
    std::fprintf(stderr, "%s: python\n", c.name.c_str());
    // Python gets one run: it is the slow side, and it gets a deadline.
    auto py = Best({"python3", NUMLOTO_CLEAN_PAGES_PY, c.folder.string(), outPy.string()}, result, 1, pythonTimeout);
    if (!ours || !floor) {
      std::printf("| %s | measurement failed |\n", c.name.c_str());
      continue;
    }
    if (c.name == "1MB") normal1MB = ours->seconds;
    const double oursRate = mb / ours->seconds, floorRate = mb / floor->seconds;
    std::string pyRate = py ? Fixed(mb / py->seconds, 1) : Format("> %s s (stopped)", Fixed(pythonTimeout, 0));
    std::string ratio =
        py ? Fixed(py->seconds / ours->seconds, 1) : Format("> %s", Fixed(pythonTimeout / ours->seconds, 0));
    // For a folder of small pages the peak is the process's own upkeep, not
    // a multiple of a page.
    std::string oursPeak = Fixed(static_cast<double>(ours->peakKb) / 1024.0, 1);
    if (c.bytes == c.pageBytes) oursPeak += " (" + Fixed(static_cast<double>(ours->peakKb) / 1024.0 / pageMb, 2) + ")";
    std::string same = py ? (SameOutputs(outOurs, outPy) ? "yes" : "NO") : "-";
    std::string name = c.name;
    if (c.name == "1MB-hostile" && normal1MB) name += " (" + Fixed(ours->seconds / *normal1MB, 2) + " x time of 1MB)";
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(), Fixed(mb, 1).c_str(),
                Fixed(oursRate, 1).c_str(), pyRate.c_str(), ratio.c_str(), Fixed(floorRate, 1).c_str(),
                Fixed(ours->seconds / floor->seconds, 1).c_str(), oursPeak.c_str(),
                py ? Fixed(static_cast<double>(py->peakKb) / 1024.0, 1).c_str() : "-",
                Fixed(static_cast<double>(floor->peakKb) / 1024.0, 1).c_str(), same.c_str());
    std::fflush(stdout);
    fs::remove_all(outOurs);
    fs::remove_all(outPy);
    fs::remove_all(outFloor);
  }
  fs::remove_all(root);
}
