/*
 * Undoes the content codings a response header declares, passing body bytes through a chain of
 * decoder stages as they arrive. SetCodings parses the header, builds one stage per coding and
 * reverses their order, and resets the decoder so it can serve another response. Write hands each
 * chunk to the first stage; each stage passes what it decodes through a sink to the next stage,
 * and the last stage's output goes to the caller's sink. Once bytes have been fed, Complete and
 * Error report whether every stage reached the end of its stream. SetCodings must run before
 * Write.
 */
#include "acquire/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>

#include "text/ascii.h"

namespace numloto {

namespace {

// Decoded bytes handed on at a time.
constexpr std::size_t kPiece = std::size_t{16} * 1024;
// As many codings as libcurl would undo: more is no page but an attack.
constexpr std::size_t kMostCodings = 5;
// The window a zstd body may ask for, as HTTP's zstd coding allows (8 MiB).
constexpr int kZstdWindowLog = 23;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; these are the blanks allowed around the commas of a header
// list.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Base of the decoder stages. A stage sets `ended` once its stream has finished, and after that
// Write drops any further input for it.
struct TContentDecoder::TStage {
  explicit TStage(std::string n) : name(std::move(n)) {}
  virtual ~TStage() = default;
  TStage(const TStage&) = delete;
  TStage& operator=(const TStage&) = delete;
  // False on bad data (`error` set) or when `out` stopped.
  virtual bool Feed(const char* bytes, std::size_t n, const TSink& out, std::string& error) = 0;
  bool ended = false;
  std::string name;
};

namespace {

class TZlibStage : public TContentDecoder::TStage {
 public:
  // gzip takes a gzip or zlib stream, as libcurl does; deflate a zlib
  // stream, or the raw deflate some servers send.
  explicit TZlibStage(bool gzip) : TStage(gzip ? "gzip" : "deflate"), gzip_(gzip) {
    // Adding 32 to the window bits makes zlib detect a gzip or a zlib header by itself.
    ready_ = inflateInit2(&z_, gzip ? MAX_WBITS + 32 : MAX_WBITS) == Z_OK;
  }
  ~TZlibStage() override {
    if (ready_) inflateEnd(&z_);
  }
  TZlibStage(const TZlibStage&) = delete;
  TZlibStage& operator=(const TZlibStage&) = delete;

  bool Feed(const char* bytes, std::size_t n, const TContentDecoder::TSink& out, std::string& error) override {
    if (!ready_) {
      error = name + ": out of memory";
      return false;
    }
    // True only when this stage has taken in and given out nothing before, so the raw fallback is
    // tried only at the very start of the stream.
    const bool first = z_.total_in == 0 && z_.total_out == 0;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z_.avail_in = static_cast<uInt>(n);
    char piece[kPiece];
    do {
      z_.next_out = reinterpret_cast<Bytef*>(piece);
      z_.avail_out = sizeof piece;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const std::size_t produced = sizeof piece - z_.avail_out;
      // This fallback applies only to deflate, happens at most once because raw_ is set, and only
      // when nothing has been handed on yet. The same bytes are then fed again to a stream built
      // with negative window bits, which means no header.
      if (rc == Z_DATA_ERROR && !gzip_ && !raw_ && first && z_.total_out == 0) {
        // No zlib header: the raw form, from the start of these bytes.
        inflateEnd(&z_);
        z_ = z_stream{};
        raw_ = true;
        ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
        return Feed(bytes, n, out, error);
      }
      if (produced != 0 && !out(piece, produced)) return false;
      if (rc == Z_STREAM_END) {
        ended = true;
        return true;
      }
      // Z_BUF_ERROR only means no progress could be made with the input so far, so it is treated
      // as waiting for more bytes.
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        error = name + ": " + (z_.msg ? z_.msg : "bad data");
        return false;
      }
    } while (z_.avail_in > 0 || z_.avail_out == 0);
    return true;
  }

 private:
  z_stream z_{};
  bool gzip_;
  bool raw_ = false;
  bool ready_ = false;
};

class TBrotliStage : public TContentDecoder::TStage {
 public:
  TBrotliStage() : TStage("br"), state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~TBrotliStage() override {
    if (state_) BrotliDecoderDestroyInstance(state_);
  }
  TBrotliStage(const TBrotliStage&) = delete;
  TBrotliStage& operator=(const TBrotliStage&) = delete;

  bool Feed(const char* bytes, std::size_t n, const TContentDecoder::TSink& out, std::string& error) override {
    if (!state_) {
      error = name + ": out of memory";
      return false;
    }
    auto next = reinterpret_cast<const uint8_t*>(bytes);
    std::size_t left = n;
    char piece[kPiece];
    for (;;) {
      auto at = reinterpret_cast<uint8_t*>(piece);
      std::size_t room = sizeof piece;
      // Output is handed on before the result is checked, so bytes decoded ahead of an error or
      // the end of the stream still reach the next stage. NEEDS_MORE_OUTPUT means the piece filled
      // up, and the loop drains again into a fresh piece.
      const BrotliDecoderResult r = BrotliDecoderDecompressStream(state_, &left, &next, &room, &at, nullptr);
      const std::size_t produced = sizeof piece - room;
      if (produced != 0 && !out(piece, produced)) return false;
      switch (r) {
        case BROTLI_DECODER_RESULT_SUCCESS:
          ended = true;
          return true;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
          return true;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
          break;
        case BROTLI_DECODER_RESULT_ERROR:
          error = name + ": " + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_));
          return false;
      }
    }
  }

 private:
  BrotliDecoderState* state_;
};

class TZstdStage : public TContentDecoder::TStage {
 public:
  TZstdStage() : TStage("zstd"), stream_(ZSTD_createDStream()) {
    // Frames that need a window larger than 2^23 bytes are then rejected, and the error is
    // reported from Feed.
    if (stream_) ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kZstdWindowLog);
  }
  ~TZstdStage() override {
    if (stream_) ZSTD_freeDStream(stream_);
  }
  TZstdStage(const TZstdStage&) = delete;
  TZstdStage& operator=(const TZstdStage&) = delete;

  // A body may hold several frames; it is whole when the last one is.
  bool Feed(const char* bytes, std::size_t n, const TContentDecoder::TSink& out, std::string& error) override {
    if (!stream_) {
      error = name + ": out of memory";
      return false;
    }
    ZSTD_inBuffer in{bytes, n, 0};
    char piece[kPiece];
    for (;;) {
      ZSTD_outBuffer o{piece, sizeof piece, 0};
      const std::size_t r = ZSTD_decompressStream(stream_, &o, &in);
      if (ZSTD_isError(r)) {
        error = name + ": " + ZSTD_getErrorName(r);
        return false;
      }
      if (o.pos != 0 && !out(piece, o.pos)) return false;
      // A return of 0 means the current frame is fully decoded and flushed, so `ended` follows the
      // most recent frame.
      ended = r == 0;
      // The loop stops only when all input is used and the piece was not filled. A piece filled to
      // exactly kPiece bytes goes round again to flush whatever is still held.
      if (in.pos == in.size && o.pos < o.size) return true;
    }
  }

 private:
  ZSTD_DStream* stream_;
};

}  // namespace

TContentDecoder::TContentDecoder() = default;
TContentDecoder::~TContentDecoder() = default;

bool TContentDecoder::SetCodings(std::string_view header) {
  // Clearing the stages, the fed flag and the error lets one decoder be reused for each response.
  stages_.clear();
  fed_ = false;
  error_.clear();
  std::vector<std::unique_ptr<TStage>> applied;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string coding(Trim(header.substr(0, comma)));
    header.remove_prefix(comma == std::string_view::npos ? header.size() : comma + 1);
    std::transform(coding.begin(), coding.end(), coding.begin(), AsciiLower);
    if (coding.empty() || coding == "identity") continue;
    // The check runs before each stage is added. With five stages already built, a sixth coding
    // fails here.
    if (applied.size() == kMostCodings) {
      error_ = "more than " + std::to_string(kMostCodings) + " content codings";
      return false;
    }
    if (coding == "gzip" || coding == "x-gzip") {
      applied.push_back(std::make_unique<TZlibStage>(true));
    } else if (coding == "deflate") {
      applied.push_back(std::make_unique<TZlibStage>(false));
    } else if (coding == "br") {
      applied.push_back(std::make_unique<TBrotliStage>());
    } else if (coding == "zstd") {
      applied.push_back(std::make_unique<TZstdStage>());
    } else {
      error_ = "unknown content coding: " + coding;
      return false;
    }
  }
  // The last coding applied is the first undone.
  stages_.assign(std::make_move_iterator(applied.rbegin()), std::make_move_iterator(applied.rend()));
  return true;
}

bool TContentDecoder::Write(const char* bytes, std::size_t n, const TSink& sink) {
  // An empty write leaves fed_ unset, so a body with no bytes counts as complete.
  if (n == 0) return true;
  fed_ = true;
  // The recursive std::function lets each stage's sink forward to the next index. All stages write
  // to the one error_.
  std::function<bool(std::size_t, const char*, std::size_t)> feed = [&](std::size_t i, const char* p, std::size_t m) {
    if (i == stages_.size()) return sink(p, m);
    if (stages_[i]->ended) return true;
    return stages_[i]->Feed(
        p, m, [&](const char* q, std::size_t k) { return feed(i + 1, q, k); }, error_);
  };
  return feed(0, bytes, n);
}

bool TContentDecoder::Complete() const {
  // With no bytes fed, the decoder is complete even when stages exist.
  return !fed_ || std::all_of(stages_.begin(), stages_.end(), [](const auto& s) { return s->ended; });
}

std::string TContentDecoder::Error() const {
  if (!error_.empty()) return error_;
  // The error names the first unfinished stage in decoding order.
  for (const auto& s : stages_)
    if (fed_ && !s->ended) return "the " + s->name + " stream stopped before its end";
  return {};
}

}  // namespace numloto
