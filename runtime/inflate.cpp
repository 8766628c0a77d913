#include "runtime/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rt {

namespace {

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes after which the sums, started below the base, still fit in 32 bits.
constexpr std::size_t kAdlerMax = 5552;

// The deflate data is inflated raw and the zlib header and checksum are read here: zlib's own
// checksum runs a byte at a time, this one sixteen bytes at a time.
struct Inflating {
  z_stream z{};
  Inflating() {
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflating() { inflateEnd(&z); }
  Inflating(const Inflating&) = delete;
  Inflating& operator=(const Inflating&) = delete;
};

[[noreturn]] void damaged(const z_stream& z) {
  const std::string msg = z.msg ? z.msg : "";
  throw InflateError(msg.empty() ? "invalid data" : msg);
}

// The zlib header (two bytes, no preset dictionary) at the start of `in`; returns its length.
std::size_t zlibHeader(std::span<const std::uint8_t> in) {
  if (in.size() < 2) throw InflateError("stream cut short");
  const unsigned cmf = in[0], flg = in[1];
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != Z_DEFLATED || (cmf >> 4) + 8 > MAX_WBITS)
    throw InflateError("not a zlib stream");
  if (flg & 0x20) {  // a preset dictionary, which no stream of ours needs: its id comes first
    if (in.size() < 6) throw InflateError("stream cut short");
    throw InflateError("invalid data");
  }
  return 2;
}

}  // namespace

std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  std::uint32_t a = adler & 0xffff, b = adler >> 16;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i wFirst = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i wLast = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (n >= 16) {
    // Per group of 16 bytes x0..x15: b += 16 a + 16 x0 + 15 x1 + ... + x15, a += x0 + ... + x15.
    std::size_t groups = std::min(n, kAdlerMax) / 16;
    const std::size_t len = groups * 16;
    n -= len;
    __m128i sums = zero, before = zero, weighted = zero;
    do {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), wFirst));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), wLast));
      p += 16;
    } while (--groups);
    alignas(16) std::uint32_t s[4], bf[4], w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(bf), before);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    const std::uint64_t sum = std::uint64_t{s[0]} + s[2];
    const std::uint64_t bb = std::uint64_t{b} + std::uint64_t{a} * len +
                             16 * (std::uint64_t{bf[0]} + bf[2]) + w[0] + w[1] + w[2] + w[3];
    a = static_cast<std::uint32_t>((a + sum) % kAdlerBase);
    b = static_cast<std::uint32_t>(bb % kAdlerBase);
  }
#endif
  while (n > 0) {
    std::size_t k = std::min(n, kAdlerMax);
    n -= k;
    while (k--) {
      a += *p++;
      b += a;
    }
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
  return b << 16 | a;
}

struct InflateStream::State {
  Inflating inflating;
};

InflateStream::InflateStream(std::span<const std::uint8_t> in, std::size_t total)
    : s_(std::make_unique<State>()), in_(in), total_(total), used_(zlibHeader(in)) {}

InflateStream::~InflateStream() = default;

std::size_t InflateStream::step(std::uint8_t* out, std::size_t n, bool probe) {
  z_stream& z = s_->inflating.z;
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max() / 2;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(std::min(n, kChunk));
  z.next_in = const_cast<Bytef*>(in_.data() + used_);
  z.avail_in = static_cast<uInt>(std::min(in_.size() - used_, kChunk));
  const std::size_t inBefore = z.total_in, outBefore = z.total_out;
  const int r = inflate(&z, Z_NO_FLUSH);
  used_ += z.total_in - inBefore;
  const std::size_t got = z.total_out - outBefore;
  if (probe && got > 0) throw InflateError("data larger than expected");
  adler_ = adler32(adler_, out, got);
  if (r == Z_STREAM_END) {
    // The checksum follows the deflate data, most significant byte first.
    if (in_.size() - used_ < 4) throw InflateError("stream cut short");
    const std::uint8_t* t = in_.data() + used_;
    const std::uint32_t stored =
        std::uint32_t{t[0]} << 24 | std::uint32_t{t[1]} << 16 | std::uint32_t{t[2]} << 8 | t[3];
    used_ += 4;
    ended_ = true;
    if (stored != adler_) throw InflateError("checksum mismatch");
    return got;
  }
  if (r == Z_DATA_ERROR || r == Z_NEED_DICT) damaged(z);
  if (r == Z_MEM_ERROR) throw std::bad_alloc();
  // Output room left and no input: the stream stops short (zlib writes what it holds first).
  if (used_ == in_.size() && z.avail_out > 0) throw InflateError("stream cut short");
  return got;
}

std::size_t InflateStream::read(std::uint8_t* out, std::size_t n) {
  // In pieces that stay in the cache for the checksum.
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  n = std::min(n, total_ - produced_);
  std::size_t got = 0;
  while (got < n && !ended_) got += step(out + got, std::min(n - got, kPiece), false);
  produced_ += got;
  return got;
}

std::size_t InflateStream::end() {
  while (!ended_) {
    // Full: the stream must end here, with no byte more.
    std::uint8_t extra = 0;
    step(&extra, 1, true);
  }
  return used_;
}

Bytes inflateZlib(std::span<const std::uint8_t> in, std::size_t maxOut, bool prefixOnly,
                  std::size_t* consumed) {
  InflateStream s(in, maxOut);
  // Deflate data expands at most 1032 times (a length of 258 per 2 bits): the output is given
  // that bound or the limit, whichever is smaller, so a size a stream claims is never allocated
  // beyond what its bytes can produce; the buffer is not zeroed, only written.
  const std::size_t bound = in.size() > (std::size_t{1} << 40) ? maxOut : in.size() * 1032 + 64;
  Bytes out(std::min(maxOut, bound));
  const std::size_t produced = s.read(out.data(), out.size());
  if (!s.ended()) {
    if (produced < maxOut) throw InflateError("data larger than expected");
    if (prefixOnly) return out;
  }
  const std::size_t used = s.end();
  out.resize(produced);
  if (consumed) *consumed = used;
  return out;
}

}  // namespace rt
