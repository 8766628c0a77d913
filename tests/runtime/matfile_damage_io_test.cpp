// Saving on a full disk and under kill, and reading MAT-files damaged in the ways a flipped bit
// or a foreign writer leaves them: every damaged file raises, the writer refuses what the reader
// would refuse.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "kit/error_text.h"
#include "kit/file_limit.h"
#include "kit/scratch.h"
#include "runtime/matfile.h"

namespace {

namespace fs = std::filesystem;
using rt::ClassId;
using rt::Dims;
using rt::NamedValues;
using rt::Value;
using testkit::errorOf;

class MatFileDamageTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  static std::string readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void writeBytes(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::vector<std::string> dirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testkit::ScratchFolder scratch_{"matdamage"};
  const fs::path dir_ = scratch_.dir();
};

Value noise(std::size_t n) {
  Value v = Value::zeros(ClassId::Double, Dims(n, 1));
  std::uint64_t x = 88172645463325252ull;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v.setNumAt0(i, static_cast<double>(x >> 11));
  }
  return v;
}

TEST_F(MatFileDamageTest, SaveOnAFullDiskRaisesAndKeepsThePreviousFile) {
  const std::string target = file("ws.wrk");
  rt::saveMat(target, {{"ud", Value(1)}});
  const std::string before = readBytes(target);
  const NamedValues big = {{"a", Value(2)}, {"ud", noise(100000)}};
  rt::saveMat(file("size.mat"), big);
  const std::size_t full = fs::file_size(file("size.mat"));
  fs::remove(file("size.mat"));
  // Limits inside the header, inside the data and one byte short of the end.
  for (std::size_t limit : {std::size_t{100}, std::size_t{4096}, full / 2, full - 1}) {
    SCOPED_TRACE(limit);
    const std::string e = testkit::errorUnderFileLimit(limit, [&] { rt::saveMat(target, big); });
    EXPECT_EQ(e, "Cannot write file " + target + ": File too large");
    EXPECT_TRUE(readBytes(target) == before);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"ws.wrk"});
  }
  EXPECT_EQ(testkit::errorUnderFileLimit(1 << 24,
                                         [&] {
                                           rt::saveMat(target, {{"ud", noise(10)}});
                                         }),
            "(no error)");
}

TEST_F(MatFileDamageTest, KilledSavesLeaveTheTargetWholeAndTheNextSaveRemovesTheirTemporaries) {
  const std::string target = file("big.mat");
  const Value old = Value(7), fresh = noise(300000);
  rt::saveMat(target, {{"v", old}});
  const int signals[] = {SIGKILL, SIGTERM, SIGINT};
  int k = 0;
  for (int delay : {0, 2, 5, 11, 23, 47, 3, 17, 31}) {
    SCOPED_TRACE(delay);
    const auto save = [&] { rt::saveMat(target, {{"v", fresh}}); };
    testkit::killDuring(save, std::chrono::milliseconds(delay), signals[k++ % 3]);
    const Value v = rt::loadMatRecord(target).field("v");
    EXPECT_TRUE(v.numel() == 1 || v.numel() == fresh.numel());
  }
  // The child saves over and over, so most kills leave a temporary; the next save removes them.
  EXPECT_GT(dirEntries().size(), 1u);
  rt::saveMat(target, {{"v", old}});
  EXPECT_EQ(dirEntries(), std::vector<std::string>{"big.mat"});
  EXPECT_EQ(rt::listMat(target), std::vector<std::string>{"v"});
}

TEST_F(MatFileDamageTest, ASaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
  fs::create_directories(dir_ / "real");
  const std::string real = file("real/data.mat"), link = file("link.mat");
  rt::saveMat(real, {{"x", Value(1)}});
  fs::create_symlink("real/data.mat", link);
  rt::saveMat(link, {{"x", Value(2)}});
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(rt::loadMatRecord(real).field("x").scalarValue(), 2.0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

Value nested(int depth) {
  Value v = Value(1);
  for (int i = 0; i < depth; ++i) v = (i % 2) ? Value::cellRow({v}) : Value::record({{"in", v}});
  return v;
}

TEST_F(MatFileDamageTest, TheWriterRefusesWhatTheReaderRefuses) {
  const std::string target = file("w.mat");
  rt::saveMat(target, {{"deep", nested(200)}});
  EXPECT_EQ(rt::loadMat(target).size(), 1u);
  const std::string before = readBytes(target);
  struct Case {
    NamedValues vars;
    std::string message;
  };
  const Case cases[] = {
      {{{"deep", nested(201)}},
       "Variable deep is nested more than 200 levels deep and cannot be stored in a MAT-file."},
      {{{"deep", nested(700)}},
       "Variable deep is nested more than 200 levels deep and cannot be stored in a MAT-file."},
      {{{"s", Value::record({{"", Value(1)}})}},
       "Variable s has the invalid field name '' and cannot be stored in a MAT-file."},
      {{{"s", Value::record({{"a b", Value(1)}})}},
       "Variable s has the invalid field name 'a b' and cannot be stored in a MAT-file."},
      {{{"1 bad", Value(1)}}, "Invalid variable name '1 bad'."},
      {{{"s", Value::structArray(Dims({4096, 4096}), {})}},
       "Variable s is a struct array without fields that is too large to store in a MAT-file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(errorOf([&] { rt::saveMat(target, c.vars); }), c.message);
    EXPECT_EQ(readBytes(target), before);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"w.mat"});
  }
}

// ---- hand-made files -----------------------------------------------------------------------

std::string u32(std::uint32_t x) {
  return std::string(reinterpret_cast<const char*>(&x), 4);
}

// A data element with its 8-byte tag, padded to a multiple of 8 bytes.
std::string element(std::uint32_t type, const std::string& data, std::size_t declared = ~0u) {
  std::string e =
      u32(type) + u32(static_cast<std::uint32_t>(declared == ~0u ? data.size() : declared)) + data;
  e.resize((e.size() + 7) / 8 * 8, '\0');
  return e;
}

constexpr std::uint32_t miINT8 = 1, miINT32 = 5, miUINT32 = 6, miDOUBLE = 9, miMATRIX = 14,
                        miUTF8 = 16, miUTF16 = 17;

// An array element of class `cls` (cell 1, struct 2, char 4, double 6).
std::string array(std::uint32_t cls, std::vector<std::int32_t> dims, const std::string& name,
                  const std::string& body) {
  std::string d;
  for (auto x : dims) d += u32(static_cast<std::uint32_t>(x));
  return element(miMATRIX, element(miUINT32, u32(cls) + u32(0)) + element(miINT32, d) +
                               element(miINT8, name) + body);
}

std::string doubles(std::vector<double> xs) {
  return element(miDOUBLE, std::string(reinterpret_cast<const char*>(xs.data()), 8 * xs.size()));
}

std::string utf16(std::u16string s) {
  return element(miUTF16, std::string(reinterpret_cast<const char*>(s.data()), 2 * s.size()));
}

std::string header() {
  std::string h = "MATLAB 5.0 MAT-file, made by a test";
  h.resize(124, ' ');
  return h + std::string("\x00\x01IM", 4);
}

TEST_F(MatFileDamageTest, EveryDamagedFileRaises) {
  const std::string a = array(6, {1, 1}, "a", doubles({1}));
  const std::string b = array(6, {1, 2}, "b", doubles({2, 3}));
  std::string swallowed = a + b;  // the size of a grown to take b in
  swallowed.replace(4, 4, u32(static_cast<std::uint32_t>(a.size() - 8 + b.size())));
  const std::string fieldNames =
      element(miINT32, u32(2)) + element(miINT8, std::string("x\0y\0", 4));
  struct Case {
    std::string name, contents, message;
  };
  const Case cases[] = {
      {"swallowed", swallowed, "variable a has more data than its size"},
      {"cell shrunk",
       array(1, {1, 1}, "c",
             array(6, {1, 1}, "", doubles({1})) + array(6, {1, 1}, "", doubles({2}))),
       "variable c has more data than its size"},
      {"struct shrunk",
       array(2, {1, 1}, "s",
             fieldNames + array(6, {1, 1}, "", doubles({1})) + array(6, {1, 1}, "", doubles({2})) +
                 array(6, {1, 1}, "", doubles({3}))),
       "variable s has more data than its size"},
      {"text shrunk", array(4, {1, 4}, "t", utf16(u"hello")),
       "variable t has text that does not match its size"},
      {"text grown", array(4, {1, 6}, "t", utf16(u"hello")),
       "variable t has text that does not match its size"},
      {"not utf-8", array(4, {1, 2}, "t", element(miUTF8, "\xe9t")),
       "variable t has text that does not decode"},
      {"fieldless giant",
       array(2, {65535, 65535, 65535}, "s", element(miINT32, u32(1)) + element(miINT8, "")),
       "variable s is a struct array without fields of an impossible size"},
      {"stored twice", a + a, "variable a is stored twice"},
      {"bad name", array(6, {1, 1}, "1 bad", doubles({1})), "variable 1 bad has an invalid name"},
      // A field name the writer refuses (another writer's "a b") is refused on reading too, so
      // that no file that opens is one that cannot be saved again.
      {"field name the writer refuses",
       array(2, {1, 1}, "ud",
             element(miINT32, u32(4)) + element(miINT8, std::string("a b\0", 4)) +
                 array(6, {1, 1}, "", doubles({1}))),
       "variable ud has the invalid field name 'a b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("d.mat");
    writeBytes(path, header() + c.contents);
    const std::string want = "File " + path + " is damaged: " + c.message;
    EXPECT_EQ(errorOf([&] { rt::loadMat(path); }), want);
    const std::string name = c.message.substr(9, c.message.find(' ', 9) - 9);
    EXPECT_EQ(errorOf([&] { rt::loadMat(path, {name}); }), want);
  }
  // The duplicate is seen by the readers that step over variables too.
  writeBytes(file("d.mat"), header() + a + b + a);
  EXPECT_EQ(errorOf([&] { rt::listMat(file("d.mat")); }),
            "File " + file("d.mat") + " is damaged: variable a is stored twice");
  EXPECT_EQ(errorOf([&] { rt::loadMat(file("d.mat"), {"b"}); }),
            "File " + file("d.mat") + " is damaged: variable a is stored twice");
}

TEST_F(MatFileDamageTest, BytesAfterACompressedStreamRaise) {
  const std::string good = file("c.mat");
  rt::saveMat(good, {{"x", noise(50)}});
  std::string bytes = readBytes(good);
  std::uint32_t size;
  std::memcpy(&size, bytes.data() + 132, 4);
  ASSERT_EQ(bytes.size(), 136u + size);
  bytes += std::string(8, '\0');
  bytes.replace(132, 4, u32(size + 8));
  writeBytes(file("d.mat"), bytes);
  EXPECT_EQ(errorOf([&] { rt::loadMat(file("d.mat")); }),
            "File " + file("d.mat") +
                " is damaged: variable x has data after the end of its compressed stream");
  EXPECT_EQ(errorOf([&] { rt::loadMat(file("d.mat"), {"x"}); }),
            "File " + file("d.mat") +
                " is damaged: variable x has data after the end of its compressed stream");
}

TEST_F(MatFileDamageTest, CharactersBeyondTheBasicPlaneReadAsPairs) {
  // Texts sized by their characters, as some writers store them, in both encodings.
  const std::u16string want = u"a\U0001F600b";
  for (const std::string& body : {element(miUTF8,
                                          "a\xf0\x9f\x98\x80"
                                          "b"),
                                  utf16(want)}) {
    writeBytes(file("t.mat"), header() + array(4, {1, 3}, "t", body));
    const Value t = rt::loadMatRecord(file("t.mat")).field("t");
    ASSERT_EQ(t.numel(), 4u);
    EXPECT_EQ(t.dims(), Dims(1, 4));
    EXPECT_EQ(std::u16string(t.data<char16_t>(), 4), want);
    rt::saveMat(file("back.mat"), {{"t", t}});
    EXPECT_EQ(rt::loadMatRecord(file("back.mat")).field("t").dims(), Dims(1, 4));
  }
}

// A variable deflated as one compressed element; `damage` changes the zlib stream first.
std::string compressed(
    const std::string& contents, void (*damage)(std::string&) = [](std::string&) {}) {
  uLongf n = compressBound(contents.size());
  std::string z(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &n,
                      reinterpret_cast<const Bytef*>(contents.data()), contents.size(), 6),
            Z_OK);
  z.resize(n);
  damage(z);
  return u32(15) + u32(static_cast<std::uint32_t>(z.size())) + z;
}

TEST_F(MatFileDamageTest, CompressedVariablesRaiseTheStreamsFaultBeforeTheirContents) {
  const std::string a = array(6, {1, 1}, "a", doubles({1}));
  std::vector<double> many(4096);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = 0.5 * static_cast<double>(k % 97);
  const std::string big = array(6, {64, 64}, "big", doubles(many));
  const std::string shrunk =
      array(2, {1, 1}, "s",
            element(miINT32, u32(2)) + element(miINT8, std::string("x\0y\0", 4)) +
                array(6, {1, 1}, "", doubles({1})) + array(6, {1, 1}, "", doubles({2})) +
                array(6, {1, 1}, "", doubles({3})));
  const auto flipChecksum = [](std::string& z) { z.back() ^= 1; };
  const auto cut = [](std::string& z) { z.resize(z.size() - 6); };
  const auto flipData = [](std::string& z) { z[z.size() / 2] ^= 0x55; };
  struct Case {
    std::string name, contents, message;
  };
  const Case cases[] = {
      {"contents", compressed(shrunk), "variable s has more data than its size"},
      {"checksum", compressed(a, flipChecksum), "compressed data: checksum mismatch"},
      {"checksum of large data", compressed(big, flipChecksum),
       "compressed data: checksum mismatch"},
      {"checksum and contents", compressed(shrunk, flipChecksum),
       "compressed data: checksum mismatch"},
      {"stream cut", compressed(big, cut), "compressed data: stream cut short"},
      {"stream cut and contents", compressed(shrunk, cut), "compressed data: stream cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("d.mat");
    writeBytes(path, header() + c.contents);
    EXPECT_EQ(errorOf([&] { rt::loadMat(path); }), "File " + path + " is damaged: " + c.message);
  }
  // Damaged deflate data inside a large array raises, whatever zlib finds first.
  writeBytes(file("d.mat"), header() + compressed(big, flipData));
  EXPECT_NE(errorOf([&] { rt::loadMat(file("d.mat")); }).find("is damaged"), std::string::npos);
  // Undamaged, the large array reads back as stored.
  writeBytes(file("d.mat"), header() + compressed(big));
  const rt::NamedValues got = rt::loadMat(file("d.mat"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "big");
  ASSERT_EQ(got[0].second.numel(), many.size());
  for (std::size_t k = 0; k < many.size(); ++k) ASSERT_EQ(got[0].second.numAt0(k), many[k]);
}

}  // namespace
