#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/scratch.h"
#include "network/net_test_util.h"
#include "network/pelvooption.h"
#include "runtime/console.h"

namespace {

namespace fs = std::filesystem;
using pelmora::getsepar;
using pelmora::pelvooption;
using rt::Value;

class PelvoOptionTest : public ::testing::Test {
 protected:
  // Writes name (relative to the test folder) and returns its path.
  std::string file(const std::string& bytes, const std::string& name = "run.ctr") const {
    const std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  testkit::ScratchFolder scratch_{"ctr"};
  const fs::path& dir_ = scratch_.dir();
};

TEST_F(PelvoOptionTest, EmptyFileGivesTheDefaultsInOrder) {
  const Value O = pelvooption(file("% only a comment\n\n   \n"));
  const std::vector<std::string> names = O.fieldNames();
  ASSERT_EQ(names.size(), 63u);
  EXPECT_EQ(names.front(), "importnet");
  EXPECT_EQ(names[9], "separator_in");
  EXPECT_EQ(names[18], "xmin");
  EXPECT_EQ(names[59], "mclinklog");
  EXPECT_EQ(names[60], "verbose");
  EXPECT_EQ(names[61], "sep_in");
  EXPECT_EQ(names[62], "sep_out");
  EXPECT_EQ(O.field("sep_in").toString(), "\\t");
  EXPECT_EQ(O.field("sep_out").toString(), ",");
  EXPECT_EQ(O.field("links").toString(), "links.txt");
  EXPECT_EQ(O.field("method").toString(), "affine");
  EXPECT_EQ(O.field("xmin").scalarValue(), -999999999999.0);
  EXPECT_EQ(O.field("xmax").scalarValue(), 9999999999999.0);
  EXPECT_EQ(O.field("mindg").scalarValue(), 0.001);
  EXPECT_TRUE(O.field("mclinklog").isChar() && O.field("mclinklog").isEmpty());
}

TEST_F(PelvoOptionTest, ValuesOverTheDefaults) {
  const Value O =
      pelvooption(file("MAXITER 50 % fifty\n"
                       "METHOD Convex\n"
                       "randomseed Clock\n"
                       "separator_in SPACE\n"
                       "separator_out tab\n"
                       "xmin 2 4.5\n"
                       "linkresult\n"
                       "links 2010links.txt\n"
                       "nodes my nodes.txt\n"
                       "headerlines 0\n"
                       "maxiter 60\n"));
  EXPECT_EQ(O.field("maxiter").scalarValue(), 60);
  EXPECT_EQ(O.field("method").toString(), "convex");
  EXPECT_EQ(O.field("randomseed").toString(), "clock");
  EXPECT_EQ(O.field("sep_in").toString(), "\\b\\t");
  EXPECT_EQ(O.field("sep_out").toString(), "\\t");
  EXPECT_EQ(O.field("separator_in").toString(), "SPACE");
  EXPECT_TRUE(nettest::same(O.field("xmin"), Value::col({2, 4.5})));
  EXPECT_TRUE(O.field("linkresult").isChar() && O.field("linkresult").isEmpty());
  // File names keep their digits and inner blanks.
  EXPECT_EQ(O.field("links").toString(), "2010links.txt");
  EXPECT_EQ(O.field("nodes").toString(), "my nodes.txt");
  EXPECT_EQ(O.field("headerlines").scalarValue(), 0);
}

TEST_F(PelvoOptionTest, AByteOrderMarkBeforeTheFirstKeyIsSkipped) {
  const Value O =
      pelvooption(file("\xEF\xBB\xBF"
                       "maxiter 7\r\nmethod convex\r\n"));
  EXPECT_EQ(O.field("maxiter").scalarValue(), 7);
  EXPECT_EQ(O.field("method").toString(), "convex");
}

TEST_F(PelvoOptionTest, ExtensionRule) {
  file("maxiter 7\n", "x.ctr");
  file("maxiter 8\n", "X.CTR");
  EXPECT_EQ(pelvooption((dir_ / "x").string()).field("maxiter").scalarValue(), 7);
  EXPECT_EQ(pelvooption((dir_ / "X.CTR").string()).field("maxiter").scalarValue(), 8);
}

TEST_F(PelvoOptionTest, Errors) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"separator_in semicolon\n", "Illegal separator specified: semicolon"},
      {"separator_out Pipe\n", "Illegal separator specified: Pipe"},
      {"headerlines -1\n", "Illegal value for headerlines parameter"},
      {"headerlines a\n", "Illegal value for headerlines parameter"},
      {"fpfraction 0.5\n", "fpfraction should be 0 or 1"},
      {"sep_in ,\n", "Keyword \"sep_in\" not recognized"},
      {"xmin west\n", "Illegal value for xmin parameter in file @"},
      {"ymax NaN\n", "Illegal value for ymax parameter in file @"},
  };
  for (const Case& c : cases) {
    rt::ConsoleCapture cap;
    std::string error = c.error;
    if (const auto at = error.find('@'); at != std::string::npos)
      error.replace(at, 1, (dir_ / "run.ctr").string());
    EXPECT_EQ(nettest::errorOf([&] { pelvooption(file(c.body)); }), error) << c.body;
  }
  EXPECT_NO_THROW(pelvooption(file("fpfraction 1\n")));
}

TEST_F(PelvoOptionTest, UnknownKeyPrintsTheReport) {
  const std::string f = file("maxiter 3\nBogus 12\n");
  rt::ConsoleCapture cap;
  EXPECT_EQ(nettest::errorOf([&] { pelvooption(f); }), "Keyword \"bogus\" not recognized");
  const std::vector<std::string> expected = {" ",
                                             ">>>>>>>>>>>>>>>>>>",
                                             "File     : " + f,
                                             "Line    2: Bogus 12",
                                             "",
                                             "Keyword \"bogus\": not recognized",
                                             "<<<<<<<<<<<<<<<<<<",
                                             " "};
  EXPECT_EQ(cap.lines(), expected);
}

TEST_F(PelvoOptionTest, MissingFile) {
  rt::ConsoleCapture cap;
  const std::string f = (dir_ / "absent").string();
  EXPECT_EQ(nettest::errorOf([&] { pelvooption(f); }), "File " + f + ".ctr not found");
  EXPECT_EQ(cap.text(), " \n");
}

TEST(GetSepar, WordsAnyCase) {
  EXPECT_EQ(getsepar("Tab"), "\\t");
  EXPECT_EQ(getsepar("COMMA"), ",");
  EXPECT_EQ(getsepar("space"), "\\b\\t");
}

}  // namespace
