// Link extraction from an index page, and what the acquisition makes of
// each link: the input is an index page, served with every page it links
// to (or "not found", for some) by a server of this process on 127.0.0.1,
// and fetched by the real run into a folder of its own.
//
// Properties: a link is the text between a line's first href=" and the
// next '"'; the run either ends or refuses a name with EFCreateError,
// nothing else; it finds a URL for each line holding a link; what it saves
// is the index page as served and, directly in the download folder under
// the name of one of those URLs, pages from the server, with nothing left
// beside them and nothing written outside the folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "acquire/acquisition.h"
#include "fuzz_support.h"
#include "scratch_folder.h"
#include "text/cp932.h"
#include "text/errors.h"
#include "text/line_list.h"

namespace {

using namespace numloto;
namespace fs = std::filesystem;

// Index pages with more links than this have their links read, but are not
// fetched: one more page shows nothing the first ones do not.
constexpr int kMaxFetched = 12;

constexpr std::string_view kIndexPath = "/dir/index.html";
constexpr std::string_view kPagePrefix = "page ";
// Pages whose path holds this are not found.
constexpr std::string_view kFailing = "fail";
// A request longer than this ends its connection; the acquisition's are
// far shorter, even for the longest link an input can hold.
constexpr std::size_t kRequestLimit = std::size_t{64} * 1024;

// An HTTP/1.1 server on 127.0.0.1 answering every GET: the index page at
// kIndexPath, 404 for a path holding kFailing, "page <path>" anywhere else.
class TSite {
 public:
  TSite() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // NOLINTBEGIN(*-reinterpret-cast): the socket calls' own types
    FUZZ_CHECK(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(::listen(listener_, 16) == 0);
    FUZZ_CHECK(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    // NOLINTEND(*-reinterpret-cast)
    port_ = ntohs(address.sin_port);
    std::thread([this] { Accept(); }).detach();
  }
  TSite(const TSite&) = delete;
  TSite& operator=(const TSite&) = delete;

  std::string IndexUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(kIndexPath); }
  void SetIndex(std::string_view page) {
    const std::lock_guard lock(mutex_);
    index_ = page;
  }

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) std::thread([this, fd] { Serve(fd); }).detach();
    }
  }

  // Nothing here allocates: a serving thread may be amid a response when an
  // input's run ends, and libFuzzer's leak check, run then, has reported
  // the blocks held only by such a thread as leaked.
  void Serve(int fd) {
    char in[kRequestLimit];
    std::size_t used = 0;
    for (;;) {
      const std::string_view request(in, used);
      const std::size_t end = request.find("\r\n\r\n");
      if (end == std::string_view::npos) {
        if (used == sizeof in) break;
        const ssize_t n = ::recv(fd, in + used, sizeof in - used, 0);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        continue;
      }
      const std::size_t pathStart = request.find(' ') + 1;
      const std::string_view path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
      bool sent = false;
      if (path == kIndexPath) {
        const std::lock_guard lock(mutex_);
        sent = Respond(fd, "200 OK", index_, {});
      } else if (path.find(kFailing) != std::string_view::npos) {
        sent = Respond(fd, "404 Not Found", {}, {});
      } else {
        sent = Respond(fd, "200 OK", kPagePrefix, path);
      }
      if (!sent) break;
      used -= end + 4;
      std::memmove(in, in + end + 4, used);
    }
    ::close(fd);
  }

  // A response whose body is first followed by second, in one write where
  // the socket takes it (a second small write would wait on a delayed ACK).
  static bool Respond(int fd, const char* status, std::string_view first, std::string_view second) {
    char head[128];
    const int headLength = std::snprintf(head, sizeof head, "HTTP/1.1 %s\r\nContent-Length: %zu\r\n\r\n", status,
                                         first.size() + second.size());
    std::array<iovec, 3> parts{
        {{head, static_cast<std::size_t>(headLength)},
         {const_cast<char*>(first.data()), first.size()},      // NOLINT(*-const-cast): sendmsg's type
         {const_cast<char*>(second.data()), second.size()}}};  // NOLINT(*-const-cast)
    std::size_t next = 0;
    while (next < parts.size()) {
      msghdr message{};
      message.msg_iov = &parts[next];
      message.msg_iovlen = parts.size() - next;
      ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
      if (n < 0) return false;
      for (; next < parts.size() && static_cast<std::size_t>(n) >= parts[next].iov_len; ++next)
        n -= static_cast<ssize_t>(parts[next].iov_len);
      if (next < parts.size()) {
        parts[next].iov_base = static_cast<char*>(parts[next].iov_base) + n;
        parts[next].iov_len -= static_cast<std::size_t>(n);
      }
    }
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string index_;
};

// Nothing this process fetches may go through a proxy the machine names:
// every packet stays on this machine.
void NoProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  ::setenv("no_proxy", "*", 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool noProxy = (NoProxy(), true);
  static TSite site;
  static const fuzz::TScratchFolder scratch;
  (void)noProxy;
  const std::string_view page(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)

  TLineList lines;
  lines.SetText(page);
  int links = 0;
  for (const std::string& line : lines.Lines()) {
    std::string_view link;
    if (!FindLink(line, link)) continue;
    ++links;
    FUZZ_CHECK(link.find('"') == std::string_view::npos);
    FUZZ_CHECK(line.find("href=\"" + std::string(link) + "\"") != std::string::npos);
  }
  if (links > kMaxFetched) return 0;

  const std::string datDir = scratch.Path() + "dat/";
  std::error_code ignored;
  fs::remove_all(datDir, ignored);
  site.SetIndex(page);
  TPageBuffer buffer;
  TLineList indexLines;
  TLineList urls;
  TGaugeState gauge;
  TLogLines log;
  TAcquireContext ctx{buffer, indexLines, urls, gauge, {}, datDir, log};
  bool refused = false;
  try {
    const TAcquireOutcome outcome = AcquirePages(ctx, site.IndexUrl());
    FUZZ_CHECK(outcome.IndexFailed == page.empty() && !outcome.Cancelled);
    FUZZ_CHECK(outcome.Pages == (page.empty() ? 0 : links) && outcome.FailedPages <= outcome.Pages);
  } catch (const EFCreateError&) {
    refused = true;
  }
  if (!page.empty() && !refused) FUZZ_CHECK(urls.Count() == links);

  // Only the download folder, holding only pages.
  for (const auto& entry : fs::directory_iterator(scratch.Path())) FUZZ_CHECK(entry.path().filename() == "dat");
  if (!fs::exists(datDir)) return 0;
  for (const auto& entry : fs::directory_iterator(datDir)) {
    FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink());
    const std::string name = entry.path().filename().string();
    std::string bytes;
    {
      std::FILE* file = std::fopen(entry.path().c_str(), "rb");
      FUZZ_CHECK(file != nullptr);
      char chunk[4096];
      for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
      std::fclose(file);
    }
    if (name == "index.html" && bytes == page) continue;
    FUZZ_CHECK(bytes.starts_with(kPagePrefix));
    FUZZ_CHECK(std::any_of(urls.Lines().begin(), urls.Lines().end(),
                           [&](const std::string& url) { return Cp932ToFileName(UrlFileName(url)) == name; }));
  }
  return 0;
}
