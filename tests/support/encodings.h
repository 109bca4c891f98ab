#pragma once
// Bodies in the content codings a server may send, made by the codings' own
// libraries.
#include <cstdint>
#include <string>
#include <string_view>

namespace numloto::test {

// `body` in the coding "gzip", "deflate" (zlib format), "raw deflate" (no
// zlib header, as some servers send deflate), "br" or "zstd".
// Throws std::invalid_argument for another name.
std::string Encode(std::string_view coding, std::string_view body);

// A gzip body that decodes to zero bytes, `decodedSize` rounded up to whole
// MiB: a decompression bomb about a thousandth of that size, made without
// compressing it all.
std::string GzipBomb(std::uint64_t decodedSize);

}  // namespace numloto::test
