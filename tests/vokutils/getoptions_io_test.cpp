#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/scratch.h"
#include "runtime/console.h"
#include "vokutils/getoptions.h"

namespace {

namespace fs = std::filesystem;
using pelmora::decomment_line;
using pelmora::getoptions;
using rt::Value;

class GetOptionsTest : public ::testing::Test {
 protected:
  std::string file(const std::string& bytes) const {
    const std::string p = (dir_ / "f.ctr").string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  testkit::ScratchFolder scratch_{"opts"};
  const fs::path& dir_ = scratch_.dir();
};

const std::vector<std::string> kKeys = {"maxiter", "links", "method", "xmin"};

Value defaults() {
  return Value::record({{"maxiter", Value(200)},
                        {"links", Value("links.txt")},
                        {"method", Value("affine")},
                        {"xmin", Value(-1)}});
}

TEST_F(GetOptionsTest, CommentsAndBlankLinesLeaveTheDefaults) {
  Value S = getoptions(file("% only comments\n\n   \t\n%maxiter 5\n"), kKeys, defaults());
  EXPECT_EQ(S.field("maxiter").scalarValue(), 200);
  EXPECT_EQ(S.field("links").toString(), "links.txt");
}

TEST_F(GetOptionsTest, ValuesAreNumbersOrWordsRunTogether) {
  Value S = getoptions(file("  MaxIter 50 % comment\r\n"
                            "links my file.txt\n"
                            "xmin 2 4.5 7\n"
                            "method%nothing\n"
                            "maxiter 60\n"
                            "method 2003abc"),
                       kKeys, defaults());
  EXPECT_EQ(S.field("maxiter").scalarValue(), 60);  // the last occurrence wins
  EXPECT_EQ(S.field("links").toString(), "myfile.txt");
  EXPECT_EQ(S.field("xmin").toDoubles(), (std::vector<double>{2, 4.5, 7}));
  EXPECT_EQ(S.field("xmin").dims().toString(), "3x1");
  EXPECT_EQ(S.field("method").toDoubles(), (std::vector<double>{2003}));
  Value T = getoptions(file("method\nlinks -1.5e2x\n"), kKeys);
  EXPECT_TRUE(T.field("method").isChar());
  EXPECT_TRUE(T.field("method").isEmpty());
  EXPECT_EQ(T.field("links").scalarValue(), -150);
  EXPECT_EQ(T.fieldNames(), (std::vector<std::string>{"method", "links"}));
  EXPECT_TRUE(getoptions(file("% nothing\n"), kKeys).isEmpty());
}

TEST_F(GetOptionsTest, UnknownKeywordsAreReportedWithTheirLine) {
  const std::string f = file("% header\n\nMaxIter 50 % x\nmaxiter 3\n");
  rt::ConsoleCapture cap;
  try {
    getoptions(f, {"maxiter"}, defaults(), 1);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Keyword \"MaxIter\" not recognized");
  }
  EXPECT_EQ(cap.text(), " \n" + std::string(18, '>') + "\nFile     : " + f +
                            "\nLine    3: MaxIter 50 % x\n\n"
                            "Keyword \"MaxIter\": not recognized\n" +
                            std::string(18, '<') + "\n \n");
}

TEST_F(GetOptionsTest, MissingFileGivesABlankLineAndTheError) {
  rt::ConsoleCapture cap;
  const std::string missing = (dir_ / "x").string();
  try {
    getoptions(missing, kKeys);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(std::string(e.what()), "File " + missing + " not found");
  }
  EXPECT_EQ(cap.text(), " \n");
}

TEST(DecommentLineTest, CommentSignsInsideQuotesStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"1 2   ", "1 2"},
      {"1 2 % note", "1 2"},
      {"'50%' 3 % note 'x'", "'50%' 3"},
      {"it's 5% off", "it's 5% off"},
      {"% all", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decomment_line(in), out) << in;
}

}  // namespace
