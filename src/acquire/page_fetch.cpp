#include "acquire/page_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>

#include "text/ascii.h"
#include "text/scope_exit.h"

namespace numloto {

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";
// Reads handed to the caller (progress events, buffer) are at most
// kReadChunk bytes; the socket is read in larger pieces, since a system call
// per kilobyte cost four fifths of the throughput.
constexpr std::size_t kReadChunk = 1024;
constexpr long kSocketRead = 128 * 1024;
constexpr long kConnectSeconds = 60;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 30;
// The longest a fetch with a tick waits without asking it.
constexpr int kTickMillis = 50;
// Announced lengths up to this are reserved in advance; beyond it the buffer
// grows as bytes really arrive, so a lying header costs nothing.
constexpr curl_off_t kReserveLimit = curl_off_t{1} << 30;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one easy handle and its header list; both freed on every way out.
class TCurlEasy {
 public:
  TCurlEasy() : curl_(curl_easy_init()) {}
  ~TCurlEasy() {
    if (curl_) curl_easy_cleanup(curl_);
    if (headers_) curl_slist_free_all(headers_);
  }
  TCurlEasy(const TCurlEasy&) = delete;
  TCurlEasy& operator=(const TCurlEasy&) = delete;

  CURL* get() const { return curl_; }
  bool AddHeader(const char* header) {
    curl_slist* list = curl_slist_append(headers_, header);
    if (!list) return false;
    headers_ = list;
    return true;
  }
  curl_slist* Headers() const { return headers_; }

 private:
  CURL* curl_;
  curl_slist* headers_ = nullptr;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// libcurl refuses a URL holding a blank or a control character, so these
// go percent-encoded, as a browser sends a blank.
std::string RequestUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) {
      AppendPercentEscape(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

// State of one transfer, shared with libcurl's callbacks. Errors thrown by
// the handler or the buffer are kept here and rethrown once libcurl's C
// frames are gone.
struct TTransfer {
  TTransfer(CURL* c, TPageBuffer& b, const TFetchProgressEvent& p) : curl(c), buffer(b), onProgress(p) {}

  CURL* curl;
  TPageBuffer& buffer;
  const TFetchProgressEvent& onProgress;
  bool started = false;
  bool tooLarge = false;
  bool hasLocation = false;
  long status = 0;
  std::int32_t total = 0;
  std::size_t done = 0;
  std::exception_ptr error;

  // The final response's headers are in: from here on the URL counts as
  // opened, unless it announces more than the events can count (false,
  // nothing raised).
  bool Start() {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > static_cast<curl_off_t>(kMaxPageBytes)) {
      tooLarge = true;
      return false;
    }
    started = true;
    total = length > 0 ? static_cast<std::int32_t>(length) : 0;
    if (length > 0 && length <= kReserveLimit) buffer.Reserve(static_cast<std::size_t>(length));
    if (onProgress) onProgress(total, 0, pkStart);
    return true;
  }

  // False, with nothing delivered, when the read would carry the page past
  // what the events can count.
  bool Read(const char* bytes, std::size_t n) {
    if (n > kMaxPageBytes - done) {
      tooLarge = true;
      return false;
    }
    done += n;
    if (onProgress) onProgress(total, static_cast<std::int32_t>(done), pkRead);
    buffer.Write(bytes, n);
    return true;
  }
};

// Sees the headers of every response on the way (redirects, 1xx) and of the
// trailers after a chunked body. A header block that ends without a redirect
// to follow is the final response's.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (t.error) return 0;
  if (t.started) return n;
  try {
    std::string_view line(data, n);
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
      const bool interim = code < 200;
      const bool redirected = code >= 300 && code < 400 && t.hasLocation;
      t.hasLocation = false;
      if (!interim && !redirected && !t.Start()) return 0;
    } else if (StartsWithNoCase(line, "location:")) {
      line.remove_prefix(9);
      t.hasLocation = std::any_of(line.begin(), line.end(), [](char c) { return !IsBlank(c); });
    }
    return n;
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (t.error) return CURL_WRITEFUNC_ERROR;
  try {
    if (!t.started && !t.Start()) return CURL_WRITEFUNC_ERROR;
    for (size_t at = 0; at < n; at += kReadChunk)
      if (!t.Read(data + at, std::min(kReadChunk, n - at))) return CURL_WRITEFUNC_ERROR;
    return n;
  } catch (...) {
    t.error = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
}

// curl_easy_perform, but awake at least every kTickMillis to ask `onTick`
// whether to go on: a server that sends nothing cannot hold the caller.
CURLcode Perform(CURL* curl, const TFetchTick& onTick, bool& cancelled) {
  if (!onTick) return curl_easy_perform(curl);
  CURLM* multi = curl_multi_init();
  const TScopeExit cleanup([&] {
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
  });
  if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  for (int running = 1;;) {
    if (onTick()) {
      cancelled = true;
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (!running) break;
    if (curl_multi_poll(multi, nullptr, 0, kTickMillis, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
  }
  int left = 0;
  const CURLMsg* msg = curl_multi_info_read(multi, &left);
  return msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
}

}  // namespace

bool CanConnect() { return true; }

bool FetchUrl(TPageBuffer& Buffer, const std::string& Url, const TFetchProgressEvent& OnProgress, TFetchResult* Result,
              const TFetchTick& OnTick) {
  TFetchResult ignored;
  TFetchResult& result = Result ? *Result : ignored;
  result = TFetchResult{};
  if (!CanConnect()) return false;

  GlobalInit();
  TCurlEasy easy;
  CURL* curl = easy.get();
  if (!curl || !easy.AddHeader("Cache-Control: no-cache") || !easy.AddHeader("Pragma: no-cache")) {
    result.Error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return false;
  }

  const std::string url = RequestUrl(Url);
  TTransfer t{curl, Buffer, OnProgress};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.Headers());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kSocketRead);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  const CURLcode rc = Perform(curl, OnTick, result.Cancelled);
  if (t.error) std::rethrow_exception(t.error);
  // A last response that libcurl did not follow further is final too.
  if (!t.started && !t.tooLarge && rc == CURLE_OK) t.Start();

  if (rc != CURLE_OK) result.Error = errorText[0] ? errorText : curl_easy_strerror(rc);
  result.Status = static_cast<int>(t.status);
  result.TooLarge = t.tooLarge;
  if (!t.started) return false;

  if (OnProgress) OnProgress(t.total, static_cast<std::int32_t>(t.done), pkDone);
  Buffer.SetPosition(0);
  return true;
}

}  // namespace numloto
