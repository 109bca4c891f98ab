// Throughput and peak memory of FetchUrl against curl on one loopback URL.
//
//   bench_fetch [--mib N] [--runs N]
//
// Serves an N MiB body (default 100) with its length from 127.0.0.1 inside
// this process, then fetches it in turns with a child running FetchUrl (with
// the window's progress accounting minus the widgets) and with
// `curl -s -o /dev/null`. Each fetch is its own process, so its peak resident
// memory is that child's alone. Prints one table; exits 1 when FetchUrl is
// slower than 0.8 x curl or peaks at 2 x the body or more.
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquire/page_fetch.h"
#include "run/progress.h"

extern char** environ;

namespace {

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
  numloto::TFetchResult result;
  if (!numloto::FetchUrl(buffer, url, showProgress, &result) || buffer.Size() != expected || !result.Error.empty()) {
    std::fprintf(stderr, "fetch failed: %zu of %zu bytes, %s\n", buffer.Size(), expected, result.Error.c_str());
    return 1;
  }
  return textBytes > 0 && gauge.PercentDone() == 100 ? 0 : 1;
}

struct TRun {
  double seconds;
  long maxRssKiB;
};

TRun Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(2);
  }
  return {seconds, usage.ru_maxrss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

  std::vector<double> ours, theirs;
  long oursRss = 0, theirsRss = 0;
  for (int r = 0; r < runs; ++r) {
    TRun a = Spawn({"/proc/self/exe", "--fetch", url, std::to_string(size)});
    TRun b = Spawn({"curl", "-s", "-o", "/dev/null", url});
    ours.push_back(a.seconds);
    theirs.push_back(b.seconds);
    oursRss = std::max(oursRss, a.maxRssKiB);
    theirsRss = std::max(theirsRss, b.maxRssKiB);
  }
  server.stop();
  serving.join();

  const double mb = static_cast<double>(size) / 1e6;
  const double oursRate = mb / Median(ours), theirsRate = mb / Median(theirs);
  const double ratio = oursRate / theirsRate;
  const double peakRatio = static_cast<double>(oursRss) * 1024 / static_cast<double>(size);
  std::printf("body %zu MiB, %d runs each, median time, peak RSS over all runs\n\n", mib, runs);
  std::printf("| client | median s | MB/s | peak RSS MiB |\n|---|---|---|---|\n");
  std::printf("| FetchUrl + progress accounting | %.3f | %.0f | %.1f |\n", Median(ours), oursRate, oursRss / 1024.0);
  std::printf("| curl -s -o /dev/null | %.3f | %.0f | %.1f |\n\n", Median(theirs), theirsRate, theirsRss / 1024.0);
  std::printf("throughput %.2f x curl (target >= 0.80): %s\n", ratio, ratio >= 0.8 ? "met" : "MISSED");
  std::printf("peak memory %.2f x body (target < 2.00): %s\n", peakRatio, peakRatio < 2.0 ? "met" : "MISSED");
  return ratio >= 0.8 && peakRatio < 2.0 ? 0 : 1;
}
