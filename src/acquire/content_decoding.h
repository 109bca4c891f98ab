#pragma once
// A body's content codings undone, piece by piece, with a check that each
// coding's stream really came to its end.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace numloto {

// What the request offers in Accept-Encoding: every coding decoded here.
inline constexpr const char* kAcceptedCodings = "deflate, gzip, br, zstd";

class TContentDecoder {
 public:
  // Takes decoded bytes; false stops the decoding (Write then answers
  // false with no error of its own).
  using TSink = std::function<bool(const char* bytes, std::size_t n)>;

  TContentDecoder();
  ~TContentDecoder();
  TContentDecoder(const TContentDecoder&) = delete;
  TContentDecoder& operator=(const TContentDecoder&) = delete;

  // The codings of a response, as its Content-Encoding headers name them in
  // the order applied ("gzip", "br, gzip"; "x-gzip" is gzip, "identity"
  // nothing). False, with Error() set, for a coding not decoded here.
  bool SetCodings(std::string_view header);
  // True when the body is encoded at all.
  bool Active() const { return !stages_.empty(); }

  // Decodes the next encoded bytes into `sink`, in pieces of any size.
  // False when the data is not what its coding says (Error() tells) or the
  // sink stopped. Bytes after the end of a coding's stream are ignored.
  bool Write(const char* bytes, std::size_t n, const TSink& sink);

  // True when no byte came at all, or when every coding reached the end of
  // its stream: a body cut short inside its coding is no page.
  bool Complete() const;
  // Why Write failed, or for an incomplete body why it is incomplete.
  std::string Error() const;

  struct TStage;

 private:
  std::vector<std::unique_ptr<TStage>> stages_;  // in the order they are undone
  bool fed_ = false;
  std::string error_;
};

}  // namespace numloto
