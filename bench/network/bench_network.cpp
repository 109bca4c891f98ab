// The acquisition as the site is really reached: over TLS, through a relay
// that adds a round-trip time and counts connections, round trips and
// bytes, from an HTTP/1.1 server and from an HTTP/2 server, through a shown
// TForm1 (bench_network_window) and numloto-cli, side by side with one curl
// process fetching the same pages; then a second update of an unchanged
// site, and the memory 100 pages of 1 MiB in one flight take (see
// RESULTS.md).
//
//   bench_network [--runs 5] [--rtt 5,20,80] [--pages 50] [--page-bytes 8192] [--memory-pages 100]
//
// Exit status 1 when a target is missed.
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "support/h2_server.h"
#include "support/net_sites.h"

namespace fs = std::filesystem;
using numloto::bench::Median;
using numloto::bench::RunChild;
using numloto::test::TTcpRelay;

namespace {

struct TFamily {
  const char* folder;
  const char* index;
  const char* prefix;
};
constexpr TFamily kFamilies[] = {{"numbers", "numtop01.html", "num"}, {"miniloto", "lototop01.html", "mini"}};

// A result page's worth of table rows, different for every page.
std::string Page(int n, std::size_t size) {
  std::string body = "<html><body><table>\r\n";
  for (int row = 0; body.size() < size; ++row)
    body += "<tr><td>第" + std::to_string(n * 100 + row) + "回</td><td>" + std::to_string((n * 7 + row * 13) % 43) +
            "</td></tr>\r\n";
  body.resize(size);
  return body;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The index pages and their data pages under `site` (`pages` for each
// family, in turn), returns the URL paths of every page, index first,
// family by family.
std::vector<std::vector<std::string>> WriteSite(const fs::path& site, const std::vector<int>& pages,
                                                std::size_t pageBytes) {
  std::vector<std::vector<std::string>> paths;
  for (std::size_t k = 0; k < std::size(kFamilies); ++k) {
    const TFamily& f = kFamilies[k];
    std::vector<std::string> family = {std::string("/") + f.folder + "/" + f.index};
    std::string index = "<html><body>\r\n";
    for (int n = 1; n <= pages[k]; ++n) {
      const std::string name = f.prefix + std::to_string(1000 + n) + ".html";
      index += "<a href=\"" + name + "\">" + name + "</a>\r\n";
      WriteFile(site / f.folder / name, Page(n, pageBytes));
      family.push_back(std::string("/") + f.folder + "/" + name);
    }
    WriteFile(site / f.folder / f.index, index + "</body></html>\r\n");
    paths.push_back(family);
  }
  return paths;
}

// CPU seconds (user and system) of the children run so far.
double childCpu = 0;

void AddCpu(const rusage& usage) {
  childCpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What one client did through the relay.
struct TRun {
  double seconds = 0;
  long peakKiB = 0;  // the client's peak resident size, where measured
};

// The pages in one curl process, in order or with -Z (six at a time), into
// `out`, then every file flushed. With `since`, on that condition (-z).
TRun RunCurl(const std::string& origin, const std::vector<std::vector<std::string>>& paths, const fs::path& out,
             const std::string& caFile, bool parallel, const std::string& since = "") {
  TRun run;
  run.seconds = Seconds([&] {
    std::vector<std::string> args = {"curl", "-sS", "--no-progress-meter", "--fail", "--cacert", caFile};
    if (parallel) args.insert(args.end(), {"-Z", "--parallel-max", "6"});
    if (!since.empty()) args.insert(args.end(), {"-z", since});
    for (const auto& family : paths) {
      for (const auto& path : family) {
        args.emplace_back("-o");
        args.push_back((out / fs::path(path).relative_path()).string());
        args.push_back(origin + path);
      }
    }
    args.emplace_back("--create-dirs");
    rusage usage{};
    RunChild(args, &usage);
    AddCpu(usage);
    run.peakKiB = usage.ru_maxrss;
    numloto::bench::SyncFiles(out);
  });
  return run;
}

// numloto-cli `command` (acquire all, or update) with its folders under
// `out`, then every file of dat/ flushed.
TRun RunCommand(const std::string& origin, const fs::path& out, const std::vector<std::string>& command) {
  TRun run;
  run.seconds = Seconds([&] {
    rusage usage{};
    std::vector<std::string> args = {NUMLOTO_CLI, "--data-dir", out.string(), "--site", origin, "-q"};
    args.insert(args.end(), command.begin(), command.end());
    RunChild(args, &usage);
    AddCpu(usage);
    run.peakKiB = usage.ru_maxrss;
    numloto::bench::SyncFiles(out.string() + "/dat/");
  });
  return run;
}

// Execute on 取得's NUMBERS and LOTO tabs in a shown TForm1, its folders
// under `folder`; the child times it and tells how much its peak grew.
TRun RunWindow(const std::string& origin, const std::vector<std::vector<std::string>>& paths, const fs::path& folder,
               std::size_t files) {
  rusage usage{};
  // Through --peak, so that what the window measures of its own peak is
  // not the benchmark's.
  const std::string out =
      RunChild({fs::read_symlink("/proc/self/exe").string(), "--peak", NUMLOTO_NETWORK_WINDOW, folder.string() + "/",
                origin + paths[0][0], origin + paths[1][0], std::to_string(files)},
               &usage);
  AddCpu(usage);
  TRun run;
  std::istringstream(out) >> run.seconds >> run.peakKiB;
  return run;
}

// An HTTP/1.1 server over TLS with keep-alive, serving the site's files as
// they are (no compression, as nghttpd serves them).
class THttp11Server {
 public:
  THttp11Server(const fs::path& site, const std::string& cert, const std::string& key)
      : server_(cert.c_str(), key.c_str()) {
    // As a site's server is set up: keep-alive, and no wait for an ACK
    // between the headers and the body.
    server_.set_keep_alive_max_count(1000);
    server_.set_tcp_nodelay(true);
    server_.set_file_extension_and_mimetype_mapping("html", "application/octet-stream");
    server_.set_mount_point("/", site.string());
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~THttp11Server() {
    server_.stop();
    thread_.join();
  }
  THttp11Server(const THttp11Server&) = delete;
  THttp11Server& operator=(const THttp11Server&) = delete;
  int Port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// What a relay counted over one client's run.
struct TTraffic {
  std::size_t connections = 0;
  std::size_t roundTrips = 0;
  std::size_t up = 0;
  std::size_t down = 0;
};

TTraffic Counted(const TTcpRelay& relay) {
  return {relay.Connections(), relay.RoundTrips(), relay.BytesUp(), relay.BytesDown()};
}

TTraffic Since(const TTcpRelay& relay, const TTraffic& before) {
  const TTraffic now = Counted(relay);
  return {now.connections - before.connections, now.roundTrips - before.roundTrips, now.up - before.up,
          now.down - before.down};
}

// Every file under the folders with what a rewrite changes: its inode (a
// save renames a new file over it), time of change and size.
std::map<std::string, std::tuple<ino_t, long, long>> FilesOf(const std::vector<fs::path>& folders) {
  std::map<std::string, std::tuple<ino_t, long, long>> files;
  for (const fs::path& folder : folders) {
    if (!fs::exists(folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      struct stat st {};
      if (::stat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      files[e.path().string()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec, st.st_size};
    }
  }
  return files;
}

std::size_t Rewritten(const std::map<std::string, std::tuple<ino_t, long, long>>& before,
                      const std::map<std::string, std::tuple<ino_t, long, long>>& after) {
  std::size_t changed = 0;
  for (const auto& [path, facts] : after) {
    const auto it = before.find(path);
    if (it == before.end() || it->second != facts) ++changed;
  }
  return changed;
}

// The newest file under `folder` as an HTTP date, for curl -z.
std::string NewestAsHttpDate(const fs::path& folder) {
  std::time_t newest = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) newest = std::max(newest, st.st_mtime);
  }
  std::tm tm{};
  gmtime_r(&newest, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> values;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) values.push_back(std::stoi(item));
  return values;
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

double KiB(std::size_t bytes) { return static_cast<double>(bytes) / 1024.0; }

// bench_network --peak COMMAND...: runs the command in a child forked from
// this small process and prints its peak resident size (KiB) last. A
// child spawned straight from the benchmark, whose servers hold the pages,
// would count the benchmark's own peak as its own (exec keeps it).
int PrintPeakOf(char** command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(command[0], command);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  std::printf("\n%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The peak resident size (MiB) of `args` run to its end.
double PeakMiB(const std::vector<std::string>& args) {
  std::vector<std::string> wrapped = {fs::read_symlink("/proc/self/exe").string(), "--peak"};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  const std::string out = RunChild(wrapped);
  const std::size_t last = out.find_last_not_of('\n');
  const std::size_t start = out.find_last_of('\n', last);
  return std::stod(out.substr(start == std::string::npos ? 0 : start + 1)) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--peak") return PrintPeakOf(argv + 2);
  int runs = 5;
  int pages = 50;
  std::size_t pageBytes = 8192;
  int memoryPages = 100;
  std::vector<int> rtts = {5, 20, 80};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::stoi(argv[i + 1]);
    if (option == "--pages") pages = std::stoi(argv[i + 1]);
    if (option == "--page-bytes") pageBytes = std::stoul(argv[i + 1]);
    if (option == "--rtt") rtts = ParseList(argv[i + 1]);
    if (option == "--memory-pages") memoryPages = std::stoi(argv[i + 1]);
  }
  // Every packet stays on this machine, whatever proxy it names.
  setenv("no_proxy", "*", 1);

  char pattern[] = "/tmp/numloto-bench-network-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const numloto::test::TTestCertificates certs(root.string() + "/");
  // The program and curl trust the same throwaway CA.
  setenv("SSL_CERT_FILE", certs.CaFile.c_str(), 1);
  const auto paths = WriteSite(root / "site", {pages, pages}, pageBytes);
  const std::size_t files = paths[0].size() + paths[1].size();

  THttp11Server h1(root / "site", certs.CertFile, certs.KeyFile);
  numloto::test::TH2TestServer h2(certs.CertFile, certs.KeyFile);
  h2.ServeFiles((root / "site").string());

  std::printf("bench_network: %zu pages of %zu bytes (2 index pages), %d runs each, file system %s\n", files, pageBytes,
              runs, numloto::bench::FileSystemOf(root).c_str());
  std::printf("%-8s %-6s %-40s %9s %7s %6s %6s %9s %9s\n", "server", "rtt", "client", "median s", "cpu s", "conns",
              "trips", "KiB up", "KiB down");
  bool met = true;
  int attempt = 0;
  auto out = [&] {
    fs::path folder = root / ("out" + std::to_string(attempt++));
    fs::create_directories(folder);
    numloto::bench::SyncFolder(folder);
    return folder;
  };
  const std::vector<std::string> acquireAll = {"acquire", "all"};
  for (const int rtt : rtts) {
    struct TClient {
      const char* server;
      const char* name;
      int serverPort;
      std::function<TRun(const std::string&, const fs::path&)> run;
      std::vector<double> seconds = {};
      std::vector<double> cpu = {};
      std::vector<double> roundTrips = {};
      TTraffic traffic = {};
    };
    std::vector<TClient> clients = {
        {"HTTP/1.1", "numloto, two acquisitions (TForm1)", h1.Port(),
         [&](const std::string& origin, const fs::path& dir) { return RunWindow(origin, paths, dir, files); }},
        {"HTTP/1.1", "numloto-cli acquire all", h1.Port(),
         [&](const std::string& origin, const fs::path& dir) { return RunCommand(origin, dir, acquireAll); }},
        {"HTTP/1.1", "curl, one process, in order", h1.Port(),
         [&](const std::string& origin, const fs::path& dir) {
           return RunCurl(origin, paths, dir, certs.CaFile, false);
         }},
        {"HTTP/2", "numloto, two acquisitions (TForm1)", h2.Port(),
         [&](const std::string& origin, const fs::path& dir) { return RunWindow(origin, paths, dir, files); }},
        {"HTTP/2", "numloto-cli acquire all", h2.Port(),
         [&](const std::string& origin, const fs::path& dir) { return RunCommand(origin, dir, acquireAll); }},
        {"HTTP/2", "curl -Z --parallel-max 6, one process", h2.Port(),
         [&](const std::string& origin, const fs::path& dir) {
           return RunCurl(origin, paths, dir, certs.CaFile, true);
         }},
    };
    std::map<int, std::unique_ptr<TTcpRelay>> relays;
    for (const int port : {h1.Port(), h2.Port()})
      relays[port] =
          std::make_unique<TTcpRelay>(port, TTcpRelay::TOptions{.roundTrip = std::chrono::milliseconds(rtt)});
    // Interleaved: each run goes through every client, starting one later.
    for (int r = 0; r < runs; ++r) {
      for (std::size_t k = 0; k < clients.size(); ++k) {
        TClient& c = clients[(k + static_cast<std::size_t>(r)) % clients.size()];
        TTcpRelay& relay = *relays[c.serverPort];
        const fs::path dir = out();
        const TTraffic before = Counted(relay);
        const double cpuBefore = childCpu;
        c.seconds.push_back(c.run("https://127.0.0.1:" + std::to_string(relay.Port()), dir).seconds);
        c.cpu.push_back(childCpu - cpuBefore);
        c.traffic = Since(relay, before);
        c.roundTrips.push_back(static_cast<double>(c.traffic.roundTrips));
        fs::remove_all(dir);
      }
    }
    for (const TClient& c : clients)
      std::printf("%-8s %3d ms %-40s %9.3f %7.3f %6zu %6.0f %9.1f %9.1f\n", c.server, rtt, c.name, Median(c.seconds),
                  Median(c.cpu), c.traffic.connections, Median(c.roundTrips), KiB(c.traffic.up), KiB(c.traffic.down));
    // Targets: HTTP/2 against curl -Z, at least 2.0 x at 20 ms and 3.0 x at
    // 80 ms; HTTP/1.1 against curl in order, at least 1.0 x at 20 ms.
    const double h2Target = rtt == 80 ? 3.0 : rtt == 20 ? 2.0 : 0;
    const double h1Target = rtt == 20 ? 1.0 : 0;
    for (const std::size_t k : {0u, 1u}) {
      const double h1Ratio = Median(clients[2].seconds) / Median(clients[k].seconds);
      const double h2Ratio = Median(clients[5].seconds) / Median(clients[3 + k].seconds);
      const bool h1Met = h1Ratio >= h1Target;
      const bool h2Met = h2Ratio >= h2Target && clients[3 + k].traffic.connections == 1;
      std::printf("  %d ms, %s: HTTP/1.1 %.2f x curl (target %s): %s; HTTP/2 %.2f x curl -Z (target %s): %s\n", rtt,
                  k == 0 ? "window" : "command", h1Ratio, h1Target > 0 ? ">= 1.00" : "none", h1Met ? "met" : "MISSED",
                  h2Ratio, h2Target > 0 ? (rtt == 80 ? ">= 3.00, one connection" : ">= 2.00, one connection") : "none",
                  h2Met ? "met" : "MISSED");
      met = met && h1Met && h2Met;
    }
  }

  // A second update of an unchanged site over HTTP/2 at the longest round
  // trip: numloto-cli update, the window's two acquisitions, and curl -Z
  // asking with -z; each after a first run into the same folder.
  {
    const int rtt = *std::max_element(rtts.begin(), rtts.end());
    TTcpRelay relay(h2.Port(), {.roundTrip = std::chrono::milliseconds(rtt)});
    const std::string origin = "https://127.0.0.1:" + std::to_string(relay.Port());
    std::printf("second update of the unchanged site, HTTP/2, %d ms:\n", rtt);
    std::printf("  %-40s %9s %6s %6s %9s %9s %10s\n", "client", "s", "conns", "trips", "KiB up", "KiB down",
                "rewritten");
    struct TSecond {
      const char* name;
      std::function<TRun(const fs::path&, bool again)> run;
    };
    const std::string since = NewestAsHttpDate(root / "site");
    const std::vector<std::string> update = {"update"};
    const TSecond seconds[] = {
        {"numloto-cli update", [&](const fs::path& dir, bool) { return RunCommand(origin, dir, update); }},
        {"numloto, two acquisitions (TForm1)",
         [&](const fs::path& dir, bool) { return RunWindow(origin, paths, dir, files); }},
        {"curl -Z --parallel-max 6 -z DATE",
         [&](const fs::path& dir, bool again) {
           return RunCurl(origin, paths, dir, certs.CaFile, true, again ? since : "");
         }},
    };
    for (const TSecond& s : seconds) {
      std::vector<double> times;
      std::vector<double> trips;
      TTraffic traffic;
      std::size_t rewritten = 0;
      for (int r = 0; r < runs; ++r) {
        const fs::path dir = out();
        s.run(dir, false);
        const std::vector<fs::path> folders = {dir / "dat", dir / "work", dir / "result", dir / "numbers",
                                               dir / "miniloto"};
        const auto before = FilesOf(folders);
        const TTraffic counted = Counted(relay);
        times.push_back(s.run(dir, true).seconds);
        traffic = Since(relay, counted);
        trips.push_back(static_cast<double>(traffic.roundTrips));
        rewritten = std::max(rewritten, Rewritten(before, FilesOf(folders)));
        fs::remove_all(dir);
      }
      std::printf("  %-40s %9.3f %6zu %6.0f %9.1f %9.1f %10zu\n", s.name, Median(times), traffic.connections,
                  Median(trips), KiB(traffic.up), KiB(traffic.down), rewritten);
      if (s.name[0] == 'n') {
        const bool ok = Median(trips) <= 6 && traffic.up + traffic.down <= std::size_t{16} * 1024 && rewritten == 0;
        std::printf("    target: at most 6 round trips, 16 KiB both ways, no file rewritten: %s\n",
                    ok ? "met" : "MISSED");
        met = met && ok;
      }
    }
  }

  // Memory: 100 pages of 1 MiB in one flight over HTTP/2 (one index), so
  // that what waits for its turn shows in the peak resident size: the
  // window's growth from before its first click, the command's peak over
  // its peak for the site of small pages.
  if (memoryPages > 0) {
    const auto big = WriteSite(root / "big", {memoryPages, 0}, std::size_t{1} << 20);
    numloto::test::TH2TestServer bigServer(certs.CertFile, certs.KeyFile);
    bigServer.ServeFiles((root / "big").string());
    TTcpRelay relay(bigServer.Port(), {.roundTrip = std::chrono::milliseconds(5)});
    TTcpRelay smallRelay(h2.Port(), {.roundTrip = std::chrono::milliseconds(5)});
    const std::string origin = "https://127.0.0.1:" + std::to_string(relay.Port());
    const TRun window = RunWindow(origin, big, out(), big[0].size() + big[1].size());
    auto command = [&](const std::string& site) {
      return PeakMiB({NUMLOTO_CLI, "--data-dir", out().string(), "--site", site, "-q", "acquire", "all"});
    };
    const double commandBig = command(origin);
    const double commandSmall = command("https://127.0.0.1:" + std::to_string(smallRelay.Port()));
    std::vector<std::string> curl = {"curl",       "-sS", "--no-progress-meter", "--fail", "--cacert",
                                     certs.CaFile, "-Z",  "--parallel-max",      "6"};
    const fs::path curlOut = out();
    for (const auto& family : big) {
      for (const auto& path : family) {
        curl.insert(curl.end(), {"-o", (curlOut / fs::path(path).relative_path()).string(), origin + path});
      }
    }
    curl.emplace_back("--create-dirs");
    const double curlPeak = PeakMiB(curl);
    const double windowGrowth = static_cast<double>(window.peakKiB) / 1024.0;
    const double commandGrowth = commandBig - commandSmall;
    const bool ok = windowGrowth <= 64 + 16 && commandGrowth <= 64 + 16;
    std::printf(
        "memory: %d pages of 1 MiB in one flight over HTTP/2 (target: a peak at most 64 + 16 MiB higher): the"
        " window's grew %.1f MiB (%.3f s); numloto-cli's peak %.1f MiB, %.1f MiB over its %.1f MiB for the small"
        " pages: %s; curl -Z's peak %.1f MiB\n",
        memoryPages, windowGrowth, window.seconds, commandBig, commandGrowth, commandSmall, ok ? "met" : "MISSED",
        curlPeak);
    met = met && ok;
  }
  std::printf("load average (1 min) at the end: %.2f\n", LoadAverage());
  fs::remove_all(root);
  return met ? 0 : 1;
}
