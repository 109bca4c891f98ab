#pragma once
// What every fuzz target shares: the property check, and the input cut into
// parts. A target is one LLVMFuzzerTestOneInput, linked either with
// libFuzzer (the fuzz build) or with replay_main.cpp (every other build,
// which runs the corpus).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace numloto::fuzz {

// A violated property: said on stderr, then abort, which libFuzzer and the
// replay both report as a failure with the input that caused it.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::abort();
}

// The input as parts separated by NUL bytes, so that a corpus file stays
// readable text: Part() gives the next part (the rest of the input for the
// last one), Byte() the next byte (0 once the input is used up).
class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}  // NOLINT(*-reinterpret-cast): libFuzzer's bytes

  std::string_view Part() {
    const std::size_t nul = rest_.find('\0');
    const std::string_view part = rest_.substr(0, nul);
    rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
    return part;
  }
  unsigned char Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace numloto::fuzz

// The property check of every target, kept in release builds too.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::numloto::fuzz::Fail(#condition, __FILE__, __LINE__))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
