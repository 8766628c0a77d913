#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/matfile.h"
#include "vokutils/buttonimages.h"
#include "vokutils/files.h"

namespace {

using namespace pelmora;
using rt::Value;
namespace fs = std::filesystem;

void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& b, unsigned v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// An uncompressed bottom-up bitmap: 8-bit indexed with `palette` (RGB triples), or 24-bit when
// the palette is empty (pixels then hold RGB triples). Rows are given top first.
void writeBmp(const std::string& path, int w, int h, const std::vector<unsigned>& pixels,
              const std::vector<std::array<std::uint8_t, 3>>& palette) {
  const bool indexed = !palette.empty();
  const int bpp = indexed ? 8 : 24;
  const int stride = ((w * bpp / 8) + 3) / 4 * 4;
  const unsigned offset = 14 + 40 + unsigned(palette.size()) * 4;
  std::vector<std::uint8_t> b = {'B', 'M'};
  put32(b, offset + stride * h);
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, bpp);
  put32(b, 0);
  put32(b, stride * h);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, unsigned(palette.size()));
  put32(b, 0);
  for (const auto& c : palette) b.insert(b.end(), {c[2], c[1], c[0], 0});
  for (int r = h - 1; r >= 0; --r) {
    std::size_t start = b.size();
    for (int c = 0; c < w; ++c) {
      const unsigned p = pixels[r * w + c];
      if (indexed)
        b.push_back(std::uint8_t(p));
      else
        b.insert(b.end(),
                 {std::uint8_t(p & 0xff), std::uint8_t((p >> 8) & 0xff), std::uint8_t(p >> 16)});
    }
    while (b.size() - start < std::size_t(stride)) b.push_back(0);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// Pixels 2 rows by 3 columns: index 0..3 of a four-colour table.
const std::vector<std::array<std::uint8_t, 3>> kPalette = {
    {{0, 0, 0}}, {{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}};
const std::vector<unsigned> kIndexed = {0, 1, 2, 3, 2, 1};

class ButtonImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old = rt::pwd();
    rt::cd(dir.string());
    savedDirs = buttonImageDirs();
    setButtonImageDirs({});
  }
  void TearDown() override {
    setButtonImageDirs(savedDirs);
    rt::cd(old);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  std::string full(const std::string& name) const { return (dir / name).string(); }
  std::string old;
  testkit::ScratchFolder scratch{"buttons"};
  const fs::path dir = scratch.dir();
  std::vector<std::string> savedDirs;
};

TEST_F(ButtonImagesTest, FirstUseMakesTheCompanionAndTheSecondIsSilent) {
  writeBmp("sopen.bmp", 3, 2, kIndexed, kPalette);
  rt::ConsoleCapture cap;
  const Value cdata = vokcdata("sopen.bmp");
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{full("sopen.bmp") + " read",
                                                   full("sopen.bpp") + " saved", " "}));
  ASSERT_TRUE(rt::isFile("sopen.bpp"));
  const rt::Value rec = rt::loadMatRecord("sopen.bpp");
  EXPECT_EQ(rec.fieldNames(), (std::vector<std::string>{"button", "map"}));
  EXPECT_EQ(rec.field("button").classId(), rt::ClassId::UInt8);
  EXPECT_EQ(rec.field("button").toDoubles(), (std::vector<double>{0, 3, 1, 2, 2, 1}));
  EXPECT_EQ(cdata.dims(), (rt::Dims{2, 3, 3}));
  // Pixel (1,2) is index 1: red.
  EXPECT_EQ(cdata.numAt0(2), 1);
  EXPECT_EQ(cdata.numAt0(6 + 2), 0);
  cap.clear();
  EXPECT_TRUE(rt::isequal(vokcdata("sopen.bmp"), cdata));
  EXPECT_EQ(cap.text(), "");
  // A changed bitmap does not rewrite an existing companion.
  writeBmp("sopen.bmp", 3, 2, {3, 3, 3, 3, 3, 3}, kPalette);
  EXPECT_TRUE(rt::isequal(vokcdata("sopen.bmp"), cdata));
}

TEST_F(ButtonImagesTest, TrueColourBitmapsAndTheProgramsFolder) {
  fs::create_directories(dir / "res");
  writeBmp("res/tc.bmp", 2, 1, {0xff0000, 0x0000ff}, {});
  setButtonImageDirs({full("res")});
  rt::ConsoleCapture cap;
  const ButtonImage img = bppread("tc.bmp");
  EXPECT_EQ(cap.lines().at(0), full("res/tc.bmp") + " read");
  EXPECT_TRUE(rt::isFile(full("res/tc.bpp")));
  EXPECT_TRUE(img.map.isEmpty());
  EXPECT_EQ(img.button.dims(), (rt::Dims{1, 2, 3}));
  const Value cdata = vokcdata("tc.bmp");
  EXPECT_DOUBLE_EQ(cdata.numAt0(0), 256.0 / 256);  // red plane of pixel 1: (255 + 1) / 256
  EXPECT_DOUBLE_EQ(cdata.numAt0(1), 1.0 / 256);
}

TEST_F(ButtonImagesTest, NeitherFileGivesTheBuiltInIcon) {
  rt::ConsoleCapture cap;
  const Value cdata = vokcdata("missing.bmp");
  EXPECT_EQ(cap.lines(),
            std::vector<std::string>{"De files missing.bmp en missing.bpp zijn niet gevonden"});
  ASSERT_EQ(cdata.dims(), (rt::Dims{17, 18, 3}));
  auto px = [&](int i, int j, int p) { return cdata.numAt0((p * 18 + (j - 1)) * 17 + (i - 1)); };
  for (int p = 0; p < 3; ++p) EXPECT_EQ(px(1, 1, p), 0.7529);
  EXPECT_EQ(px(2, 2, 0), 1);
  EXPECT_EQ(px(2, 2, 1), 0);
  EXPECT_EQ(px(5, 5, 0), 1);   // on the X
  EXPECT_EQ(px(5, 14, 0), 1);  // 19 - 5
  EXPECT_EQ(px(5, 9, 0), 0.7529);
  EXPECT_EQ(px(3, 3, 0), 0.7529);  // the X starts in row 4
  const ButtonImage icon = builtinButtonIcon();
  EXPECT_EQ(icon.map.rows(), 16u);
  EXPECT_FALSE(rt::exists("missing.bpp"));
}

TEST_F(ButtonImagesTest, CompanionNamesAndTrueColour) {
  EXPECT_EQ(bppname("a.jpeg"), "a.jbpp");
  EXPECT_EQ(bppname("sopen.bmp"), "sopen.bpp");
  EXPECT_EQ(bppname("ab"), "bpp");
  const Value map = Value::matrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  const Value tc = truecolor(Value::matrix({{1, 2}, {3, 1}}), map);
  ASSERT_EQ(tc.dims(), (rt::Dims{2, 2, 3}));
  EXPECT_EQ(tc.toDoubles(), (std::vector<double>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
  EXPECT_THROW(truecolor(Value::matrix({{4}}), map), rt::Error);
  EXPECT_EQ(truecolor(Value::matrix({{128}}), Value()).toDoubles(), std::vector<double>{0.5});
}

TEST_F(ButtonImagesTest, CorruptCompanionIsRefused) {
  writeBmp("bad.bmp", 3, 2, kIndexed, kPalette);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"not a MAT-file", [] { std::ofstream("bad.bpp") << "garbage"; }},
      {"no map",
       [] {
         rt::saveMat("bad.bpp", {{"button", Value(1)}});
       }},
      {"index beyond the map",
       [] {
         rt::saveMat("bad.bpp", {{"button", Value(7)}, {"map", Value::matrix({{0, 0, 0}})}});
       }},
  };
  for (const Case& c : cases) {
    c.make();
    try {
      bppread("bad.bmp");
      ADD_FAILURE() << c.what;
    } catch (const rt::Error& e) {
      EXPECT_EQ(std::string(e.what()), "file bad.bpp heeft een incorrect fileformaat") << c.what;
    }
  }
}

TEST_F(ButtonImagesTest, UnwritableCompanionFallsBackToTheBitmap) {
  writeBmp("ro.bmp", 3, 2, kIndexed, kPalette);
  fs::create_directory("ro.bpp");  // nothing can be written under that name
  rt::ConsoleCapture cap;
  const ButtonImage img = bppread("ro.bmp");
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], full("ro.bmp") + " read");
  EXPECT_EQ(lines[lines.size() - 2], "de file " + full("ro.bpp") + " bestaat niet");
  EXPECT_EQ(lines.back(),
            "genereer deze file uit de file " + full("ro.bmp") + " met de functie bmpprepare");
  EXPECT_EQ(img.button.toDoubles(), (std::vector<double>{0, 3, 1, 2, 2, 1}));
  EXPECT_EQ(img.map.rows(), 4u);

  // A bitmap that cannot be read either gives the built-in icon.
  std::ofstream("broken.bmp") << "BMnot really";
  fs::create_directory("broken.bpp");
  EXPECT_EQ(bppread("broken.bmp").button.dims(), (rt::Dims{17, 18}));
}

TEST_F(ButtonImagesTest, ReadOnlyFolderStillGivesThePicture) {
  fs::create_directories(dir / "installed");
  writeBmp("installed/ssave.bmp", 3, 2, kIndexed, kPalette);
  fs::permissions(dir / "installed", fs::perms::owner_read | fs::perms::owner_exec);
  if (exist_cmp(full("installed"), "dir") == 7)
    GTEST_SKIP() << "permissions are not enforced for this user";
  setButtonImageDirs({full("installed")});
  rt::ConsoleCapture cap;
  EXPECT_EQ(vokcdata("ssave.bmp").dims(), (rt::Dims{2, 3, 3}));
  EXPECT_FALSE(rt::exists(full("installed/ssave.bpp")));
}

}  // namespace
