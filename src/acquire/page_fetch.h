#pragma once
// One page over HTTP(S) into memory, with progress events.
#include <cstddef>
#include <functional>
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

// What the client saw of a fetch, beyond FetchUrl's answer.
struct TFetchResult {
  // HTTP status of the final response, 0 when none arrived.
  int Status = 0;
  // The client's error text when the transfer did not complete (the URL
  // could not be opened, or the body was cut short); empty otherwise.
  std::string Error;
  // The page announced, or reached, more than kMaxPageBytes: the transfer
  // was stopped there.
  bool TooLarge = false;
  // OnTick stopped the fetch (Error then says so too).
  bool Cancelled = false;
};

// Asked while a fetch runs, after each piece of the body and at least every
// 50 ms when nothing arrives; true stops the fetch at once.
using TFetchTick = std::function<bool()>;

// Always true: this platform has no connection check of its own; a
// connection that cannot be made fails when the URL is opened.
bool CanConnect();

// GETs the URL text (http and https only, redirects followed) with the
// agent string and no-cache headers, through the proxy of http_proxy /
// https_proxy / no_proxy, TLS verified. Blanks and control characters,
// which libcurl refuses in a URL, are sent percent-encoded (libcurl does
// the same for bytes of 0x80 and more); all else goes as it stands. Bytes
// are written at the buffer's position in reads of at most 1024 bytes;
// OnProgress (may be empty) gets pkStart (Total, 0) once the final
// response's headers are in, pkRead (Total, Done) before each read is
// written, and pkDone (Total, Done) last. Total is the announced length (0
// when none); neither count ever exceeds kMaxPageBytes.
//
// True when the final response's headers arrived: the body (an error page
// too) was then read until its end, until the transfer failed (60 s
// without a byte counts as a failure) or until one more read would have
// carried it past kMaxPageBytes (TooLarge; that read is not delivered), and
// the position is left at 0. False when the URL could not be opened (60 s
// to connect) or the final response announced more than kMaxPageBytes
// (TooLarge, Status set): no events, the buffer as it was. No client
// failure throws; an error thrown by OnProgress or the buffer passes to the
// caller with the connection closed, and so does one thrown by OnTick. A
// fetch that OnTick stops ends like one cut short (or one that could not be
// opened, before the headers), with Result->Cancelled set.
bool FetchUrl(TPageBuffer& Buffer, const std::string& Url, const TFetchProgressEvent& OnProgress,
              TFetchResult* Result = nullptr, const TFetchTick& OnTick = {});

}  // namespace numloto
