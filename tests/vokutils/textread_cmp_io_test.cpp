#include <gtest/gtest.h>

#include <filesystem>

#include "kit/scratch.h"
#include "runtime/console.h"
#include "vokutils/files.h"

namespace {

namespace fs = std::filesystem;
using pelmora::textread_cmp;
using rt::Value;

class TextreadCmpTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes) const {
    return scratch_.write(name, bytes);
  }
  testkit::ScratchFolder scratch_{"textread"};
  const fs::path dir_ = scratch_.dir();
};

TEST_F(TextreadCmpTest, MissingFilesAreReportedWithTheirExistCode) {
  rt::ConsoleCapture cap;
  try {
    textread_cmp({Value((dir_ / "none.ant").string()), Value("%f")}, 1);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.message(), "File not found. (" + (dir_ / "none.ant").string() + ")");
  }
  EXPECT_EQ(cap.text(), "Illegal file exist code: 0\n");
  // A name with a NUL names no file, even when the name before the NUL does.
  using namespace std::string_literals;
  const std::string cut = file("here.ant", "1 2 3 4 5 6\n") + "\0.old"s;
  try {
    textread_cmp({Value(cut), Value("%f")}, 1);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.message(), "File not found. (" + cut + ")");
  }
  EXPECT_THROW(textread_cmp({}, 1), rt::Error);
}

TEST_F(TextreadCmpTest, AntennaFilesGiveSixColumns) {
  const std::string ant = file("a.ant", "1000 2000 1 0 120 7\r\n1500.5 2500 2 120 120 8\r\n");
  rt::ValueList cols = textread_cmp({Value(ant), Value("%f %f %d %f %f %d")}, 6);
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(cols[0].toDoubles(), (std::vector<double>{1000, 1500.5}));
  EXPECT_EQ(cols[2].toDoubles(), (std::vector<double>{1, 2}));
  EXPECT_EQ(cols[5].toDoubles(), (std::vector<double>{7, 8}));
  // Without results asked for, the first column still comes back.
  EXPECT_EQ(textread_cmp({Value(ant), Value("%f %*f %*d %*f %*f %*d")}, 0).size(), 1u);
}

TEST_F(TextreadCmpTest, OptionsReachTheReaderAndBlanksSeparateInTheSpaceSet) {
  const std::string links = file("links.txt", "id from name\n1 10 main\n2  11 ring\n");
  rt::ValueList cols = textread_cmp({Value(links), Value("%d %d %s"), Value("headerlines"),
                                     Value(1), Value("whitespace"), Value("\\b\\t")},
                                    3);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[1].toDoubles(), (std::vector<double>{10, 11}));
  EXPECT_EQ(cols[2].cellTexts(), (std::vector<std::string>{"main", "ring"}));
}

}  // namespace
