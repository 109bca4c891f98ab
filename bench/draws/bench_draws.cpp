// The tab "抽せん結果" through the real window over 100,000 draws of each
// kind (400,000 draws in 1,000 result files): how long the window's thread
// is held by each thing a user does with the list, and, beside it, the
// same draws put into a QTableWidget item by item.
//
//   bench_draws [--draws N] [--files F] [--runs R] [--dir FOLDER] [--keep]
//
// Each round: the tab shown for the first time in a fresh window (the read
// starts, the list follows), Execute on it (read again, waited for with the
// window painting), a search typed key by key, every column's header
// clicked twice, the list scrolled to its end and back. The longest time
// the window's thread was away from its event loop is measured by a 1 ms
// timer that records the gaps between its turns; a keystroke or a click is
// timed from its event to the end of the repaint it causes.
//
// FOLDER (default: draws-data/ beside this program, so on the build's disk)
// gets a folder result/ that is replaced, and removed at the end unless
// --keep.
#include <QApplication>
#include <QElapsedTimer>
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
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

// Resident memory of this process in MB.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// The longest stretch the window's thread spent away from its event loop
// while the probe ran: a 1 ms timer notes the gaps between its turns.
class TStallProbe {
 public:
  TStallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = TClock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    longest_ = {};
    last_ = TClock::now();
    timer_.start();
  }
  // The longest gap, less the timer's own interval.
  double Stop() {
    timer_.stop();
    longest_ = std::max(longest_, TClock::now() - last_);
    return std::max(0.0, Ms(longest_) - 1);
  }

 private:
  QTimer timer_;
  TClock::time_point last_;
  TClock::duration longest_{};
};

struct TSteps {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Median() const { return values.empty() ? 0 : bench::Median(values); }
  double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

void Row(const char* what, const TSteps& s) {
  std::printf("| %s | %zu | %.1f | %.1f |\n", what, s.values.size(), s.Median(), s.Max());
}

// Waits for the list's read, the event loop running.
void WaitLoaded(TDrawsView& view) {
  if (!view.Loading()) return;
  QEventLoop loop;
  QObject::connect(&view, &TDrawsView::Loaded, &loop, &QEventLoop::quit);
  loop.exec();
}

// One key typed into `edit` and painted; the ms it took.
double TypeKey(QWidget* edit, QWidget* paint, QChar c, Qt::Key key = Qt::Key_unknown) {
  const auto start = TClock::now();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_unknown ? QString(c) : QString());
  QApplication::sendEvent(edit, &press);
  paint->repaint();
  return Ms(TClock::now() - start);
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
    app.processEvents();
    TDrawsView& view = *form.TabSheet7;
    view.PageDraws->setCurrentIndex(dkLoto6);
    memoryBefore = ResidentMb();

    // The tab shown for the first time: the read starts, the list follows.
    probe.Start();
    auto start = TClock::now();
    form.PageMain->setCurrentWidget(&view);
    WaitLoaded(view);
    form.repaint();
    firstShow.Add(Ms(TClock::now() - start));
    firstStall.Add(probe.Stop());
    memoryAfter = ResidentMb();
    QTableView* grid = view.GridDraws[dkLoto6];
    listed = static_cast<std::size_t>(grid->model()->rowCount());

    // Execute on the tab.
    probe.Start();
    start = TClock::now();
    form.BitBtn1Click();
    form.repaint();
    execute.Add(Ms(TClock::now() - start));
    executeStall.Add(probe.Stop());

    // A date typed key by key, then a draw number; each key filters the
    // whole list.
    QLineEdit* find = view.EdtDrawsFind[dkLoto6];
    for (const QString& typed : {QStringLiteral("2003/11/02"), QStringLiteral("第99999回")}) {
      for (QChar c : typed) keystroke.Add(TypeKey(find, grid, c));
      start = TClock::now();
      find->clear();
      grid->repaint();
      clearSearch.Add(Ms(TClock::now() - start));
    }

    // Every header clicked twice: sorted both ways.
    QHeaderView* header = grid->horizontalHeader();
    for (int column = header->count() - 1; column >= 0; --column) {
      for (int twice = 0; twice < 2; ++twice) {
        start = TClock::now();
        header->setSortIndicator(
            column, header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder
                        ? Qt::DescendingOrder
                        : Qt::AscendingOrder);
        grid->repaint();
        click.Add(Ms(TClock::now() - start));
      }
    }

    // To the end of the list and back.
    for (int twice = 0; twice < 2; ++twice) {
      start = TClock::now();
      if (twice == 0) {
        grid->scrollToBottom();
      } else {
        grid->scrollToTop();
      }
      grid->repaint();
      scroll.Add(Ms(TClock::now() - start));
    }
  }

  // The same LOTO6 draws item by item in a QTableWidget, once.
  const TDrawHistory history = ReadDrawHistory(ResultDir);
  const std::vector<TDraw>& draws = history[dkLoto6].Draws;
  QTableWidget widget(0, DrawColumnCount(dkLoto6));
  widget.resize(900, 600);
  widget.show();
  app.processEvents();
  const double widgetBefore = ResidentMb();
  auto start = TClock::now();
  widget.setRowCount(static_cast<int>(draws.size()));
  for (std::size_t row = 0; row < draws.size(); ++row) {
    const TDraw& d = draws[draws.size() - 1 - row];
    for (int column = 0; column < widget.columnCount(); ++column)
      widget.setItem(
          static_cast<int>(row), column,
          new QTableWidgetItem(QString::fromStdString(DrawCellText(dkLoto6, d, static_cast<TDrawColumn>(column)))));
  }
  widget.repaint();
  const double widgetFill = Ms(TClock::now() - start);
  const double widgetMemory = ResidentMb() - widgetBefore;
  start = TClock::now();
  widget.sortItems(2, Qt::AscendingOrder);
  widget.repaint();
  const double widgetSort = Ms(TClock::now() - start);

  double load[3] = {};
  getloadavg(load, 3);
  std::printf("LOTO6 list: %zu draws listed; resident memory %.1f MB before the first show, %.1f MB after\n", listed,
              memoryBefore, memoryAfter);
  std::printf("load average after the runs: %.2f %.2f %.2f\n\n", load[0], load[1], load[2]);
  std::printf("| step (window's thread) | times | median (ms) | max (ms) |\n|---|---:|---:|---:|\n");
  Row("first show: until the list is painted (wall)", firstShow);
  Row("first show: longest stall of the event loop", firstStall);
  Row("Execute on the tab: until the list is painted (wall)", execute);
  Row("Execute on the tab: longest stall of the event loop", executeStall);
  Row("a key typed into the search, list filtered and painted", keystroke);
  Row("search cleared, all draws listed and painted", clearSearch);
  Row("a header clicked, list sorted and painted", click);
  Row("scrolled to the end or back, painted", scroll);
  std::printf(
      "\nQTableWidget, the same %zu LOTO6 draws item by item: filled and painted %.1f ms, %.1f MB more "
      "resident, sorted by 本数字 %.1f ms\n",
      draws.size(), widgetFill, widgetMemory, widgetSort);

  double longest = 0;
  for (const TSteps* s : {&firstStall, &executeStall, &keystroke, &clearSearch, &click, &scroll})
    longest = std::max(longest, s->Max());
  std::printf("\nlongest the window's thread was held: %.1f ms (target: under 100 ms): %s\n", longest,
              longest < 100 ? "met" : "NOT met");

  if (!keep) {
    std::error_code ec;
    fs::remove_all(ResultDir, ec);
    fs::remove(options.Dir, ec);
  }
  return 0;
}
