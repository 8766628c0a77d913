// A small fuzzer over our own fixtures: a MAT-file, two bitmaps and a text table are damaged by
// bit flips, cuts, inserted and overwritten bytes and changed size words, for a fixed number of
// rounds with a fixed seed. Every reader must either read or raise the run-time's error; a MAT-
// file that reads must save and read again. Run under the sanitizers, a crash or an access out of
// bounds shows as a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "runtime/bmp.h"
#include "runtime/matfile.h"
#include "runtime/textscan.h"

namespace {

namespace fs = std::filesystem;
using rt::Value;

// xorshift64*: the same stream everywhere.
class Stream {
 public:
  explicit Stream(std::uint64_t seed) : x_(seed) {}
  std::uint64_t next() {
    x_ ^= x_ >> 12;
    x_ ^= x_ << 25;
    x_ ^= x_ >> 27;
    return x_ * 2685821657736338717ull;
  }
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }

 private:
  std::uint64_t x_;
};

// One to four damages of the bytes.
std::string mutate(std::string b, Stream& r) {
  const std::size_t n = 1 + r.below(4);
  for (std::size_t k = 0; k < n && !b.empty(); ++k) {
    const std::size_t at = r.below(b.size());
    switch (r.below(6)) {
      case 0:
        b[at] = static_cast<char>(b[at] ^ (1u << r.below(8)));
        break;
      case 1:
        b.resize(at);
        break;
      case 2:
        b.insert(at, 1 + r.below(8), static_cast<char>(r.below(256)));
        break;
      case 3:
        b[at] = static_cast<char>(r.below(256));
        break;
      case 4: {  // a size word made large, small or zero
        const std::uint32_t words[] = {0,          1,     0x7fffffff,
                                       0xffffffff, 65535, static_cast<std::uint32_t>(r.next())};
        const std::uint32_t w = words[r.below(6)];
        const std::size_t p = at & ~std::size_t{3};
        if (p + 4 <= b.size()) b.replace(p, 4, reinterpret_cast<const char*>(&w), 4);
        break;
      }
      default:
        b.erase(at, 1 + r.below(16));
        break;
    }
  }
  return b;
}

std::string matFixture(const std::string& path) {
  const Value trips = [] {
    Value t = Value::structArray(rt::Dims(1, 2), {"route", "label"});
    t.fieldAt0Mut(0, 0) = Value::row({1, 2, 3});
    t.fieldAt0Mut(1, 1) = Value::str("trip");
    return t;
  }();
  rt::saveMat(path, {{"ud", Value::record({{"trips", trips},
                                           {"notes", Value::cellstr({"a", "bc"})},
                                           {"m", Value::matrix({{1, 2}, {3, 4}})}})},
                     {"flag", Value(true)},
                     {"name", Value::str("network")}});
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string le32(std::uint32_t x) {
  return std::string(reinterpret_cast<const char*>(&x), 4);
}
std::string le16(std::uint16_t x) {
  return std::string(reinterpret_cast<const char*>(&x), 2);
}

// A 3 x 2 bitmap: 8 bits with a palette of 4, or 24 bits.
std::string bmpFixture(int bits) {
  const std::uint32_t w = 3, h = 2, stride = ((w * bits + 31) / 32) * 4;
  const std::uint32_t palette = bits == 8 ? 4 * 4 : 0, offset = 54 + palette;
  std::string b = "BM" + le32(offset + stride * h) + le32(0) + le32(offset);
  b += le32(40) + le32(w) + le32(h) + le16(1) + le16(static_cast<std::uint16_t>(bits)) + le32(0) +
       le32(stride * h) + le32(2835) + le32(2835) + le32(bits == 8 ? 4 : 0) + le32(0);
  if (bits == 8)
    for (int c = 0; c < 4; ++c) b += std::string{char(c * 60), char(c * 30), char(c * 10), 0};
  for (std::uint32_t y = 0; y < h; ++y) {
    std::string row(stride, '\0');
    for (std::uint32_t i = 0; i < w * bits / 8; ++i)
      row[i] = static_cast<char>((y * 7 + i) % (bits == 8 ? 4 : 256));
    b += row;
  }
  return b;
}

constexpr int kRounds = 4000;

class FuzzTest : public ::testing::Test {
 protected:
  std::string file(const std::string& n) const { return (dir_ / n).string(); }
  testkit::ScratchFolder scratch_{"fuzz"};
  const fs::path dir_ = scratch_.dir();
};

TEST_F(FuzzTest, DamagedMatFilesReadOrRaise) {
  const std::string good = matFixture(file("good.mat"));
  Stream r(20261226);
  int read = 0;
  for (int k = 0; k < kRounds; ++k) {
    const std::string bad = mutate(good, r);
    const std::string path = file("bad.mat");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    rt::NamedValues vars;
    try {
      vars = rt::loadMat(path);
    } catch (const rt::Error&) {
      continue;
    }
    ++read;
    try {
      rt::listMat(path);
      rt::loadMat(path, {"ud", "name"});
      rt::saveMat(file("again.mat"), vars);
      EXPECT_EQ(rt::loadMat(file("again.mat")).size(), vars.size()) << "round " << k;
    } catch (const rt::Error& e) {
      ADD_FAILURE() << "round " << k << ": a file that reads cannot be read again: " << e.what();
    }
  }
  EXPECT_GT(read, 0);  // some damages leave a readable file (a flipped bit in a number)
}

TEST_F(FuzzTest, DamagedBitmapsReadOrRaise) {
  Stream r(4242);
  for (int bits : {8, 24}) {
    const std::string good = bmpFixture(bits);
    const auto bytes = [](const std::string& s) {
      return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()),
                                           s.size());
    };
    ASSERT_NO_THROW(rt::decodeBmp(bytes(good), "good.bmp")) << bits;
    for (int k = 0; k < kRounds; ++k) {
      const std::string bad = mutate(good, r);
      try {
        rt::decodeBmp(bytes(bad), "bad.bmp");
      } catch (const rt::Error&) {
      }
    }
  }
}

TEST_F(FuzzTest, DamagedTextTablesReadOrRaise) {
  const std::string good =
      "id\tname\tx\ty\n1\tNorth\t0\t1000.5\n2\tEast\t-2e3\t0\n3\tSouth\tNaN\t-1000\n";
  Stream r(777);
  rt::TextReadOptions opt;
  opt.headerlines = 1;
  opt.whitespace = "\\t";
  for (int k = 0; k < kRounds; ++k) {
    const std::string bad = mutate(good, r);
    for (const char* format : {"%d %s %f %f", "%d %*s %d %d", "%s %s %s %s"}) {
      try {
        rt::textreadString(bad, format, opt, "bad.txt");
      } catch (const rt::Error&) {
      }
    }
    try {
      rt::sscanf(bad, "%f");
      rt::str2double(bad);
    } catch (const rt::Error&) {
    }
  }
}

}  // namespace
