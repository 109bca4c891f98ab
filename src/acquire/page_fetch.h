#pragma once
// One page over HTTP(S) into memory, with progress events.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "run/progress.h"

namespace numloto {

// A growable byte buffer with a position (the page being fetched). Its
// memory comes from the kernel in whole pages (huge pages once it is large)
// and grows without copying, so a long body costs little more than its size
// and few page faults.
class TPageBuffer {
 public:
  TPageBuffer() = default;
  ~TPageBuffer();
  TPageBuffer(const TPageBuffer&) = delete;
  TPageBuffer& operator=(const TPageBuffer&) = delete;

  // Empties the buffer and gives its memory back.
  void Clear();
  std::size_t Size() const { return size_; }
  std::size_t Position() const { return position_; }
  void SetPosition(std::size_t p) { position_ = p; }
  // Writes at the position (overwriting, then extending; a gap past the end
  // reads as zero bytes) and moves past. Throws std::bad_alloc when memory
  // runs out.
  void Write(const char* bytes, std::size_t n);
  // Makes room for `n` bytes past the position; only a hint, never fails.
  void Reserve(std::size_t n) noexcept;
  // All the bytes, whatever the position.
  std::string_view Data() const { return {data_, size_}; }

 private:
  void Grow(std::size_t needed);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;
};

// The largest page a fetch delivers: progress events count in 32 bits.
inline constexpr std::size_t kMaxPageBytes = 0x7FFFFFFF;

// Why a transfer failed, for the common cases a user can act on.
enum TFetchFailure : std::uint8_t {
  ffNone,              // no client failure
  ffOther,             // see Error
  ffHost,              // the host name could not be resolved
  ffConnect,           // the connection was refused or could not be made
  ffTimeout,           // no connection, or no byte, within the limits
  ffCertificate,       // the server's certificate could not be verified
  ffCutShort,          // the connection ended before the response did
  ffIncomplete,        // the body's content coding stopped before its end
  ffBadCoding,         // the body is not what its content coding says
  ffInsecureRedirect,  // an https URL redirected to http, which is not followed
  ffHeadersTooLarge,   // the response's headers broke the HTTP/2 connection
};

// What the client saw of a fetch, beyond FetchUrl's answer.
struct TFetchResult {
  // HTTP status of the final response, 0 when none arrived.
  int Status = 0;
  // The client's error text when the transfer did not complete (the URL
  // could not be opened, or the body was cut short); empty otherwise.
  std::string Error;
  // The kind of failure Error describes (ffNone when Error is empty).
  TFetchFailure Failure = ffNone;
  // The page announced, or reached, more than kMaxPageBytes: the transfer
  // was stopped there.
  bool TooLarge = false;
  // OnTick stopped the fetch (Error then says so too).
  bool Cancelled = false;
  // The final response's ETag and Last-Modified, as sent (without the
  // blanks around them); empty when it had none.
  std::string ETag;
  std::string LastModified;
};

// Asked while a fetch runs, after each piece of the body and at least every
// 50 ms when nothing arrives; true stops the fetch at once.
using TFetchTick = std::function<bool()>;

// How long a connection may take to open, and how long a transfer may go
// without receiving a byte, before it fails (ffTimeout).
// HeldBytes bounds what the fetches waiting for their turn hold in all.
struct TFetchLimits {
  long ConnectSeconds = 60;
  long StallSeconds = 60;
  std::size_t HeldBytes = std::size_t{64} << 20;
};

// Fetches a session keeps in flight at most over HTTP/2; the server's own
// limit of concurrent streams applies below it.
inline constexpr int kMaxStreams = 100;

// Sent with a request, when not empty, to ask whether the page changed
// since: the page's validators as the server gave them.
struct TFetchConditions {
  std::string IfNoneMatch;
  std::string IfModifiedSince;
};

// Always true: this platform has no connection check of its own; a
// connection that cannot be made fails when the URL is opened.
bool CanConnect();

// One set of client handles for many fetches: connections, TLS sessions,
// host names and the CA store are kept from one fetch to the next, for as
// long as the session lives. Never more than one connection to a host at a
// time: over HTTP/2 (offered by the server over TLS) fetches share it as
// streams, over HTTP/1.1 they take turns on it, kept alive.
//
// Every fetch is a GET of the URL text (http and https only, redirects
// followed, but never from https to http) with the agent string, no-cache
// headers, the conditions it was started with and every content coding
// TContentDecoder undoes, through the proxy of http_proxy / https_proxy /
// no_proxy, TLS verified against the system's CA store, or the file or
// folder SSL_CERT_FILE / SSL_CERT_DIR name. Blanks and control characters,
// which libcurl refuses in a URL, are sent percent-encoded (libcurl does
// the same for bytes of 0x80 and more); all else goes as it stands.
//
// A fetch is started by Start and handed over by Finish; between the two it
// travels whenever the session waits on any of its fetches, and holds what
// arrives (at most the page) without raising an event. What the waiting
// fetches hold stays within Limits.HeldBytes: beyond it, the fetches
// furthest from their turn let go of what they hold and are asked again
// once there is room, at the latest at their turn. A response whose headers
// break the HTTP/2 connection fails that fetch alone (ffHeadersTooLarge): it
// is not asked again, and the fetches that shared the connection go on
// over a new one. Not thread-safe: one thread uses a session.
class TFetchSession {
 public:
  using TId = std::uint64_t;

  explicit TFetchSession(const TFetchLimits& limits = {});
  // Stops every fetch still in flight and closes the connections.
  ~TFetchSession();
  TFetchSession(const TFetchSession&) = delete;
  TFetchSession& operator=(const TFetchSession&) = delete;

  // Begins fetching Url; nothing is sent before the session next waits or
  // finishes a fetch. Fetches take their turns in the order started.
  TId Start(const std::string& Url, const TFetchConditions& Conditions = {});

  // Makes the fetch `id` (started, not finished yet) the one whose turn it
  // is and waits for its end, the others travelling meanwhile. What it had
  // received reaches OnProgress and the buffer first, as if it arrived now.
  // Then as FetchUrl below. Throws std::invalid_argument for an unknown id.
  bool Finish(TId id, TPageBuffer& Buffer, const TFetchProgressEvent& OnProgress, TFetchResult* Result = nullptr,
              const TFetchTick& OnTick = {});

  // Stops and forgets every fetch in flight; the connections stay.
  void StopAll();

  // True when the last response that came in travelled over HTTP/2: fetches
  // started now share its connection as streams.
  bool Multiplexed() const;

  // Fetches started and not finished yet.
  std::size_t InFlight() const;
  // The most bytes the waiting fetches held at once, since the session began.
  std::size_t MostHeld() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// One fetch on a session of its own. Bytes are written at the buffer's
// position, decoded when the server sent them encoded, in reads of at most
// 1024 bytes; OnProgress (may be empty) gets pkStart (Total, 0) once the
// final response's headers are in, pkRead (Total, Done) before each read is
// written, and pkDone (Total, Done) last. Total is the announced length (0
// when none). Done counts the bytes received: the page's bytes, or, when
// the server encoded a body of announced length, the encoded bytes (never
// more than Total), so the gauge ends at Total. Neither count ever exceeds
// kMaxPageBytes.
//
// True when the final response's headers arrived: the body (an error page
// too) was then read until its end, until the transfer failed (the stall
// limit counts as a failure; so does a content coding that stopped before
// the end of its stream, ffIncomplete, or broke, ffBadCoding) or until one
// more read would have carried the decoded page past kMaxPageBytes
// (TooLarge; that read is not delivered), and the position is left at 0. False when the URL could not be opened
// (within the connect limit) or the final response announced more than
// kMaxPageBytes (TooLarge, Status set): no events, the buffer as it was. No
// client failure throws; an error thrown by OnProgress or the buffer passes
// to the caller with the transfer stopped, and so does one thrown by
// OnTick. A fetch that OnTick stops ends like one cut short (or one that
// could not be opened, before the headers), with Result->Cancelled set.
bool FetchUrl(TPageBuffer& Buffer, const std::string& Url, const TFetchProgressEvent& OnProgress,
              TFetchResult* Result = nullptr, const TFetchTick& OnTick = {});

}  // namespace numloto
