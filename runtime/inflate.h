// Decoder of zlib streams (deflate data with the zlib header and checksum), written for input
// that cannot be trusted: every code, length and distance is checked, and the output never
// grows beyond the limit the caller sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace rt {

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the zlib stream at the start of `in`. With `prefixOnly` the decoding stops once
// `maxOut` bytes are out and returns them (no checksum test); otherwise a stream that would
// produce more than `maxOut` bytes, a damaged or cut stream or a wrong checksum raise
// InflateError. Bytes after the end of the stream are ignored; `consumed`, when given, receives
// the number of input bytes the whole stream took, checksum included.
std::vector<std::uint8_t> inflateZlib(std::span<const std::uint8_t> in, std::size_t maxOut,
                                      bool prefixOnly = false, std::size_t* consumed = nullptr);

}  // namespace rt
