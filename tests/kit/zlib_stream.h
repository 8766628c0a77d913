// zlib's own compressed stream of some bytes (compress2 at `level`), the reference that the
// run-time's decoder and writer are held against. Header-only.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace testkit {

inline std::vector<std::uint8_t> zlibStream(const std::vector<std::uint8_t>& in, int level) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::vector<std::uint8_t> out(n);
  EXPECT_EQ(compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), level), Z_OK);
  out.resize(n);
  return out;
}

}  // namespace testkit
