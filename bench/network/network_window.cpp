// The child of bench_network that acquires as a user does: a shown TForm1
// (QT_QPA_PLATFORM=offscreen unless set), Execute on 取得's NUMBERS tab and
// then on its LOTO tab, each with its index URL in the tab's label.
//
//   bench_network_window FOLDER NUMBERS_INDEX_URL LOTO_INDEX_URL PAGES
//
// The program's folders go under FOLDER. Prints the seconds from the first
// click to the return of the second run and the files of dat/ flushed, and
// how much the peak resident memory grew over the runs (KiB). Exits 1 unless
// PAGES files are in dat/ and no error was shown.
#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "run/folders.h"
#include "shell/error_handler.h"
#include "shell/main_window.h"

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  numloto::InitFolders(argv[1]);
  const numloto::bench::TPrivateSettings settings;
  QApplication app(argc, argv);
  int errors = 0;
  numloto::SetErrorPresenter([&errors](const QString&, const QString& text, const QString&) {
    std::fprintf(stderr, "error: %s\n", text.toStdString().c_str());
    ++errors;
  });
  numloto::TForm1 form;
  form.LblUrlNum->setText(QString::fromUtf8(argv[2]));
  form.LblUrlLoto->setText(QString::fromUtf8(argv[3]));
  form.PageMain->setCurrentIndex(0);
  form.show();
  QApplication::processEvents();

  const long before = PeakKiB();
  const auto start = std::chrono::steady_clock::now();
  form.Page1->setCurrentIndex(0);
  form.BitBtn1Click();
  form.Page1->setCurrentIndex(1);
  form.BitBtn1Click();
  // As bench_network does after curl: every saved file on the disk.
  const std::size_t files = numloto::bench::SyncFiles(numloto::DatDir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %ld\n", seconds, PeakKiB() - before);
  if (errors != 0 || files != std::stoul(argv[4])) {
    std::fprintf(stderr, "%zu files in %s, %d errors\n", files, numloto::DatDir.c_str(), errors);
    return 1;
  }
  return 0;
}
