#include "support/encodings.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <vector>

namespace numloto::test {

namespace {

// Deflate with the given window bits (15 + 16: gzip, 15: zlib), `flush`
// applied to `input`; the stream stays open for more unless it finishes.
std::string Deflate(z_stream& z, std::string_view input, int flush) {
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  char piece[1 << 16];
  do {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    deflate(&z, flush);
    out.append(piece, sizeof piece - z.avail_out);
  } while (z.avail_out == 0);
  return out;
}

std::string Zlib(std::string_view body, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string out = Deflate(z, body, Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string Encode(std::string_view coding, std::string_view body) {
  if (coding == "gzip") return Zlib(body, 15 + 16);
  if (coding == "deflate") return Zlib(body, 15);
  if (coding == "raw deflate") return Zlib(body, -15);
  if (coding == "br") {
    std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                               reinterpret_cast<const uint8_t*>(body.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
      throw std::runtime_error("brotli");
    out.resize(size);
    return out;
  }
  if (coding == "zstd") {
    std::string out(ZSTD_compressBound(body.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error("zstd");
    out.resize(size);
    return out;
  }
  throw std::invalid_argument("no such coding: " + std::string(coding));
}

// A full flush empties the window, so the deflate output for one more MiB
// of zeros is the same bytes every time: the body repeats them, and the
// trailer's CRC and length are combined rather than computed over it all.
std::string GzipBomb(std::uint64_t decodedSize) {
  constexpr std::size_t kPiece = 1 << 20;
  const std::string zeros(kPiece, '\0');
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string out = Deflate(z, zeros, Z_FULL_FLUSH);
  const std::string again = Deflate(z, zeros, Z_FULL_FLUSH);
  std::string end = Deflate(z, {}, Z_FINISH);
  deflateEnd(&z);
  end.resize(end.size() - 8);  // the trailer of the two pieces zlib saw

  const std::uint64_t pieces = (decodedSize + kPiece - 1) / kPiece;
  out.reserve(out.size() + again.size() * pieces + end.size() + 8);
  for (std::uint64_t i = 1; i < pieces; ++i) out += again;
  out += end;
  const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kPiece);
  uLong crc = 0;
  for (std::uint64_t i = 0; i < pieces; ++i) crc = crc32_combine(crc, pieceCrc, kPiece);
  const std::uint64_t size = pieces * kPiece;
  for (const std::uint64_t v : {std::uint64_t{crc}, size})
    for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xff);
  return out;
}

}  // namespace numloto::test
