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

#include "acquire/content_decoding.h"
#include "text/ascii.h"

namespace numloto {

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";
// Reads handed to the caller (progress events, buffer) are at most
// kReadChunk bytes; the socket is read in larger pieces, since a system call
// per kilobyte cost four fifths of the throughput.
constexpr std::size_t kReadChunk = 1024;
constexpr long kSocketRead = 128L * 1024;
// A stream of an HTTP/2 connection is handed its bytes from the
// connection's own reads (32 KiB at a time): a larger buffer per stream
// would only hold memory while up to kMaxStreams of them wait their turn.
constexpr long kStreamRead = 32L * 1024;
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

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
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

bool LostConnection(CURLcode rc) { return FailureOf(rc) == ffCutShort || rc == CURLE_HTTP2; }

// One read made while the fetch waited for its turn, replayed at the turn.
struct THeldRead {
  std::uint32_t size;
  std::int32_t done;
};

struct TTransfer;

// What a session's fetches share: the handles, the bytes the waiting ones
// hold, and what is known of connections their responses broke.
struct TSessionCore {
  TFetchLimits limits;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  curl_slist* headers = nullptr;
  std::string caFile;
  std::string caDir;
  std::map<TFetchSession::TId, std::unique_ptr<TTransfer>> transfers;  // waiting for their turn
  TFetchSession::TId next = 1;
  bool multiplexed = false;

  std::size_t held = 0;
  std::size_t mostHeld = 0;

  // Connections broken while libcurl read a response (its HTTP/2 layer gave
  // up on the input), libcurl's words for the last, and per break the
  // fetches that had a response's status but not the end of its headers.
  std::uint64_t breaks = 0;
  std::string breakText;
  std::map<std::uint64_t, int> suspects;

  // Whether `n` more bytes may be held for `t`, after letting go of what
  // fetches further from their turn hold; false lets go of `t` too.
  bool MakeRoom(TTransfer& t, std::size_t n);
  void Drop(TTransfer& t);
};

// One GET on the session's multi handle, shared with libcurl's callbacks.
// Errors thrown by the handler or the buffer are kept here and rethrown
// once libcurl's C frames are gone. Until its turn it writes into its own
// buffer and raises nothing.
struct TTransfer {
  TTransfer(TSessionCore& s, TFetchSession::TId i, std::string u, TFetchConditions c)
      : session(s),
        id(i),
        source(std::move(u)),
        conditions(std::move(c)),
        url(RequestUrl(source)),
        https(StartsWithNoCase(url, "https:")),
        curl(curl_easy_init()),
        breaksAtStart(s.breaks) {}
  ~TTransfer() {
    if (inMulti) curl_multi_remove_handle(session.multi, curl);
    if (curl) curl_easy_cleanup(curl);
    if (headers) curl_slist_free_all(headers);
    if (!current) session.held -= own.Size();
  }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  TSessionCore& session;
  TFetchSession::TId id;
  std::string source;  // the URL as given
  TFetchConditions conditions;
  std::string url;  // as requested
  bool https;
  CURL* curl;
  curl_slist* headers = nullptr;
  bool inMulti = false;
  char errorText[CURL_ERROR_SIZE] = {};

  TPageBuffer own;
  TPageBuffer* buffer = &own;
  const TFetchProgressEvent* onProgress = nullptr;  // set at its turn
  bool current = false;
  std::vector<THeldRead> heldReads;

  // The header block being read.
  bool hasLocation = false;
  std::string blockCodings;
  std::string blockETag;
  std::string blockLastModified;
  bool insecureRedirect = false;  // a redirect from https to http came

  bool started = false;
  bool tooLarge = false;
  TContentDecoder decoder;
  bool codingFailed = false;
  std::string etag;
  std::string lastModified;
  long status = 0;
  std::int32_t total = 0;
  std::size_t delivered = 0;  // decoded bytes, the page's own
  std::uint64_t raw = 0;      // bytes of the body as sent
  std::exception_ptr error;
  bool finished = false;
  CURLcode code = CURLE_OK;

  // Let go of to keep the session's bound: asked again later. `expect` is
  // what it is likely to bring then.
  bool dropped = false;
  std::size_t expect = 0;

  // Connection breaks: how many the session had seen when this started,
  // the one it is suspected of, and whether it was found to be the cause.
  std::uint64_t breaksAtStart;
  std::uint64_t suspectOf = 0;
  bool brokeConnection = false;

  void Raise(std::int32_t done, TFetchProgressKind kind) const {
    if (current && onProgress && *onProgress) (*onProgress)(total, done, kind);
  }

  // Bytes received: the page's, or the encoded ones when the body is encoded
  // and its encoded length announced, so that Done meets Total at the end.
  std::int32_t Done() const {
    if (!decoder.Active() || total == 0) return static_cast<std::int32_t>(delivered);
    return static_cast<std::int32_t>(std::min<std::uint64_t>(raw, static_cast<std::uint64_t>(total)));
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
    if (current && length > 0 && length <= kReserveLimit) buffer->Reserve(static_cast<std::size_t>(length));
    Raise(0, pkStart);
    return true;
  }

  // False, with nothing delivered, when the read would carry the page past
  // what the events can count, or past what the session may hold.
  bool Read(const char* bytes, std::size_t n) {
    if (n > kMaxPageBytes - delivered) {
      tooLarge = true;
      return false;
    }
    if (!current && !session.MakeRoom(*this, n)) return false;
    delivered += n;
    const std::int32_t done = Done();
    if (current) {
      Raise(done, pkRead);
    } else {
      heldReads.push_back({static_cast<std::uint32_t>(n), done});
    }
    buffer->Write(bytes, n);
    if (!current) {
      session.held += n;
      session.mostHeld = std::max(session.mostHeld, session.held);
    }
    return true;
  }

  bool Deliver(const char* bytes, std::size_t n) {
    for (std::size_t at = 0; at < n; at += kReadChunk)
      if (!Read(bytes + at, std::min(kReadChunk, n - at))) return false;
    return true;
  }

  // From now on events go to `handler` and bytes to `target`; what arrived
  // before reaches them first, read by read.
  void TakeTurn(TPageBuffer& target, const TFetchProgressEvent& handler) {
    current = true;
    onProgress = &handler;
    session.held -= own.Size();
    if (started) {
      Raise(0, pkStart);
      std::size_t at = 0;
      for (const THeldRead& r : heldReads) {
        Raise(r.done, pkRead);
        target.Write(own.Data().data() + at, r.size);
        at += r.size;
      }
    }
    heldReads = {};
    own.Clear();
    buffer = &target;
  }

  // The status of a response arrived, but not the end of its headers.
  bool HeadersUnfinished() const {
    curl_header* h = nullptr;
    return !started && curl_easy_header(curl, ":status", 0, CURLH_PSEUDO, -1, &h) == CURLHE_OK;
  }

  // Its connection died with it: when libcurl had given up on that
  // connection's input while this response's headers were coming in, it
  // is suspected of the break.
  void ConnectionDied() {
    if (suspectOf == 0 && session.breaks > breaksAtStart && HeadersUnfinished()) {
      suspectOf = session.breaks;
      ++session.suspects[suspectOf];
    }
  }

  // The only fetch suspected of its break caused it.
  bool FoundToBreak() {
    if (suspectOf != 0 && session.suspects[suspectOf] == 1) brokeConnection = true;
    return brokeConnection;
  }
};

bool TSessionCore::MakeRoom(TTransfer& t, std::size_t n) {
  for (auto it = transfers.rbegin(); held + n > limits.HeldBytes && it != transfers.rend() && it->first > t.id; ++it)
    if (!it->second->dropped && it->second->own.Size() != 0) Drop(*it->second);
  if (held + n <= limits.HeldBytes) return true;
  Drop(t);
  return false;
}

void TSessionCore::Drop(TTransfer& t) {
  held -= t.own.Size();
  t.expect = std::max(static_cast<std::size_t>(t.total), t.delivered);
  t.own.Clear();
  t.heldReads = {};
  t.dropped = true;
}

// Sees the headers of every response on the way (redirects, 1xx) and of the
// trailers after a chunked body. A header block that ends without a redirect
// to follow is the final response's.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (t.error || t.dropped) return 0;
  if (t.started) return n;
  try {
    std::string_view line(data, n);
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
      const bool interim = code < 200;
      const bool redirected = code >= 300 && code < 400 && t.hasLocation;
      if (interim || redirected) return n;
      t.etag = t.blockETag;
      t.lastModified = t.blockLastModified;
      t.insecureRedirect = false;
      if (!t.Start()) return 0;
      if (!t.decoder.SetCodings(t.blockCodings)) {
        t.codingFailed = true;
        return 0;
      }
    } else if (StartsWithNoCase(line, "http/")) {
      t.hasLocation = false;
      t.blockCodings.clear();
      t.blockETag.clear();
      t.blockLastModified.clear();
    } else if (StartsWithNoCase(line, "location:")) {
      const std::string_view target = Trim(line.substr(9));
      t.hasLocation = !target.empty();
      if (t.https && StartsWithNoCase(target, "http:")) t.insecureRedirect = true;
    } else if (StartsWithNoCase(line, "content-encoding:")) {
      if (!t.blockCodings.empty()) t.blockCodings += ',';
      t.blockCodings += Trim(line.substr(17));
    } else if (StartsWithNoCase(line, "etag:")) {
      t.blockETag = Trim(line.substr(5));
    } else if (StartsWithNoCase(line, "last-modified:")) {
      t.blockLastModified = Trim(line.substr(14));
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
  if (t.error || t.dropped) return CURL_WRITEFUNC_ERROR;
  try {
    if (!t.started && !t.Start()) return CURL_WRITEFUNC_ERROR;
    t.raw += n;
    if (!t.decoder.Active()) return t.Deliver(data, n) ? n : CURL_WRITEFUNC_ERROR;
    if (t.decoder.Write(data, n, [&t](const char* p, std::size_t m) { return t.Deliver(p, m); })) return n;
    if (!t.tooLarge && !t.dropped && !t.error) t.codingFailed = true;
    return CURL_WRITEFUNC_ERROR;
  } catch (...) {
    t.error = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
}

// libcurl's own account of a transfer, read for two events: the HTTP/2
// layer giving up on a connection's input, and a request about to be sent
// again because its connection died.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_TEXT) return 0;
  auto& t = *static_cast<TTransfer*>(user);
  const std::string_view text(data, size);
  if (text.find("nghttp2_session_mem_recv() returned") != std::string_view::npos) {
    ++t.session.breaks;
    t.session.breakText = Trim(text);
  } else if (text.starts_with("Connection died, retrying")) {
    t.ConnectionDied();
  }
  return 0;
}

// Before each request, the first and any libcurl sends again on a new
// connection: a response that broke the connection is not asked again.
int OnRequest(void* user, char*, char*, int, int) {
  auto& t = *static_cast<TTransfer*>(user);
  return t.FoundToBreak() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// A fetch ahead of its turn that its shared connection took down with it is
// fetched again when its turn comes, as it would have been on its own,
// unless it was what broke the connection.
bool LostWithItsConnection(TTransfer& t) {
  return t.finished && !t.error && !t.tooLarge && LostConnection(t.code) && !t.FoundToBreak();
}

}  // namespace

struct TFetchSession::TImpl : TSessionCore {
  explicit TImpl(const TFetchLimits& l) {
    limits = l;
    GlobalInit();
    multi = curl_multi_init();
    share = curl_share_init();
    if (multi) {
      // As kind to the site as one browser tab: one connection per host,
      // shared as streams where the server speaks HTTP/2.
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
      curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
      curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(kMaxStreams));
    }
    if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    const std::string accept = std::string("Accept-Encoding: ") + kAcceptedCodings;
    for (const char* h : {"Cache-Control: no-cache", "Pragma: no-cache", accept.c_str()}) {
      curl_slist* list = curl_slist_append(headers, h);
      if (!list) {
        curl_slist_free_all(headers);
        headers = nullptr;
        break;
      }
      headers = list;
    }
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

  std::unique_ptr<TTransfer> NewTransfer(TId id, const std::string& url, const TFetchConditions& conditions);
  // One pass of libcurl over every fetch, then the ended and the let go.
  bool Perform();
  void Collect();
  // Moves every fetch on as far as it can go without waiting.
  void Send() { Perform(); }
  CURLcode Wait(TTransfer& t, const TFetchTick& onTick, bool& cancelled);
  // Asks again, nearest first, what was let go while the bound allows it.
  void Resume();
};

std::unique_ptr<TTransfer> TFetchSession::TImpl::NewTransfer(TId id, const std::string& url,
                                                             const TFetchConditions& conditions) {
  auto t = std::make_unique<TTransfer>(*this, id, url, conditions);
  CURL* curl = t->curl;
  // The session's headers, then this request's conditions.
  bool listed = headers != nullptr;
  for (const curl_slist* h = headers; h && listed; h = h->next) {
    curl_slist* list = curl_slist_append(t->headers, h->data);
    listed = list != nullptr;
    if (list) t->headers = list;
  }
  for (const auto& [name, value] : {std::pair{"If-None-Match: ", &conditions.IfNoneMatch},
                                    std::pair{"If-Modified-Since: ", &conditions.IfModifiedSince}}) {
    if (value->empty() || !listed) continue;
    curl_slist* list = curl_slist_append(t->headers, (name + *value).c_str());
    listed = list != nullptr;
    if (list) t->headers = list;
  }
  if (!curl || !multi || !listed) {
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
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers);
  // The body arrives as sent and is decoded here, where a coding that stops
  // before its end is seen.
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Wait for the host's one connection rather than open another.
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  if (share) curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // What was asked over TLS never goes on in the clear.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, t->https ? "https" : "http,https");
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
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, multiplexed ? kStreamRead : kSocketRead);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnRequest);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, t.get());
  // Read by OnDebug, never printed.
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &OnDebug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, t.get());
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    t->finished = true;
    t->code = CURLE_OUT_OF_MEMORY;
    return t;
  }
  t->inMulti = true;
  return t;
}

bool TFetchSession::TImpl::Perform() {
  int running = 0;
  if (!multi || curl_multi_perform(multi, &running) != CURLM_OK) return false;
  Collect();
  // What was let go stops travelling (over HTTP/2 its stream is reset).
  for (auto& [id, t] : transfers) {
    if (t->dropped && t->inMulti) {
      curl_multi_remove_handle(multi, t->curl);
      t->inMulti = false;
    }
  }
  return true;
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
    if (!t->dropped) {
      t->finished = true;
      t->code = code;
      if (LostConnection(code)) t->ConnectionDied();
    }
    curl_multi_remove_handle(multi, curl);
    t->inMulti = false;
    if (t->dropped) continue;
    long version = 0;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0)
      multiplexed =
          version == static_cast<long>(CURL_HTTP_VERSION_2_0) || version == static_cast<long>(CURL_HTTP_VERSION_3);
  }
}

// Moves every fetch on until `t` ends, awake at least every kTickMillis to
// ask `onTick` whether to go on: a server that sends nothing cannot hold
// the caller.
CURLcode TFetchSession::TImpl::Wait(TTransfer& t, const TFetchTick& onTick, bool& cancelled) {
  for (bool first = true;; first = false) {
    if (!Perform()) return CURLE_FAILED_INIT;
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

void TFetchSession::TImpl::Resume() {
  std::size_t expected = held;
  for (auto& [id, t] : transfers) {
    if (!t->dropped) continue;
    if (expected + t->expect > limits.HeldBytes) break;
    expected += t->expect;
    t = NewTransfer(id, t->source, t->conditions);
  }
}

TFetchSession::TFetchSession(const TFetchLimits& limits) : impl_(std::make_unique<TImpl>(limits)) {}

TFetchSession::~TFetchSession() = default;

TFetchSession::TId TFetchSession::Start(const std::string& Url, const TFetchConditions& Conditions) {
  const TId id = impl_->next++;
  impl_->transfers.emplace(id, impl_->NewTransfer(id, Url, Conditions));
  return id;
}

void TFetchSession::StopAll() { impl_->transfers.clear(); }

bool TFetchSession::Multiplexed() const { return impl_->multiplexed; }

std::size_t TFetchSession::InFlight() const { return impl_->transfers.size(); }

std::size_t TFetchSession::MostHeld() const { return impl_->mostHeld; }

bool TFetchSession::Finish(TId id, TPageBuffer& Buffer, const TFetchProgressEvent& OnProgress, TFetchResult* Result,
                           const TFetchTick& OnTick) {
  TFetchResult ignored;
  TFetchResult& result = Result ? *Result : ignored;
  result = TFetchResult{};
  auto it = impl_->transfers.find(id);
  if (it == impl_->transfers.end()) throw std::invalid_argument("no such fetch in this session");
  std::unique_ptr<TTransfer> t = std::move(it->second);
  impl_->transfers.erase(it);
  if (t->dropped || LostWithItsConnection(*t)) t = impl_->NewTransfer(id, t->source, t->conditions);
  impl_->Resume();
  // A fresh buffer can take the page again from its start.
  const bool fresh = Buffer.Size() == 0;

  CURLcode rc = CURLE_OK;
  for (bool again = fresh;; again = false) {
    t->TakeTurn(Buffer, OnProgress);
    if (t->error) std::rethrow_exception(t->error);
    // A fetch already in is still a turn the tick may cancel; and the fetches
    // started since the last wait go out now, not at the next one.
    rc = t->code;
    if (!t->finished) {
      rc = impl_->Wait(*t, OnTick, result.Cancelled);
    } else if (OnTick && OnTick()) {
      result.Cancelled = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
    } else {
      impl_->Send();
    }
    if (t->error) std::rethrow_exception(t->error);
    // The connection went down with another response's headers: this one
    // is asked again, once, on a new connection.
    if (!again || result.Cancelled || !LostConnection(rc) || t->FoundToBreak() || impl_->breaks == t->breaksAtStart)
      break;
    Buffer.Clear();
    t = impl_->NewTransfer(id, t->source, t->conditions);
  }
  // A last response that libcurl did not follow further is final too.
  if (!t->started && !t->tooLarge && rc == CURLE_OK) t->Start();

  if (t->brokeConnection || t->FoundToBreak()) {
    result.Error = impl_->breakText.empty() ? curl_easy_strerror(rc) : impl_->breakText;
    result.Failure = ffHeadersTooLarge;
  } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && t->insecureRedirect) {
    result.Error = t->errorText[0] ? t->errorText : curl_easy_strerror(rc);
    result.Failure = ffInsecureRedirect;
  } else if (t->codingFailed) {
    result.Error = t->decoder.Error();
    result.Failure = ffBadCoding;
  } else if (rc != CURLE_OK) {
    result.Error = t->errorText[0] ? t->errorText : curl_easy_strerror(rc);
    result.Failure = FailureOf(rc);
  } else if (!t->decoder.Complete()) {
    result.Error = t->decoder.Error();
    result.Failure = ffIncomplete;
  }
  result.Status = static_cast<int>(t->status);
  result.TooLarge = t->tooLarge;
  result.ETag = t->etag;
  result.LastModified = t->lastModified;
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
