// Decoder of zlib streams (deflate data with the zlib header and checksum) for input that cannot
// be trusted: every code, length, distance and the checksum are checked, and the output grows
// only as data is produced, never beyond the limit the caller sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/uninitialised.h"

namespace rt {

// Bytes whose elements are not zeroed when the buffer grows: the decoder writes every byte it
// returns.
using Bytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Adler-32 checksum of a zlib stream, continued over `n` more bytes (start with 1).
std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t n);

// Decodes the zlib stream at the start of `in`. With `prefixOnly` the decoding stops once
// `maxOut` bytes are out and returns them (no checksum test); otherwise a stream that would
// produce more than `maxOut` bytes, a damaged or cut stream or a wrong checksum raise
// InflateError. Bytes after the end of the stream are ignored; `consumed`, when given, receives
// the number of input bytes the whole stream took, checksum included.
Bytes inflateZlib(std::span<const std::uint8_t> in, std::size_t maxOut, bool prefixOnly = false,
                  std::size_t* consumed = nullptr);

// The same decoding in pieces, into buffers the caller chooses, for a stream that must produce
// at most `total` bytes: read() gives the next bytes, end() checks that the stream ends there.
// Damaged, cut or oversized streams raise InflateError as inflateZlib does.
class InflateStream {
 public:
  InflateStream(std::span<const std::uint8_t> in, std::size_t total);
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Decodes the next `n` bytes (at most what is left of `total`) into `out`; returns how many
  // came, fewer only when the stream ended before.
  std::size_t read(std::uint8_t* out, std::size_t n);
  std::size_t produced() const { return produced_; }
  bool ended() const { return ended_; }
  // After the bytes wanted: checks that the stream ends with no byte more and returns the
  // number of input bytes it took, checksum included.
  std::size_t end();

 private:
  // One call of the decoder into `out` (n > 0); returns the bytes it gave. A `probe` for the
  // end of a full stream raises when it gives any.
  std::size_t step(std::uint8_t* out, std::size_t n, bool probe);

  struct State;
  std::unique_ptr<State> s_;
  std::span<const std::uint8_t> in_;
  std::size_t total_, produced_ = 0, used_ = 0;
  std::uint32_t adler_ = 1;
  bool ended_ = false;
};

}  // namespace rt
