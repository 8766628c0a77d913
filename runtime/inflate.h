// Decoder of zlib streams (deflate data with the zlib header and checksum) for input that cannot
// be trusted: zlib checks every code, length, distance and the checksum, and the output grows
// only as data is produced, never beyond the limit the caller sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rt {

// Bytes whose elements are not zeroed when the buffer grows: the decoder writes every byte it
// returns.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the zlib stream at the start of `in`. With `prefixOnly` the decoding stops once
// `maxOut` bytes are out and returns them (no checksum test); otherwise a stream that would
// produce more than `maxOut` bytes, a damaged or cut stream or a wrong checksum raise
// InflateError. Bytes after the end of the stream are ignored; `consumed`, when given, receives
// the number of input bytes the whole stream took, checksum included.
Bytes inflateZlib(std::span<const std::uint8_t> in, std::size_t maxOut, bool prefixOnly = false,
                  std::size_t* consumed = nullptr);

}  // namespace rt
