// 1,000 tickets checked against 100,000 draws, side by side with a plain
// Python check of the same tickets (check_tickets.py): Execute on the tab
// 当せん確認 of the real window under Qt's offscreen platform (the settings
// file and the result files read, every ticket checked, the table filled
// and the window painted), and the checks alone on a history in memory.
// Run after run in turn with Python, the files cached. Python times its own
// work (interpreter start left out) and prints each ticket's figures, which
// must be the window's.
//
//   bench_tickets [--draws N] [--files F] [--runs R] [--dir FOLDER] [--tickets T] [--game GAME]
//                 [--python SCRIPT] [--keep]
//
// The draws are a quarter of each kind (bench/support/result_files.h). The
// tickets are spread over the four games, or all of GAME (numbers3,
// numbers4, miniloto, loto6); NUMBERS tickets take each type in turn; one
// in four covers the draws from some draw on, one in eight up to another.
// FOLDER (default: tickets-data/ beside this program, so on the build's
// disk) gets result/, removed at the end unless --keep; the tickets go to
// a settings file of the benchmark's own.
#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/paths.h"
#include "history/draw_history.h"
#include "history/ticket_check.h"
#include "history/ticket_store.h"
#include "result_files.h"
#include "run/folders.h"
#include "settings/user_settings.h"
#include "shell/check_view.h"
#include "shell/main_window.h"

namespace {

using namespace numloto;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TSeries {
  std::vector<double> wall, cpu;
  static double Median(const std::vector<double>& v) { return v.empty() ? 0 : bench::Median(v); }
  static double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  static double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

std::vector<TTicket> MakeTickets(int count, int game, std::int64_t drawsPerKind) {
  bench::TRandom rnd(7);
  std::vector<TTicket> tickets;
  for (int i = 0; i < count; ++i) {
    TTicket t;
    t.Kind = static_cast<TDrawKind>(game >= 0 ? game : i % kDrawKinds);
    const TDrawShape& shape = DrawShape(t.Kind);
    if (shape.Positional) {
      static constexpr TPlayType kTypes[] = {ptStraight, ptBox, ptSet, ptMini};
      t.Type = kTypes[(i / kDrawKinds) % (t.Kind == dkNumbers3 ? 4 : 3)];
    }
    do {
      for (int k = 0; k < t.Count(); ++k) {
        int v = 0;
        do {
          v = shape.Low + rnd.Next(shape.High - shape.Low + 1);
        } while (!shape.Positional && std::find(t.Numbers.begin(), t.Numbers.begin() + k, v) != t.Numbers.begin() + k);
        t.Numbers[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v);
      }
      // Bounded by the array too, which GCC 12 cannot see Count() is, and
      // would otherwise warn of a write past it at -O3.
      if (!shape.Positional)
        std::sort(t.Numbers.begin(), t.Numbers.begin() + std::min<std::ptrdiff_t>(t.Count(), std::ssize(t.Numbers)));
    } while (!TicketProblem(t).empty());
    if (i % 4 == 3) t.From = 1 + rnd.Next(static_cast<int>(drawsPerKind / 2));
    if (i % 8 == 7) t.To = t.From + rnd.Next(static_cast<int>(drawsPerKind / 2));
    tickets.push_back(t);
  }
  return tickets;
}

// Each ticket's figures, as check_tickets.py prints them.
std::string Digest(const std::vector<TCheckModel::TRow>& rows) {
  std::string text;
  for (const TCheckModel::TRow& row : rows) {
    const TTicketCheck& c = row.Check;
    text += std::to_string(row.Id) + " " + std::to_string(c.Covered) + " " + std::to_string(c.Conflicts) + " ";
    if (!c.HasNewest) {
      text += "-";
    } else {
      text +=
          std::to_string(c.Newest.Number) + " " + std::string(c.NewestConflict ? "conflict" : TierKey(c.NewestTier));
    }
    for (TTier tier : TicketTiers(row.Ticket))
      text += " " + std::string(TierKey(tier)) + ":" + std::to_string(c.Wins[tier]);
    text += "\n";
  }
  return text;
}

void Row(const char* what, const TSeries& s, double python) {
  std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f | %.1f |\n", what, s.wall.size(), TSeries::Median(s.wall),
              TSeries::Min(s.wall), TSeries::Max(s.wall), TSeries::Median(s.cpu), python / TSeries::Median(s.wall));
}

}  // namespace

int main(int argc, char** argv) {
  bench::TResultFilesOptions options;
  options.Dir = ExtractFilePath(fs::canonical("/proc/self/exe").string()) + "tickets-data/";
  int ticketCount = 1000;
  int game = -1;
  bool keep = false;
  std::string script = NUMLOTO_BENCH_SCRIPT;
  for (int k = 1; k < argc; ++k) {
    if (bench::TakeResultFilesOption(argc, argv, k, options)) continue;
    const std::string a = argv[k];
    if (a == "--tickets" && k + 1 < argc) {
      ticketCount = std::atoi(argv[++k]);
    } else if (a == "--game" && k + 1 < argc) {
      const std::optional<TDrawKind> kind = GameFromName(argv[++k]);
      if (!kind) return std::fprintf(stderr, "no such game: %s\n", argv[k]), 2;
      game = *kind;
    } else if (a == "--python" && k + 1 < argc) {
      script = argv[++k];
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: bench_tickets [--draws N] [--files F] [--runs R] [--dir FOLDER] [--tickets T] [--game GAME] "
                   "[--python SCRIPT] [--keep]\n");
      return 2;
    }
  }
  const std::string& dir = options.Dir;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  InitFolders(dir);
  bench::WriteResultFiles(ResultDir, options.Draws, options.Files);
  const numloto::bench::TPrivateSettings settings;
  const std::vector<TTicket> tickets = MakeTickets(ticketCount, game, options.Draws / 4);
  UpdateTickets(UserSettingsPath(), [&](TTicketList& list) {
    list.Entries.clear();
    for (const TTicket& t : tickets) list.Add(t);
  });
  std::printf("%d draws (%d of each kind) in %d result files in %s on %s; %d tickets (%s)\n", options.Draws,
              options.Draws / 4, options.Files, ResultDir.c_str(), bench::FileSystemOf(ResultDir).c_str(), ticketCount,
              game < 0 ? "a quarter of each game" : std::string(DrawShape(static_cast<TDrawKind>(game)).Name).c_str());

  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  form.PageMain->setCurrentWidget(form.TabSheet8);  // the first Execute, as the tab shows
  QApplication::processEvents();
  const std::string ours = Digest(form.TabSheet8->Model()->Rows());

  const TDrawHistory history = ReadDrawHistory(ResultDir);
  TSeries execute, alone;
  std::vector<double> pyRead, pyCheck, pyCpu;
  std::string theirs;
  for (int r = 0; r < options.Runs; ++r) {
    const std::string text = bench::RunChild({"python3", script, ResultDir, UserSettingsPath()});
    double read = 0, check = 0, cpu = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &read, &check, &cpu) != 3) {
      std::fprintf(stderr, "the Python check printed no times: %s\n", text.c_str());
      return 2;
    }
    pyRead.push_back(read * 1e3);
    pyCheck.push_back(check * 1e3);
    pyCpu.push_back(cpu * 1e3);
    theirs = text.substr(text.find('\n') + 1);

    double cpuStart = bench::CpuSeconds();
    auto start = TClock::now();
    form.BitBtn1Click();
    form.repaint();
    execute.wall.push_back(Ms(TClock::now() - start));
    execute.cpu.push_back((bench::CpuSeconds() - cpuStart) * 1e3);

    cpuStart = bench::CpuSeconds();
    start = TClock::now();
    const TTicketChecker checker(history);
    std::int64_t wins = 0;
    for (const TTicket& t : tickets) wins += checker.Check(t).TotalWins();
    alone.wall.push_back(Ms(TClock::now() - start));
    alone.cpu.push_back((bench::CpuSeconds() - cpuStart) * 1e3);
    if (wins < 0) std::printf("never\n");
  }
  if (theirs != ours) {
    std::fprintf(stderr, "the Python check differs.\nours:\n%.2000s\ntheirs:\n%.2000s\n", ours.c_str(), theirs.c_str());
    return 1;
  }
  std::int64_t wins = 0;
  for (const TCheckModel::TRow& row : form.TabSheet8->Model()->Rows()) wins += row.Check.TotalWins();
  std::printf("the Python check agrees on every ticket (%lld wins in all)\n", static_cast<long long>(wins));

  std::vector<double> pyAll;
  for (std::size_t k = 0; k < pyRead.size(); ++k) pyAll.push_back(pyRead[k] + pyCheck[k]);
  const double pyTotal = bench::Median(pyAll), pyChecks = bench::Median(pyCheck);
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("\nload average after the runs: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("\n| side | runs | wall median (ms) | min | max | CPU median (ms) | Python / this (wall) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  Row("Execute on 当せん確認 (read, check, table, paint)", execute, pyTotal);
  std::printf("| Python: read and check | %zu | %.1f | %.1f | %.1f | %.1f | 1.0 |\n", pyAll.size(), pyTotal,
              *std::min_element(pyAll.begin(), pyAll.end()), *std::max_element(pyAll.begin(), pyAll.end()),
              bench::Median(pyCpu));
  Row("the checks alone (history in memory, no window)", alone, pyChecks);
  std::printf("| Python: the check alone | %zu | %.1f | %.1f | %.1f | | 1.0 |\n", pyCheck.size(), pyChecks,
              *std::min_element(pyCheck.begin(), pyCheck.end()), *std::max_element(pyCheck.begin(), pyCheck.end()));
  const double ratio = pyTotal / TSeries::Median(execute.wall);
  std::printf("\nExecute: %.1f x Python (target at least 10 x): %s\n", ratio, ratio >= 10 ? "met" : "NOT met");

  if (!keep) {
    std::error_code ec;
    fs::remove_all(ResultDir, ec);
    fs::remove(dir, ec);
  }
  return 0;
}
