// The streams the MAT-file writer leaves are the bytes zlib's own wrapper writes for the same
// array element at the same level, so every reader opens them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "kit/zlib_stream.h"
#include "runtime/inflate.h"
#include "runtime/matfile.h"

namespace {

// The stream of each variable is the very bytes zlib's compress2 gives for its array element:
// below a megabyte at the default level, and a variable of 64 MB or more at level 1 throughout.
TEST(MatFileStreamsTest, TheWritersStreamsAreZlibsOwn) {
  testkit::ScratchFolder dir("inflate");
  struct Case {
    const char* name;
    rt::Value value;
    int level;
    std::uint8_t flags;
  };
  rt::Value small = rt::Value::zeros(300, 100);
  for (std::size_t k = 0; k < small.numel(); k += 3) small.setNumAt0(k, double(k % 101));
  rt::Value large = rt::Value::zeros(std::size_t{8} << 20, 1);
  for (std::size_t k = 0; k < large.numel(); k += 7) large.setNumAt0(k, double(k % 97));
  const Case cases[] = {{"small", small, Z_DEFAULT_COMPRESSION, 0x9c}, {"large", large, 1, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("v.mat");
    rt::saveMat(path, {{"vols", c.value}});
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(bytes.size(), 138u);
    std::uint32_t tag[2];
    std::memcpy(tag, bytes.data() + 128, 8);
    ASSERT_EQ(tag[0], 15u);
    ASSERT_EQ(136 + tag[1], bytes.size());
    const std::vector<std::uint8_t> stream(bytes.begin() + 136, bytes.end());
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], c.flags);
    const rt::Bytes element = rt::inflateZlib(stream, std::size_t{1} << 30);
    EXPECT_TRUE(testkit::zlibStream({element.begin(), element.end()}, c.level) == stream);
  }
}

}  // namespace
