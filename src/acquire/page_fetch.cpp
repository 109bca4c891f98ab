#include "acquire/page_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"

namespace numloto {

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";
// Reads handed to the caller (progress events, buffer) are at most
// kReadChunk bytes; the socket is read in larger pieces, since a system call
// per kilobyte cost four fifths of the throughput.
constexpr std::size_t kReadChunk = 1024;
constexpr long kSocketRead = 128L * 1024;
constexpr long kMaxRedirects = 30;
// The longest a fetch with a tick waits without asking it.
constexpr int kTickMillis = 50;
constexpr int kIdleMillis = 1000;
// Announced lengths up to this are reserved in advance; beyond it the buffer
// grows as bytes really arrive, so a lying header costs nothing.
constexpr curl_off_t kReserveLimit = curl_off_t{1} << 30;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool HasValue(std::string_view headerValue) {
  return std::any_of(headerValue.begin(), headerValue.end(), [](char c) { return !IsBlank(c); });
}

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

TFetchFailure FailureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OK:
      return ffNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ffHost;
    case CURLE_COULDNT_CONNECT:
      return ffConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return ffTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
      return ffCertificate;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
      return ffCutShort;
    default:
      return ffOther;
  }
}

// One read made while the fetch waited for its turn, replayed at the turn.
struct THeldRead {
  std::uint32_t size;
  std::int32_t done;
};

// One GET on the session's multi handle, shared with libcurl's callbacks.
// Errors thrown by the handler or the buffer are kept here and rethrown
// once libcurl's C frames are gone. Until its turn it writes into its own
// buffer and raises nothing.
struct TTransfer {
  explicit TTransfer(CURLM* m) : multi(m), curl(curl_easy_init()) {}
  ~TTransfer() {
    if (inMulti) curl_multi_remove_handle(multi, curl);
    if (curl) curl_easy_cleanup(curl);
  }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  CURLM* multi;
  CURL* curl;
  bool inMulti = false;
  std::string url;
  char errorText[CURL_ERROR_SIZE] = {};

  TPageBuffer own;
  TPageBuffer* buffer = &own;
  const TFetchProgressEvent* onProgress = nullptr;  // set at its turn
  bool current = false;
  std::vector<THeldRead> held;

  bool started = false;
  bool tooLarge = false;
  bool hasLocation = false;
  bool blockEncoded = false;  // the header block being read names an encoding
  bool encoded = false;       // the final response's body is encoded
  long status = 0;
  std::int32_t total = 0;
  std::size_t delivered = 0;  // decoded bytes, the page's own
  std::exception_ptr error;
  bool finished = false;
  CURLcode code = CURLE_OK;

  void Raise(std::int32_t done, TFetchProgressKind kind) const {
    if (current && onProgress && *onProgress) (*onProgress)(total, done, kind);
  }

  // Bytes received: the page's, or the encoded ones when the body is encoded
  // and its encoded length announced, so that Done meets Total at the end.
  std::int32_t Done() const {
    if (!encoded || total == 0) return static_cast<std::int32_t>(delivered);
    curl_off_t raw = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &raw);
    return static_cast<std::int32_t>(std::clamp<curl_off_t>(raw, 0, total));
  }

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
    if (length > 0 && length <= kReserveLimit) buffer->Reserve(static_cast<std::size_t>(length));
    Raise(0, pkStart);
    return true;
  }

  // False, with nothing delivered, when the read would carry the page past
  // what the events can count.
  bool Read(const char* bytes, std::size_t n) {
    if (n > kMaxPageBytes - delivered) {
      tooLarge = true;
      return false;
    }
    delivered += n;
    const std::int32_t done = Done();
    if (current) {
      Raise(done, pkRead);
    } else {
      held.push_back({static_cast<std::uint32_t>(n), done});
    }
    buffer->Write(bytes, n);
    return true;
  }

  // From now on events go to `handler` and bytes to `target`; what arrived
  // before reaches them first, read by read.
  void TakeTurn(TPageBuffer& target, const TFetchProgressEvent& handler) {
    current = true;
    onProgress = &handler;
    if (started) {
      Raise(0, pkStart);
      std::size_t at = 0;
      for (const THeldRead& r : held) {
        Raise(r.done, pkRead);
        target.Write(own.Data().data() + at, r.size);
        at += r.size;
      }
    }
    held = {};
    own.Clear();
    buffer = &target;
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
      t.encoded = std::exchange(t.blockEncoded, false);
      if (!interim && !redirected && !t.Start()) return 0;
    } else if (StartsWithNoCase(line, "location:")) {
      t.hasLocation = HasValue(line.substr(9));
    } else if (StartsWithNoCase(line, "content-encoding:")) {
      std::string_view value = line.substr(17);
      while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
      while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
      t.blockEncoded = !value.empty() && !StartsWithNoCase(value, "identity");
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

// A fetch ahead of its turn that its shared connection took down with it is
// fetched again when its turn comes, as it would have been on its own.
bool LostWithItsConnection(const TTransfer& t) {
  return t.finished && !t.error && !t.tooLarge && (FailureOf(t.code) == ffCutShort || t.code == CURLE_HTTP2);
}

}  // namespace

struct TFetchSession::TImpl {
  explicit TImpl(const TFetchLimits& l) : limits(l) {
    GlobalInit();
    multi = curl_multi_init();
    share = curl_share_init();
    if (multi) {
      // As kind to the site as one browser tab: one connection per host,
      // shared as streams where the server speaks HTTP/2.
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
      curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    }
    if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
    if (list) headers = curl_slist_append(list, "Pragma: no-cache");
    if (!headers) curl_slist_free_all(list);
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) caFile = file;
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) caDir = dir;
  }
  ~TImpl() {
    transfers.clear();
    if (multi) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
    if (headers) curl_slist_free_all(headers);
  }
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;

  std::unique_ptr<TTransfer> NewTransfer(const std::string& url);
  void Collect();
  // Moves every fetch on as far as it can go without waiting.
  void Send() {
    int running = 0;
    if (multi && curl_multi_perform(multi, &running) == CURLM_OK) Collect();
  }
  CURLcode Wait(TTransfer& t, const TFetchTick& onTick, bool& cancelled);

  TFetchLimits limits;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  curl_slist* headers = nullptr;
  std::string caFile;
  std::string caDir;
  std::map<TId, std::unique_ptr<TTransfer>> transfers;
  TId next = 1;
  bool multiplexed = false;
};

std::unique_ptr<TTransfer> TFetchSession::TImpl::NewTransfer(const std::string& url) {
  auto t = std::make_unique<TTransfer>(multi);
  t->url = RequestUrl(url);
  CURL* curl = t->curl;
  if (!curl || !multi || !headers) {
    t->finished = true;
    t->code = CURLE_OUT_OF_MEMORY;
    return t;
  }
  curl_easy_setopt(curl, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // "" asks for every encoding this libcurl decodes, and decodes them.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Wait for the host's one connection rather than open another.
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  if (share) curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  if (!caDir.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, caDir.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.ConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.StallSeconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kSocketRead);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    t->finished = true;
    t->code = CURLE_OUT_OF_MEMORY;
    return t;
  }
  t->inMulti = true;
  return t;
}

// Takes in every fetch that ended, whoever's turn it is.
void TFetchSession::TImpl::Collect() {
  int left = 0;
  while (const CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* curl = msg->easy_handle;
    const CURLcode code = msg->data.result;
    char* user = nullptr;
    curl_easy_getinfo(curl, CURLINFO_PRIVATE, &user);
    auto* t = reinterpret_cast<TTransfer*>(user);
    t->finished = true;
    t->code = code;
    long version = 0;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0)
      multiplexed =
          version == static_cast<long>(CURL_HTTP_VERSION_2_0) || version == static_cast<long>(CURL_HTTP_VERSION_3);
    curl_multi_remove_handle(multi, curl);
    t->inMulti = false;
  }
}

// Moves every fetch on until `t` ends, awake at least every kTickMillis to
// ask `onTick` whether to go on: a server that sends nothing cannot hold
// the caller.
CURLcode TFetchSession::TImpl::Wait(TTransfer& t, const TFetchTick& onTick, bool& cancelled) {
  for (bool first = true;; first = false) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    Collect();
    // `onTick` is asked once libcurl has sent what it could, so that what the
    // caller does meanwhile (a window painting) overlaps the server's answer;
    // and at least once each turn, even when the fetch ended at once.
    if (!t.finished || first) {
      if (onTick && onTick()) {
        cancelled = true;
        if (t.inMulti) curl_multi_remove_handle(multi, t.curl);
        t.inMulti = false;
        return CURLE_ABORTED_BY_CALLBACK;
      }
    }
    if (t.finished) return t.code;
    if (curl_multi_poll(multi, nullptr, 0, onTick ? kTickMillis : kIdleMillis, nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
  }
}

TFetchSession::TFetchSession(const TFetchLimits& limits) : impl_(std::make_unique<TImpl>(limits)) {}

TFetchSession::~TFetchSession() = default;

TFetchSession::TId TFetchSession::Start(const std::string& Url) {
  const TId id = impl_->next++;
  impl_->transfers.emplace(id, impl_->NewTransfer(Url));
  return id;
}

void TFetchSession::StopAll() { impl_->transfers.clear(); }

bool TFetchSession::Multiplexed() const { return impl_->multiplexed; }

bool TFetchSession::Finish(TId id, TPageBuffer& Buffer, const TFetchProgressEvent& OnProgress, TFetchResult* Result,
                           const TFetchTick& OnTick) {
  TFetchResult ignored;
  TFetchResult& result = Result ? *Result : ignored;
  result = TFetchResult{};
  auto it = impl_->transfers.find(id);
  if (it == impl_->transfers.end()) throw std::invalid_argument("no such fetch in this session");
  std::unique_ptr<TTransfer> t = std::move(it->second);
  impl_->transfers.erase(it);
  if (LostWithItsConnection(*t)) t = impl_->NewTransfer(t->url);

  t->TakeTurn(Buffer, OnProgress);
  if (t->error) std::rethrow_exception(t->error);
  // A fetch already in is still a turn the tick may cancel; and the fetches
  // started since the last wait go out now, not at the next one.
  CURLcode rc = t->code;
  if (!t->finished) {
    rc = impl_->Wait(*t, OnTick, result.Cancelled);
  } else if (OnTick && OnTick()) {
    result.Cancelled = true;
    rc = CURLE_ABORTED_BY_CALLBACK;
  } else {
    impl_->Send();
  }
  if (t->error) std::rethrow_exception(t->error);
  // A last response that libcurl did not follow further is final too.
  if (!t->started && !t->tooLarge && rc == CURLE_OK) t->Start();

  if (rc != CURLE_OK) {
    result.Error = t->errorText[0] ? t->errorText : curl_easy_strerror(rc);
    result.Failure = FailureOf(rc);
  }
  result.Status = static_cast<int>(t->status);
  result.TooLarge = t->tooLarge;
  if (!t->started) return false;

  t->Raise(t->Done(), pkDone);
  Buffer.SetPosition(0);
  return true;
}

bool CanConnect() { return true; }

bool FetchUrl(TPageBuffer& Buffer, const std::string& Url, const TFetchProgressEvent& OnProgress, TFetchResult* Result,
              const TFetchTick& OnTick) {
  if (!CanConnect()) {
    if (Result) *Result = TFetchResult{};
    return false;
  }
  TFetchSession session;
  return session.Finish(session.Start(Url), Buffer, OnProgress, Result, OnTick);
}

}  // namespace numloto
