// The zlib-stream decoder and the checksum of the MAT-file reader and writer: the checksum is
// zlib's, and damaged headers, checksums and lengths raise. (The writer's streams are compared
// with zlib's own in matfile_streams_test.cpp, outside the sanitizer build: a 64 MB variable.)
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/zlib_stream.h"
#include "runtime/inflate.h"

namespace {

// The text of the decoder's error that f raises, or "(no error)".
std::string inflateErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::InflateError& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint64_t seed) {
  std::vector<std::uint8_t> b(n);
  std::uint64_t x = seed | 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<std::uint8_t>(x >> 32);
  }
  return b;
}

TEST(Adler32Test, EqualsZlibsChecksumForAnyLengthContentAndSplit) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0xff}},
      {"fifteen bytes of 0xff", std::vector<std::uint8_t>(15, 0xff)},
      {"sixteen bytes of 0xff", std::vector<std::uint8_t>(16, 0xff)},
      {"a reduction block of 0xff less one", std::vector<std::uint8_t>(5551, 0xff)},
      {"a reduction block of 0xff", std::vector<std::uint8_t>(5552, 0xff)},
      {"a reduction block of 0xff and one", std::vector<std::uint8_t>(5553, 0xff)},
      {"a megabyte of 0xff", std::vector<std::uint8_t>(1 << 20, 0xff)},
      {"a megabyte of zeros", std::vector<std::uint8_t>(1 << 20, 0)},
      {"random bytes", randomBytes(300007, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* p = c.bytes.data();
    const std::size_t n = c.bytes.size();
    const std::uint32_t want = static_cast<std::uint32_t>(::adler32(1, p, static_cast<uInt>(n)));
    EXPECT_EQ(rt::adler32(1, p, n), want);
    // Continued over pieces of odd sizes and from unaligned starts.
    for (std::size_t piece : {1u, 7u, 17u, 5553u}) {
      std::uint32_t a = 1;
      for (std::size_t at = 0; at < n; at += piece)
        a = rt::adler32(a, p + at, std::min(piece, n - at));
      EXPECT_EQ(a, want) << "pieces of " << piece;
    }
  }
}

TEST(InflateTest, StreamsDecodeAndFaultsRaise) {
  const std::vector<std::uint8_t> data = randomBytes(70000, 3);
  std::vector<std::uint8_t> text(200000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = "links and nodes "[i % 16];
  const std::vector<std::uint8_t>* inputs[] = {&data, &text};
  for (const std::vector<std::uint8_t>* in : inputs) {
    const std::vector<std::uint8_t> z = testkit::zlibStream(*in, Z_DEFAULT_COMPRESSION);
    std::vector<std::uint8_t> withTail = z;
    withTail.insert(withTail.end(), {1, 2, 3});
    std::size_t used = 0;
    const rt::Bytes got = rt::inflateZlib(withTail, in->size(), false, &used);
    EXPECT_TRUE(got.size() == in->size() && std::memcmp(got.data(), in->data(), got.size()) == 0);
    EXPECT_EQ(used, z.size());
    const rt::Bytes prefix = rt::inflateZlib(z, 100, true);
    EXPECT_TRUE(prefix.size() == 100 && std::memcmp(prefix.data(), in->data(), 100) == 0);
    // Read in pieces into buffers of the caller's.
    rt::InflateStream s(z, in->size());
    std::vector<std::uint8_t> back(in->size());
    std::size_t at = 0;
    while (at < back.size()) at += s.read(back.data() + at, 999);
    EXPECT_EQ(s.end(), z.size());
    EXPECT_EQ(back, *in);
  }
  const std::vector<std::uint8_t> z = testkit::zlibStream(data, Z_DEFAULT_COMPRESSION);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::size_t maxOut;
    const char* message;
  };
  auto changed = [&](auto edit) {
    std::vector<std::uint8_t> s = z;
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"one byte", {0x78}, 10, "stream cut short"},
      {"header check bits", changed([](auto& s) { s[1] ^= 1; }), data.size(), "not a zlib stream"},
      {"method other than deflate", {0x77, 0x09}, 10, "not a zlib stream"},
      {"window beyond 32 KB", {0x88, 0x1c}, 10, "not a zlib stream"},
      {"preset dictionary", {0x78, 0x20, 0, 0, 0, 1, 3, 0}, 10, "invalid data"},
      {"preset dictionary cut", {0x78, 0x20, 0}, 10, "stream cut short"},
      {"checksum", changed([](auto& s) { s.back() ^= 1; }), data.size(), "checksum mismatch"},
      {"checksum cut", changed([](auto& s) { s.resize(s.size() - 2); }), data.size(),
       "stream cut short"},
      {"data cut", changed([](auto& s) { s.resize(s.size() / 2); }), data.size(),
       "stream cut short"},
      {"more data than allowed", z, data.size() - 1, "data larger than expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inflateErrorOf([&] { rt::inflateZlib(c.stream, c.maxOut); }), c.message);
  }
}

}  // namespace
