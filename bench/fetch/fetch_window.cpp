// The child of bench_fetch that fetches as an acquisition does through the
// window: a shown TForm1 (QT_QPA_PLATFORM=offscreen unless set), its
// ShowProgress for the events and its pump as the fetch's tick, so the
// gauge, the status text and the painting go on during the transfer.
//
//   bench_fetch_window URL SIZE
//
// Prints the seconds from the start of the fetch to its last paint and how
// often the status text was painted during the transfer (none when it took
// less than the pump's 50 ms); exits 1 unless SIZE bytes arrived whole.
#include <curl/curl.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquire/page_fetch.h"
#include "bench_support.h"
#include "shell/gauge.h"
#include "shell/main_window.h"

namespace {

// Counts the paints of one widget.
class TPaints : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    count += e->type() == QEvent::Paint;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string url = argv[1];
  const std::size_t expected = std::stoull(argv[2]);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  const numloto::bench::TPrivateSettings settings;
  QApplication app(argc, argv);
  numloto::TForm1 form;
  form.show();
  QApplication::processEvents();

  numloto::TPageBuffer buffer;
  numloto::TFetchResult result;
  // libcurl's one-time start-up (TLS libraries), outside the time as it is
  // outside curl's time_total.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TPaints paints;
  form.StatusPanel1->installEventFilter(&paints);
  const auto start = std::chrono::steady_clock::now();
  form.Pump().Begin(true);
  const bool opened = numloto::FetchUrl(
      buffer, url,
      [&form](std::int32_t total, std::int32_t done, numloto::TFetchProgressKind kind) {
        form.ShowProgress(total, done, kind);
      },
      &result, [&form] { return form.Pump().Tick(); });
  const int paintsDuringFetch = paints.count;
  form.Pump().End();
  QApplication::processEvents();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!opened || buffer.Size() != expected || !result.Error.empty()) {
    std::fprintf(stderr, "fetch failed: %zu of %zu bytes, %s\n", buffer.Size(), expected, result.Error.c_str());
    return 1;
  }
  std::printf("%.6f %d\n", seconds, paintsDuringFetch);
  return form.Gauge().PercentDone() == 100 ? 0 : 1;
}
