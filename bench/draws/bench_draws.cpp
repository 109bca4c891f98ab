// The tab "抽せん結果" through the real window over 100,000 draws of each
// kind (400,000 draws in 1,000 result files): how long the window's thread
// is held by each thing a user does with the list, and, beside it, the
// same draws put into a QTableWidget item by item.
//
//   bench_draws [--draws N] [--files F] [--runs R] [--dir FOLDER] [--keep]
//
// Each round: the tab shown for the first time in a fresh window with the
// files' pages dropped from the page cache (the read starts, the list
// follows), Execute on it (read again from the cache, waited for with the
// window painting), a search typed key by key, every column's header
// clicked twice, the list scrolled to its end and back. The longest time
// the window's thread was away from its event loop is measured by a 1 ms
// timer that notes the gaps between its turns; a keystroke or a click is
// timed from its event to the end of the repaint it causes. Each by the
// wall clock and by the window's thread's own CPU time: on a busy machine
// the wall clock also counts the time the thread waited for a core.
//
// FOLDER (default: draws-data/ beside this program, so on the build's disk)
// gets a folder result/ that is replaced, and removed at the end unless
// --keep.
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "files/paths.h"
#include "history/draw_list.h"
#include "result_files.h"
#include "run/folders.h"
#include "shell/draws_view.h"
#include "shell/main_window.h"

namespace {

using namespace numloto;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread, in ms.
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Resident memory of this process in MB.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// Wall and thread CPU times of one kind of step, in ms.
struct TSteps {
  std::vector<double> wall, cpu;
  void Add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
  static double Median(const std::vector<double>& v) { return v.empty() ? 0 : bench::Median(v); }
  static double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// Times `step` (wall and this thread's CPU) into `steps`.
template <typename F>
void Time(TSteps& steps, F step) {
  const double cpu = ThreadCpuMs();
  const auto start = TClock::now();
  step();
  steps.Add(Ms(TClock::now() - start), ThreadCpuMs() - cpu);
}

// The longest stretch the window's thread spent away from its event loop
// while the probe ran: a 1 ms timer notes the gaps between its turns, by
// the wall clock and by the thread's own CPU time.
class TStallProbe {
 public:
  TStallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Note(); });
  }
  void Start() {
    wall_ = cpu_ = 0;
    last_ = TClock::now();
    lastCpu_ = ThreadCpuMs();
    timer_.start();
  }
  // Adds the longest gaps (the wall's less the timer's own interval).
  void Stop(TSteps& into) {
    timer_.stop();
    Note();
    into.Add(std::max(0.0, wall_ - 1), cpu_);
  }

 private:
  void Note() {
    const auto now = TClock::now();
    const double cpu = ThreadCpuMs();
    wall_ = std::max(wall_, Ms(now - last_));
    cpu_ = std::max(cpu_, cpu - lastCpu_);
    last_ = now;
    lastCpu_ = cpu;
  }

  QTimer timer_;
  TClock::time_point last_;
  double lastCpu_ = 0;
  double wall_ = 0;
  double cpu_ = 0;
};

void Row(const char* what, const TSteps& s) {
  std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f |\n", what, s.wall.size(), TSteps::Median(s.wall),
              TSteps::Max(s.wall), TSteps::Median(s.cpu), TSteps::Max(s.cpu));
}

// Waits for the list's read, the event loop running.
void WaitLoaded(TDrawsView& view) {
  if (!view.Loading()) return;
  QEventLoop loop;
  QObject::connect(&view, &TDrawsView::Loaded, &loop, &QEventLoop::quit);
  loop.exec();
}

// One key typed into `edit`, and `paint` painted.
void TypeKey(QWidget* edit, QWidget* paint, QChar c) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QApplication::sendEvent(edit, &press);
  paint->repaint();
}

}  // namespace

int main(int argc, char** argv) {
  bench::TResultFilesOptions options;
  options.Draws = 400000;
  options.Dir = ExtractFilePath(fs::canonical("/proc/self/exe").string()) + "draws-data/";
  bool keep = false;
  for (int k = 1; k < argc; ++k) {
    if (bench::TakeResultFilesOption(argc, argv, k, options)) continue;
    if (std::string(argv[k]) == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench_draws [--draws N] [--files F] [--runs R] [--dir FOLDER] [--keep]\n");
      return 2;
    }
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  InitFolders(options.Dir);
  bench::WriteResultFiles(ResultDir, options.Draws, options.Files);
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(ResultDir)) bytes += e.file_size();
  std::printf("%d draws (%d of each kind) in %d result files (%.1f MB) in %s on %s\n", options.Draws, options.Draws / 4,
              options.Files, static_cast<double>(bytes) / 1e6, ResultDir.c_str(),
              bench::FileSystemOf(ResultDir).c_str());

  const bench::TPrivateSettings settings;
  QApplication app(argc, argv);
  TStallProbe probe;
  TSteps firstShow, firstStall, execute, executeStall, keystroke, clearSearch, click, scroll;
  double memoryBefore = 0, memoryAfter = 0;
  std::size_t listed = 0;

  for (int round = 0; round < options.Runs; ++round) {
    TForm1 form;
    form.show();
    QApplication::processEvents();
    TDrawsView& view = *form.TabSheet7;
    view.PageDraws->setCurrentIndex(dkLoto6);
    if (round == 0) memoryBefore = ResidentMb();

    // The tab shown for the first time: the read starts, the list follows.
    bench::DropFromCache(ResultDir);
    probe.Start();
    Time(firstShow, [&] {
      form.PageMain->setCurrentWidget(&view);
      WaitLoaded(view);
      form.repaint();
    });
    probe.Stop(firstStall);
    if (round == 0) memoryAfter = ResidentMb();
    QTableView* grid = view.GridDraws[dkLoto6];
    listed = static_cast<std::size_t>(grid->model()->rowCount());

    // Execute on the tab.
    probe.Start();
    Time(execute, [&] {
      form.BitBtn1Click();
      form.repaint();
    });
    probe.Stop(executeStall);

    // A date typed key by key, then a draw number; each key filters the
    // whole list.
    QLineEdit* find = view.EdtDrawsFind[dkLoto6];
    for (const QString& typed : {QStringLiteral("2003/11/02"), QStringLiteral("第99999回")}) {
      for (QChar c : typed) Time(keystroke, [&] { TypeKey(find, grid, c); });
      Time(clearSearch, [&] {
        find->clear();
        grid->repaint();
      });
    }

    // Every header clicked twice: sorted both ways.
    QHeaderView* header = grid->horizontalHeader();
    for (int column = header->count() - 1; column >= 0; --column) {
      for (int twice = 0; twice < 2; ++twice) {
        const bool ascending =
            header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder;
        Time(click, [&] {
          header->setSortIndicator(column, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
          grid->repaint();
        });
      }
    }

    // To the end of the list and back.
    Time(scroll, [&] {
      grid->scrollToBottom();
      grid->repaint();
    });
    Time(scroll, [&] {
      grid->scrollToTop();
      grid->repaint();
    });
  }

  // The same LOTO6 draws item by item in a QTableWidget, once.
  const TDrawHistory history = ReadDrawHistory(ResultDir);
  const std::vector<TDraw>& draws = history[dkLoto6].Draws;
  QTableWidget widget(0, DrawColumnCount(dkLoto6));
  widget.resize(900, 600);
  widget.show();
  QApplication::processEvents();
  const double widgetBefore = ResidentMb();
  TSteps widgetFill, widgetSort;
  Time(widgetFill, [&] {
    widget.setRowCount(static_cast<int>(draws.size()));
    for (std::size_t row = 0; row < draws.size(); ++row) {
      const TDraw& d = draws[draws.size() - 1 - row];
      for (int column = 0; column < widget.columnCount(); ++column) {
        const std::string text = DrawCellText(dkLoto6, d, static_cast<TDrawColumn>(column));
        widget.setItem(static_cast<int>(row), column, new QTableWidgetItem(QString::fromStdString(text)));
      }
    }
    widget.repaint();
  });
  const double widgetMemory = ResidentMb() - widgetBefore;
  Time(widgetSort, [&] {
    widget.sortItems(2, Qt::AscendingOrder);
    widget.repaint();
  });

  double load[3] = {};
  getloadavg(load, 3);
  std::printf(
      "LOTO6 list: %zu draws listed; resident memory %.1f MB before the first show in the process, %.1f MB after\n",
      listed, memoryBefore, memoryAfter);
  std::printf("load average after the runs: %.2f %.2f %.2f\n\n", load[0], load[1], load[2]);
  std::printf(
      "| step (window's thread) | times | wall median (ms) | wall max | CPU median (ms) | CPU max |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  Row("first show, files not cached: until the list is painted", firstShow);
  Row("first show, files not cached: longest stall of the event loop", firstStall);
  Row("Execute on the tab, files cached: until the list is painted", execute);
  Row("Execute on the tab, files cached: longest stall of the event loop", executeStall);
  Row("a key typed into the search, list filtered and painted", keystroke);
  Row("search cleared, all draws listed and painted", clearSearch);
  Row("a header clicked, list sorted and painted", click);
  Row("scrolled to the end or back, painted", scroll);
  Row("QTableWidget: the LOTO6 draws set item by item and painted", widgetFill);
  Row("QTableWidget: sorted by 本数字 and painted", widgetSort);
  std::printf("\nQTableWidget of %zu draws: %.1f MB more resident\n", draws.size(), widgetMemory);

  double wall = 0, cpu = 0;
  for (const TSteps* s : {&firstStall, &executeStall, &keystroke, &clearSearch, &click, &scroll}) {
    wall = std::max(wall, TSteps::Max(s->wall));
    cpu = std::max(cpu, TSteps::Max(s->cpu));
  }
  std::printf(
      "\nlongest the window's thread was held: %.1f ms by the wall clock, %.1f ms of its own CPU time "
      "(target: under 100 ms): %s\n",
      wall, cpu, wall < 100 ? "met" : (cpu < 100 ? "met by CPU time only" : "NOT met"));

  if (!keep) {
    std::error_code ec;
    fs::remove_all(ResultDir, ec);
    fs::remove(options.Dir, ec);
  }
  return 0;
}
