// The acquisition as the site is really reached: over TLS, through a relay
// that adds a round-trip time, from an HTTP/1.1 server and from an HTTP/2
// server, through a shown TForm1 (bench_network_window), side by side with
// curl doing the same pages (see RESULTS.md).
//
//   bench_network [--runs 5] [--rtt 5,20,80] [--pages 50] [--page-bytes 8192] [--memory-pages 100]
//
// Exit status 1 when a target is missed.
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/net_sites.h"

namespace fs = std::filesystem;
using numloto::bench::Median;
using numloto::bench::RunChild;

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

// The index pages and their data pages under `site`; returns the URL
// paths of every page, index first, family by family.
std::vector<std::vector<std::string>> WriteSite(const fs::path& site, int pages, std::size_t pageBytes) {
  std::vector<std::vector<std::string>> paths;
  for (const TFamily& f : kFamilies) {
    std::vector<std::string> family = {std::string("/") + f.folder + "/" + f.index};
    std::string index = "<html><body>\r\n";
    for (int n = 1; n <= pages; ++n) {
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

// The same pages as the program, into `out`: one curl process per index
// page and its pages (as the program makes one run per index page), in
// order or with -Z; then every file flushed.
double RunCurl(const std::string& origin, const std::vector<std::vector<std::string>>& paths, const fs::path& out,
               const std::string& caFile, bool parallel) {
  return Seconds([&] {
    for (const auto& family : paths) {
      std::vector<std::string> args = {"curl", "-sS", "--no-progress-meter", "--fail", "--cacert", caFile};
      if (parallel) args.insert(args.end(), {"-Z", "--parallel-max", "6"});
      for (const auto& path : family) {
        args.emplace_back("-o");
        args.push_back((out / fs::path(path).relative_path()).string());
        args.push_back(origin + path);
      }
      args.emplace_back("--create-dirs");
      rusage usage{};
      RunChild(args, &usage);
      AddCpu(usage);
    }
    numloto::bench::SyncFiles(out);
  });
}

// The same two acquisitions without a window: numloto-cli acquire all, its
// folders under `out`, then every file flushed.
double RunCommand(const std::string& origin, const fs::path& out) {
  return Seconds([&] {
    rusage usage{};
    RunChild({NUMLOTO_CLI, "--data-dir", out.string(), "--site", origin, "-q", "acquire", "all"}, &usage);
    AddCpu(usage);
    numloto::bench::SyncFiles(out.string() + "/dat/");
  });
}

struct TWindowRun {
  double seconds = 0;
  long peakGrowthKiB = 0;
};

TWindowRun RunWindow(const std::string& origin, const std::vector<std::vector<std::string>>& paths,
                     const fs::path& folder, std::size_t files) {
  rusage usage{};
  const std::string out = RunChild({NUMLOTO_NETWORK_WINDOW, folder.string() + "/", origin + paths[0][0],
                                    origin + paths[1][0], std::to_string(files)},
                                   &usage);
  AddCpu(usage);
  TWindowRun run;
  std::istringstream(out) >> run.seconds >> run.peakGrowthKiB;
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
  int Port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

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

}  // namespace

int main(int argc, char** argv) {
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
  setenv("no_proxy", "127.0.0.1", 1);

  char pattern[] = "/tmp/numloto-bench-network-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const numloto::test::TTestCertificates certs(root.string() + "/");
  // The program and curl trust the same throwaway CA.
  setenv("SSL_CERT_FILE", certs.CaFile.c_str(), 1);
  const auto paths = WriteSite(root / "site", pages, pageBytes);
  const std::size_t files = paths[0].size() + paths[1].size();

  THttp11Server h1(root / "site", certs.CertFile, certs.KeyFile);
  numloto::test::THttp2Server h2((root / "site").string(), certs.CertFile, certs.KeyFile,
                                 (root / "nghttpd.log").string(), /*verbose=*/false);

  std::printf("bench_network: %zu pages of %zu bytes (2 index pages), %d runs each, file system %s\n", files, pageBytes,
              runs, numloto::bench::FileSystemOf(root).c_str());
  std::printf("%-8s %-6s %-38s %10s %8s %12s\n", "server", "rtt", "client", "median s", "cpu s", "connections");
  bool met = true;
  int attempt = 0;
  for (const int rtt : rtts) {
    struct TClient {
      const char* server;
      const char* name;
      int serverPort;
      std::function<double(const std::string&, const fs::path&)> run;
      std::vector<double> seconds;
      std::vector<double> cpu;
      std::size_t connections = 0;
    };
    std::vector<TClient> clients = {
        {"HTTP/1.1", "numloto, two acquisitions (TForm1)", h1.Port(),
         [&](const std::string& origin, const fs::path& out) { return RunWindow(origin, paths, out, files).seconds; }},
        {"HTTP/1.1", "numloto-cli acquire all (no window)", h1.Port(),
         [&](const std::string& origin, const fs::path& out) { return RunCommand(origin, out); }},
        {"HTTP/1.1", "curl, one process per index", h1.Port(),
         [&](const std::string& origin, const fs::path& out) {
           return RunCurl(origin, paths, out, certs.CaFile, false);
         }},
        {"HTTP/2", "numloto, two acquisitions (TForm1)", h2.Port(),
         [&](const std::string& origin, const fs::path& out) { return RunWindow(origin, paths, out, files).seconds; }},
        {"HTTP/2", "numloto-cli acquire all (no window)", h2.Port(),
         [&](const std::string& origin, const fs::path& out) { return RunCommand(origin, out); }},
        {"HTTP/2", "curl -Z --parallel-max 6, per index", h2.Port(),
         [&](const std::string& origin, const fs::path& out) {
           return RunCurl(origin, paths, out, certs.CaFile, true);
         }},
        {"HTTP/2", "curl, one process per index", h2.Port(),
         [&](const std::string& origin, const fs::path& out) {
           return RunCurl(origin, paths, out, certs.CaFile, false);
         }},
    };
    std::map<int, std::unique_ptr<numloto::test::TTcpRelay>> relays;
    for (const int port : {h1.Port(), h2.Port()})
      relays[port] = std::make_unique<numloto::test::TTcpRelay>(
          port, numloto::test::TTcpRelay::TOptions{.roundTrip = std::chrono::milliseconds(rtt)});
    // Interleaved: each run goes through every client, starting one later.
    for (int r = 0; r < runs; ++r) {
      for (std::size_t k = 0; k < clients.size(); ++k) {
        TClient& c = clients[(k + static_cast<std::size_t>(r)) % clients.size()];
        numloto::test::TTcpRelay& relay = *relays[c.serverPort];
        const fs::path out = root / ("out" + std::to_string(attempt++));
        fs::create_directories(out);
        numloto::bench::SyncFolder(out);
        const std::size_t before = relay.Connections();
        const double cpuBefore = childCpu;
        c.seconds.push_back(c.run("https://127.0.0.1:" + std::to_string(relay.Port()), out));
        c.cpu.push_back(childCpu - cpuBefore);
        c.connections = relay.Connections() - before;
        fs::remove_all(out);
      }
    }
    for (const TClient& c : clients)
      std::printf("%-8s %3d ms %-38s %10.3f %8.3f %12zu\n", c.server, rtt, c.name, Median(c.seconds), Median(c.cpu),
                  c.connections);
    const double h1Ratio = Median(clients[2].seconds) / Median(clients[0].seconds);
    const double h2Ratio = Median(clients[5].seconds) / Median(clients[3].seconds);
    std::printf("  %d ms: HTTP/1.1 %.2f x curl (target >= 1.00): %s; HTTP/2 %.2f x curl -Z (target >= 1.00): %s\n", rtt,
                h1Ratio, h1Ratio >= 1.0 ? "met" : "MISSED", h2Ratio, h2Ratio >= 1.0 ? "met" : "MISSED");
    met = met && h1Ratio >= 1.0 && h2Ratio >= 1.0;
  }

  // Memory: pages of 1 MiB over HTTP/2, so that what is held shows in the
  // peak resident size.
  if (memoryPages > 0) {
    const auto big = WriteSite(root / "big", memoryPages / 2, std::size_t{1} << 20);
    numloto::test::THttp2Server bigServer((root / "big").string(), certs.CertFile, certs.KeyFile,
                                          (root / "nghttpd-big.log").string(), false);
    numloto::test::TTcpRelay relay(bigServer.Port(), {.roundTrip = std::chrono::milliseconds(5)});
    const fs::path out = root / "out-memory";
    fs::create_directories(out);
    const TWindowRun run =
        RunWindow("https://127.0.0.1:" + std::to_string(relay.Port()), big, out, big[0].size() + big[1].size());
    std::printf(
        "memory: %d pages of 1 MiB over HTTP/2 through TForm1 in %.3f s: peak resident size grew %.1f MiB"
        " (%.1f pages' worth)\n",
        memoryPages, run.seconds, static_cast<double>(run.peakGrowthKiB) / 1024.0,
        static_cast<double>(run.peakGrowthKiB) / 1024.0);
  }
  std::printf("load average (1 min) at the end: %.2f\n", LoadAverage());
  fs::remove_all(root);
  return met ? 0 : 1;
}
