/*
 * Runs an HTTP/2-over-TLS test server inside the process. An acceptor thread takes loopback
 * connections and starts one Serve thread for each. That thread does the TLS handshake, then
 * drives an nghttp2 server session through memory buffers. TConnection is the session's user data:
 * its callbacks gather each stream's path and headers, and when a request ends they record it in
 * requests_ and queue it in due with its answer's delay. Serve's loop answers due streams, flushes
 * nghttp2 output through SSL_write and feeds SSL_read input back. answers_, root_, requests_ and
 * mostOpen_ are shared across threads under mutex_, while streams and due belong to one
 * connection's thread.
 */
#include "support/h2_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace numloto::test {

namespace {

using Clock = std::chrono::steady_clock;

// ALPN callback: only a result of 1 from nghttp2_select_next_protocol (HTTP/2 chosen from the
// client's list) is accepted; any other result answers NOACK, so no protocol is selected.
int AlpnSelect(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned inlen, void*) {
  unsigned char* selected = nullptr;
  if (nghttp2_select_next_protocol(&selected, outlen, in, inlen) != 1) return SSL_TLSEXT_ERR_NOACK;
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

// Formats `t` in UTC as the fixed HTTP date form, so 0 gives "Thu, 01 Jan 1970 00:00:00 GMT";
// FileAnswer parses the same format back with strptime.
std::string HttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// The file under `root` that `path` names, as a file server answers it.
TH2Answer FileAnswer(const std::string& root, std::string path, const std::map<std::string, std::string>& headers) {
  TH2Answer answer;
  answer.status = 404;
  // Drops the query part, so "/a.html?x=1" looks up "/a.html"; without '?', find gives npos and
  // substr keeps the whole path.
  path = path.substr(0, path.find('?'));
  // Any path containing "/..", such as "/../x" or even "/a/..b", is answered with the 404 set
  // above.
  if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) return answer;
  std::string file = root + path;
  struct stat st {};
  // A folder is answered with its index.html; the second stat then checks that file.
  if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) file += "/index.html";
  // A missing file, or anything that is not a regular file, stays a 404 with no headers and no
  // body.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return answer;
  answer.headers = {{"last-modified", HttpDate(st.st_mtime)}};
  if (const auto it = headers.find("if-modified-since"); it != headers.end()) {
    std::tm since{};
    const char* end = strptime(it->second.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &since);
    // strptime must consume the whole value, and timegm reads the parsed fields as UTC. A time
    // equal to or later than the file's mtime gives 304, which keeps last-modified and sends no
    // body: with mtime 1000, a header of 1000 gives 304 and 999 gives 200.
    if (end && *end == '\0' && timegm(&since) >= st.st_mtime) {
      answer.status = 304;
      return answer;
    }
  }
  // Reads the whole file as raw bytes into the body.
  std::ifstream in(file, std::ios::binary);
  answer.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  answer.status = 200;
  return answer;
}

// Waits until `fd` is ready for `events`, at most `millis`.
bool WaitFor(int fd, short events, int millis) {
  pollfd p{fd, events, 0};
  // poll gives 0 on timeout and -1 on error, so both count as not ready.
  return ::poll(&p, 1, millis) > 0;
}

}  // namespace

// Per-connection state, owned by one Serve thread and given to nghttp2 as user data; only its
// access to the server's fields takes the server's mutex.
struct TH2TestServer::TConnection {
  struct TStream {
    TH2Request request;
    std::string body;
    // Bytes of body already handed to nghttp2 by ReadBody.
    std::size_t sent = 0;
  };
  // A stream whose request is complete, to be answered at or after `at`.
  struct TDue {
    Clock::time_point at;
    std::int32_t stream;
  };

  TH2TestServer* server = nullptr;
  int id = 0;
  nghttp2_session* session = nullptr;
  std::map<std::int32_t, TStream> streams;
  std::vector<TDue> due;
  // Streams of this connection whose request has begun: OnBeginHeaders raises it, and
  // OnStreamClose lowers it when it erases an entry.
  std::size_t open = 0;

  // Recovers the TConnection that Serve passed as user data to nghttp2_session_server_new2.
  static TConnection& Of(void* user) { return *static_cast<TConnection*>(user); }

  // Only request HEADERS create a stream entry; trailers and other header blocks are ignored.
  // mostOpen_ keeps the highest open count seen on any connection.
  static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto& c = Of(user);
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    c.streams[frame->hd.stream_id].request.connection = c.id;
    ++c.open;
    std::lock_guard lock(c.server->mutex_);
    c.server->mostOpen_ = std::max(c.server->mostOpen_, c.open);
    return 0;
  }

  // Headers of streams with no entry are dropped. :path goes to request.path; every other field,
  // other pseudo-headers included, lands in headers, and a repeated name keeps its last value.
  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
                      const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    auto& c = Of(user);
    auto it = c.streams.find(frame->hd.stream_id);
    if (it == c.streams.end()) return 0;
    const std::string n(reinterpret_cast<const char*>(name), namelen);
    const std::string v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":path") {
      it->second.request.path = v;
    } else {
      it->second.request.headers[n] = v;
    }
    return 0;
  }

  // A request is complete when a HEADERS or DATA frame carries END_STREAM; request bodies are not
  // kept. The request is recorded, and its answer is scheduled for now plus the delay set for its
  // path (0 for paths not set).
  static int OnFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto& c = Of(user);
    if ((frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) ||
        !(frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
      return 0;
    auto it = c.streams.find(frame->hd.stream_id);
    if (it == c.streams.end()) return 0;
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(c.server->mutex_);
      c.server->requests_.push_back(it->second.request);
      if (auto a = c.server->answers_.find(it->second.request.path); a != c.server->answers_.end())
        delay = a->second.delay;
    }
    // Answering waits for Serve's loop, so one stream's delay holds up no other stream on this
    // connection.
    c.due.push_back({Clock::now() + delay, frame->hd.stream_id});
    return 0;
  }

  // Only streams that have an entry lower open, so a stream closed without request headers leaves
  // the count unchanged.
  static int OnStreamClose(nghttp2_session*, std::int32_t stream, uint32_t, void* user) {
    auto& c = Of(user);
    if (c.streams.erase(stream) != 0) --c.open;
    return 0;
  }

  // Data source for a response body: copies up to `length` bytes from where the last call stopped
  // and sets EOF once all are sent. A 40000-byte body read with length 16384 goes out as 16384,
  // 16384, then 7232 with EOF.
  static ssize_t ReadBody(nghttp2_session*, std::int32_t stream, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* user) {
    auto& c = Of(user);
    auto it = c.streams.find(stream);
    if (it == c.streams.end()) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    TStream& s = it->second;
    const std::size_t n = std::min(length, s.body.size() - s.sent);
    std::copy_n(s.body.data() + s.sent, n, buf);
    s.sent += n;
    if (s.sent == s.body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  // Builds and submits the response for a due stream. An answer set for the path comes first, then
  // a file under root_ when files are served, and otherwise a bare 404. The set answer is copied
  // under the lock, and FileAnswer runs outside it.
  void Answer(std::int32_t stream) {
    auto it = streams.find(stream);
    if (it == streams.end()) return;
    TH2Answer answer;
    answer.status = 404;
    std::string root;
    {
      std::lock_guard lock(server->mutex_);
      if (auto a = server->answers_.find(it->second.request.path); a != server->answers_.end()) {
        answer = a->second;
      } else {
        root = server->root_;
      }
    }
    if (!root.empty()) answer = FileAnswer(root, it->second.request.path, it->second.request.headers);
    // The body is kept in the stream so ReadBody can send it after this returns; the local answer
    // ends here.
    it->second.body = answer.body;
    const std::string status = std::to_string(answer.status);
    const std::string length = std::to_string(answer.body.size());
    std::vector<std::pair<std::string, std::string>> fields = {{":status", status}};
    // 304 and 204 carry no content-length, and every other status gets the body's size, even 0;
    // set headers then follow in their given order.
    if (answer.status != 304 && answer.status != 204) fields.emplace_back("content-length", length);
    fields.insert(fields.end(), answer.headers.begin(), answer.headers.end());
    // nva points into `fields`, which lives until nghttp2_submit_response has copied the
    // name/value pairs.
    std::vector<nghttp2_nv> nva;
    for (auto& [n, v] : fields)
      nva.push_back({reinterpret_cast<uint8_t*>(n.data()), reinterpret_cast<uint8_t*>(v.data()), n.size(), v.size(),
                     NGHTTP2_NV_FLAG_NONE});
    nghttp2_data_provider provider{};
    provider.read_callback = &ReadBody;
    // An empty body sends only HEADERS with END_STREAM, without a data provider.
    nghttp2_submit_response(session, stream, nva.data(), nva.size(), answer.body.empty() ? nullptr : &provider);
  }
};

// Loads the certificate chain and the PEM key, turns on ALPN, and binds to a port the kernel picks
// on loopback, read back by getsockname. On any failure it frees what it made and throws.
TH2TestServer::TH2TestServer(const std::string& certFile, const std::string& keyFile, unsigned maxStreams)
    : maxStreams_(maxStreams) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (ctx) SSL_CTX_free(ctx);
    throw std::runtime_error("h2 server: cannot load " + certFile);
  }
  SSL_CTX_set_alpn_select_cb(ctx, &AlpnSelect, nullptr);
  // With partial writes, SSL_write may return after sending part of the data. With a moving write
  // buffer, flush may retry with data + at, a pointer other than the first call's.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  ssl_ = ctx;

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener_ >= 0) ::close(listener_);
    SSL_CTX_free(ctx);
    throw std::runtime_error("h2 server: no port on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // The acceptor starts last, once ssl_ and port_ are set.
  acceptor_ = std::thread([this] { Accept(); });
}

// stopping_ ends the acceptor and every Serve loop at their next poll timeout. The acceptor is
// joined before threads_ is read, because only it appends to threads_.
TH2TestServer::~TH2TestServer() {
  stopping_ = true;
  acceptor_.join();
  for (auto& t : threads_) t.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_));
}

std::string TH2TestServer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TH2TestServer::ServeFiles(const std::string& root) {
  std::lock_guard lock(mutex_);
  root_ = root;
}

void TH2TestServer::Set(const std::string& path, TH2Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

// A copy taken under the lock, so callers may read it while connections still add to it.
std::vector<TH2Request> TH2TestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> TH2TestServer::RequestedPaths() const {
  std::vector<std::string> paths;
  for (const auto& r : Requests()) paths.push_back(r.path);
  return paths;
}

// Counts distinct connection ids among recorded requests, so a connection that completed no
// request is not counted.
std::size_t TH2TestServer::Connections() const {
  std::set<int> ids;
  for (const auto& r : Requests()) ids.insert(r.connection);
  return ids.size();
}

std::size_t TH2TestServer::MostStreamsOpen() const {
  std::lock_guard lock(mutex_);
  return mostOpen_;
}

// Polls the listener every 50 ms so stopping_ is noticed. Each accepted socket is nonblocking with
// Nagle off and is served on its own thread, with ids 1, 2, 3… in accept order.
void TH2TestServer::Accept() {
  int next = 0;
  while (!stopping_) {
    if (!WaitFor(listener_, POLLIN, 50)) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    threads_.emplace_back([this, fd, id = ++next] { Serve(fd, id); });
  }
}

// One connection: TLS, then frames in and out until either side ends it or
// the server stops.
void TH2TestServer::Serve(int fd, int id) {
  // Handshake on the nonblocking socket: it retries after a wait of at most 50 ms in the direction
  // OpenSSL asks for. Any other error leaves up false, and the frame loop is skipped.
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_));
  SSL_set_fd(ssl, fd);
  bool up = false;
  while (!stopping_) {
    const int rc = SSL_accept(ssl);
    if (rc == 1) {
      up = true;
      break;
    }
    const int error = SSL_get_error(ssl, rc);
    if (error == SSL_ERROR_WANT_READ) {
      WaitFor(fd, POLLIN, 50);
    } else if (error == SSL_ERROR_WANT_WRITE) {
      WaitFor(fd, POLLOUT, 50);
    } else {
      break;
    }
  }

  // The session holds &c as user data, so c must outlive it; the session is deleted before c goes
  // out of scope.
  TConnection c;
  c.server = this;
  c.id = id;
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &TConnection::OnBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &TConnection::OnHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &TConnection::OnFrameRecv);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &TConnection::OnStreamClose);
  // nghttp2 refuses to send a header block over 64 KiB unless told.
  nghttp2_option* option = nullptr;
  nghttp2_option_new(&option);
  nghttp2_option_set_max_send_header_block_length(option, std::size_t{16} << 20);
  nghttp2_session_server_new2(&c.session, callbacks, &c, option);
  nghttp2_option_del(option);
  nghttp2_session_callbacks_del(callbacks);
  // Advertises maxStreams_ as the client's limit on concurrent streams; the SETTINGS frame goes
  // out on the first flush.
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, maxStreams_}};
  nghttp2_submit_settings(c.session, NGHTTP2_FLAG_NONE, settings, 1);

  // Everything nghttp2 has to send, written whole.
  auto flush = [&] {
    // Returns true once nghttp2 has nothing more to send, and false on a send or TLS write error.
    // Blocked writes are retried after short waits until done or stopping_.
    for (;;) {
      const uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(c.session, &data);
      if (n <= 0) return n == 0;
      for (ssize_t at = 0; at < n && !stopping_;) {
        const int w = SSL_write(ssl, data + at, static_cast<int>(n - at));
        if (w > 0) {
          at += w;
          continue;
        }
        const int error = SSL_get_error(ssl, w);
        if (error == SSL_ERROR_WANT_WRITE) {
          WaitFor(fd, POLLOUT, 50);
        } else if (error == SSL_ERROR_WANT_READ) {
          WaitFor(fd, POLLIN, 50);
        } else {
          return false;
        }
      }
    }
  };

  unsigned char buffer[16384];
  // Each turn answers what is due, flushes, waits for input until the next due answer (at most 20
  // ms), then reads all TLS data available. A due answer 7 ms ahead gives a wait of 7, and one
  // already past gives 0.
  while (up && !stopping_) {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < c.due.size();) {
      if (c.due[i].at <= now) {
        c.Answer(c.due[i].stream);
        c.due.erase(c.due.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (!flush()) break;
    // Ends when nghttp2 neither wants to read nor to write and no answer is pending.
    if (!nghttp2_session_want_read(c.session) && !nghttp2_session_want_write(c.session) && c.due.empty()) break;
    int wait = 20;
    for (const auto& d : c.due)
      wait = std::min<int>(wait, static_cast<int>(std::max<long>(
                                     0, std::chrono::duration_cast<std::chrono::milliseconds>(d.at - now).count())));
    // SSL_pending counts bytes already decrypted inside OpenSSL, which a poll on the socket would
    // not show.
    if (SSL_pending(ssl) == 0) WaitFor(fd, POLLIN, wait);
    bool closed = false;
    // Reads until SSL_read would block; a fatal read error or a rejected frame marks the
    // connection closed.
    for (;;) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n > 0) {
        if (nghttp2_session_mem_recv(c.session, buffer, static_cast<size_t>(n)) < 0) closed = true;
        if (closed) break;
        continue;
      }
      const int error = SSL_get_error(ssl, n);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) closed = true;
      break;
    }
    if (closed) {
      // One last flush can send what nghttp2 queued in answer to the bad input.
      flush();
      break;
    }
  }
  nghttp2_session_del(c.session);
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace numloto::test
