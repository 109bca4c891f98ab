// Throughput and peak memory of FetchUrl against curl on one loopback URL.
//
//   bench_fetch [--mib N] [--runs N]
//
// Serves an N MiB body (default 100) with its length from 127.0.0.1 inside
// this process, then fetches it in turns with a child running FetchUrl (with
// the window's progress accounting minus the widgets), with bench_fetch_window
// fetching as an acquisition does through a shown TForm1 (its ShowProgress and
// its pump: gauge, status text and painting live) and with
// `curl -s -o /dev/null`. Each fetch is its own process, so its peak resident
// memory is that child's alone. Each child
// also times the transfer itself (curl: its time_total), which leaves out
// the start-up of a process, Qt's above all. Prints one table; exits 1 when
// FetchUrl is slower than 0.8 x curl (process times; the window's fetch by
// transfer times) or peaks at 2 x the body or more.
#include <curl/curl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquire/page_fetch.h"
#include "bench_support.h"
#include "run/progress.h"

extern char** environ;

namespace {

using numloto::bench::Median;

using Clock = std::chrono::steady_clock;

// The child: one fetch with the accounting ShowProgress does per event.
int FetchOnce(const std::string& url, std::size_t expected) {
  numloto::TPageBuffer buffer;
  numloto::TGaugeState gauge;
  std::size_t textBytes = 0;
  auto showProgress = [&](std::int32_t total, std::int32_t done, numloto::TFetchProgressKind kind) {
    textBytes += numloto::ProgressStatusText(total, done, kind).size();
    gauge.SetMaxValue(total);
    gauge.SetProgress(done);
  };
  // libcurl's one-time start-up (TLS libraries), outside the time as it is
  // outside curl's time_total.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  numloto::TFetchResult result;
  const auto start = Clock::now();
  if (!numloto::FetchUrl(buffer, url, showProgress, &result) || buffer.Size() != expected || !result.Error.empty()) {
    std::fprintf(stderr, "fetch failed: %zu of %zu bytes, %s\n", buffer.Size(), expected, result.Error.c_str());
    return 1;
  }
  std::printf("%.6f\n", std::chrono::duration<double>(Clock::now() - start).count());
  return textBytes > 0 && gauge.PercentDone() == 100 ? 0 : 1;
}

struct TRun {
  double seconds;   // the process, start to end
  double transfer;  // as the child timed the fetch itself
  int paints;       // bench_fetch_window: the status text's paints during it
  long maxRssKiB;
};

TRun Spawn(const std::vector<std::string>& args) {
  const auto start = Clock::now();
  rusage usage{};
  const std::string text = numloto::bench::RunChild(args, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double transfer = 0;
  int paints = 0;
  if (std::sscanf(text.c_str(), "%lf %d", &transfer, &paints) < 1) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(2);
  }
  return {seconds, transfer, paints, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 100;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--fetch") == 0) return FetchOnce(argv[i + 1], std::stoull(argv[i + 2]));
    if (std::strcmp(argv[i], "--mib") == 0) mib = std::stoull(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::stoi(argv[i + 1]);
  }
  const std::size_t size = mib << 20;
  // Loopback traffic never goes to a proxy; the children inherit this.
  setenv("no_proxy", "127.0.0.1", 1);

  static const std::string block(1 << 16, 'x');
  httplib::Server server;
  server.Get("/body", [size](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size, "application/octet-stream",
                             [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(block.data(), std::min(length, block.size()));
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/body";

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  struct TClient {
    const char* label;
    std::vector<std::string> args;
    std::vector<double> seconds = {}, transfer = {};
    long rss = 0;
    int fewestPaints = 1 << 30, mostPaints = 0;
  } clients[] = {
      {"FetchUrl + progress accounting", {self, "--fetch", url, std::to_string(size)}},
      {"FetchUrl through TForm1, live painting", {NUMLOTO_FETCH_WINDOW, url, std::to_string(size)}},
      {"curl -s -o /dev/null", {"curl", "-s", "-o", "/dev/null", "-w", "%{time_total}", url}},
  };
  for (int r = 0; r < runs; ++r) {
    for (auto& c : clients) {
      TRun run = Spawn(c.args);
      c.seconds.push_back(run.seconds);
      c.transfer.push_back(run.transfer);
      c.rss = std::max(c.rss, run.maxRssKiB);
      c.fewestPaints = std::min(c.fewestPaints, run.paints);
      c.mostPaints = std::max(c.mostPaints, run.paints);
    }
  }
  server.stop();
  serving.join();

  const double mb = static_cast<double>(size) / 1e6;
  std::printf("body %zu MiB, %d runs each, medians, peak RSS over all runs\n\n", mib, runs);
  std::printf("| client | process s | MB/s | transfer s | MB/s | peak RSS MiB |\n|---|---|---|---|---|---|\n");
  for (const auto& c : clients)
    std::printf("| %s | %.3f | %.0f | %.3f | %.0f | %.1f |\n", c.label, Median(c.seconds), mb / Median(c.seconds),
                Median(c.transfer), mb / Median(c.transfer), static_cast<double>(c.rss) / 1024.0);
  const TClient &plain = clients[0], &window = clients[1], &curl = clients[2];
  const double ratio = Median(curl.seconds) / Median(plain.seconds);
  const double windowRatio = Median(curl.transfer) / Median(window.transfer);
  const double peakRatio = static_cast<double>(plain.rss) * 1024 / static_cast<double>(size);
  std::printf("\nthroughput %.3f x curl by process time (target >= 0.80): %s; %.2f x by transfer time\n", ratio,
              ratio >= 0.8 ? "met" : "MISSED", Median(curl.transfer) / Median(plain.transfer));
  std::printf(
      "through the window %.3f x curl by transfer time (target >= 0.80): %s; status text painted %d to %d "
      "times during a transfer\n",
      windowRatio, windowRatio >= 0.8 ? "met" : "MISSED", window.fewestPaints, window.mostPaints);
  std::printf("peak memory %.2f x body (target < 2.00): %s\n", peakRatio, peakRatio < 2.0 ? "met" : "MISSED");
  return ratio >= 0.8 && windowRatio >= 0.8 && peakRatio < 2.0 ? 0 : 1;
}
