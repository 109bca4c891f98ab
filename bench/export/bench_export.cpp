// The exports of 100,000 draws in 1,000 result files, to SQLite and to CSV,
// against a plain Python script doing the same with its sqlite3 and csv
// modules. Each side runs in a process of its own, in turn, and reports the
// wall and CPU time of its work; the parent also times the whole process.
//
//   bench_export [--draws N] [--files F] [--runs R] [--dir FOLDER] [--python SCRIPT]
//
// FOLDER (default: export-data/ beside this program, so on the build's
// disk) is replaced and removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "export/exports.h"
#include "files/file_io.h"
#include "history/draw_history.h"
#include "result_files.h"

namespace {

using namespace numloto;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

enum TWork { wkSqlite, wkCsv, wkRead };

int Run(TWork work, const std::string& result, const std::string& target) {
  const double cpuStart = bench::CpuSeconds();
  const auto start = TClock::now();
  if (work == wkSqlite) {
    ExportSqlite(result, target);
  } else if (work == wkCsv) {
    ExportCsv(result, target);
  } else {
    ReadDrawHistory(result);
  }
  std::printf("%.6f %.6f\n", std::chrono::duration<double>(TClock::now() - start).count(),
              bench::CpuSeconds() - cpuStart);
  return 0;
}

struct TMeasure {
  double work = 0;     // wall time of the work, as the process timed it
  double cpu = 0;      // CPU time (user and system) of that work
  double process = 0;  // wall time of the whole process, start-up included
};

TMeasure Spawn(const std::vector<std::string>& args) {
  const auto start = TClock::now();
  const std::string text = bench::RunChild(args);
  TMeasure m;
  m.process = std::chrono::duration<double>(TClock::now() - start).count();
  if (std::sscanf(text.c_str(), "%lf %lf", &m.work, &m.cpu) != 2) {
    std::fprintf(stderr, "%s printed no times: %s\n", args[0].c_str(), text.c_str());
    std::exit(2);
  }
  return m;
}

double MedianOf(const std::vector<TMeasure>& runs, double TMeasure::*field) {
  std::vector<double> v;
  for (const auto& m : runs) v.push_back(m.*field);
  return bench::Median(v);
}

double MaxOf(const std::vector<TMeasure>& runs, double TMeasure::*field) {
  double worst = 0;
  for (const auto& m : runs) worst = std::max(worst, m.*field);
  return worst;
}

// Every table's rows in one order, as the sqlite3 command prints them,
// without the export's time, folder and version.
std::string DatabaseRows(const std::string& file) {
  return bench::RunChild({"sqlite3", file,
                          "SELECT * FROM draws ORDER BY kind, number; SELECT * FROM export_kinds ORDER BY kind; "
                          "SELECT * FROM conflicts ORDER BY kind, number; SELECT * FROM skipped_rows; "
                          "SELECT files, unreadable_files, other_rows, skipped_rows, conflicts FROM export_info; "
                          "PRAGMA integrity_check;"});
}

bool SameCsv(const std::string& a, const std::string& b) {
  return std::ranges::all_of(AllDrawKinds, [&](TDrawKind kind) {
    const std::string name(CsvFileName(kind));
    return LoadFileBytes(a + name) == LoadFileBytes(b + name);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run-sqlite") return Run(wkSqlite, argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--run-csv") return Run(wkCsv, argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--run-read") return Run(wkRead, argv[2], "");

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  bench::TResultFilesOptions options;
  options.Dir = (fs::path(self).parent_path() / "export-data/").string();
  std::string script = NUMLOTO_BENCH_SCRIPT;
  for (int k = 1; k < argc; ++k) {
    if (bench::TakeResultFilesOption(argc, argv, k, options)) continue;
    if (std::string(argv[k]) == "--python" && k + 1 < argc) {
      script = argv[++k];
    } else {
      std::fprintf(stderr, "usage: bench_export [--draws N] [--files F] [--runs R] [--dir FOLDER] [--python SCRIPT]\n");
      return 2;
    }
  }
  const int draws = options.Draws, files = options.Files, runs = std::max(1, options.Runs);
  const std::string& dir = options.Dir;
  fs::remove_all(dir);
  const std::string result = dir + "result/";
  bench::WriteResultFiles(result, draws, files);
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(result)) bytes += e.file_size();

  struct TSide {
    const char* label;
    std::vector<std::string> args;
    std::vector<TMeasure> runs;
  };
  const std::string cppDb = dir + "program.sqlite", pyDb = dir + "python.sqlite";
  const std::string cppCsv = dir + "program-csv/", pyCsv = dir + "python-csv/";
  // Program and Python side by side, the program first of each pair.
  std::vector<TSide> sides = {
      {"SQLite, program", {self, "--run-sqlite", result, cppDb}, {}},
      {"SQLite, Python", {"python3", script, "--sqlite", result, pyDb}, {}},
      {"CSV, program", {self, "--run-csv", result, cppCsv}, {}},
      {"CSV, Python", {"python3", script, "--csv", result, pyCsv}, {}},
      // What both exports spend reading the result files.
      {"history read alone, program", {self, "--run-read", result}, {}},
  };
  // One untimed run of each first: the result files cached and every target
  // there to be replaced, as when the user exports again.
  for (TSide& side : sides) Spawn(side.args);
  for (int r = 0; r < runs; ++r) {
    for (TSide& side : sides) {
      bench::SyncFolder(dir);
      side.runs.push_back(Spawn(side.args));
    }
  }
  const bool sameDb = DatabaseRows(cppDb) == DatabaseRows(pyDb);
  const bool sameCsv = SameCsv(cppCsv, pyCsv);
  const std::uintmax_t dbBytes = fs::file_size(cppDb);
  const std::string fileSystem = bench::FileSystemOf(dir);
  fs::remove_all(dir);

  std::printf("%d draws in %d result files (%.1f MB) on %s; %d runs of each\n", draws, files,
              static_cast<double>(bytes) / 1e6, fileSystem.c_str(), runs);
  std::printf("database %.1f MB; the same rows in both databases: %s; the same CSV files: %s\n\n",
              static_cast<double>(dbBytes) / 1e6, sameDb ? "yes" : "NO", sameCsv ? "yes" : "NO");
  std::printf(
      "| export | work, wall s median | max | CPU s median | process, wall s median | Python / program (work, "
      "wall) |\n|---|---:|---:|---:|---:|---:|\n");
  bool met = sameDb && sameCsv;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const TSide& side = sides[k];
    char ratio[16] = "";
    if (k % 2 == 0 && k + 1 < sides.size()) {
      const double r = MedianOf(sides[k + 1].runs, &TMeasure::work) / MedianOf(side.runs, &TMeasure::work);
      std::snprintf(ratio, sizeof ratio, "%.1f", r);
      met = met && r >= 10;
    }
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %s |\n", side.label, MedianOf(side.runs, &TMeasure::work),
                MaxOf(side.runs, &TMeasure::work), MedianOf(side.runs, &TMeasure::cpu),
                MedianOf(side.runs, &TMeasure::process), ratio);
  }
  const double slowest = MaxOf(sides[0].runs, &TMeasure::work);
  std::printf("\nat least 10 x Python for both, the same output: %s\n", met ? "met" : "NOT met");
  std::printf("slowest SQLite export: %.3f s (target under 0.3 s): %s\n", slowest, slowest < 0.3 ? "met" : "NOT met");
  return 0;
}
