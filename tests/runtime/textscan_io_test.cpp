#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "kit/file_limit.h"
#include "kit/scratch.h"
#include "runtime/textscan.h"

namespace {

using rt::Value;
using rt::ValueList;
using Doubles = std::vector<double>;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class TextFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testkit::ScratchFolder scratch_{"textscan"};
  const fs::path& dir_ = scratch_.dir();
};

// ---- sscanf and str2double -------------------------------------------------------------------

TEST(SscanfTest, RepeatedScan) {
  struct Case {
    const char* text;
    const char* format;
    Doubles expected;
  };
  const Case cases[] = {
      {"3 4", "%d", {3, 4}},
      {"2003abc", "%d", {2003}},
      {"2 4.5 7", "%f", {2, 4.5, 7}},
      {"  -1.5e2,3", "%f", {-150}},
      {"1,2,3", "%f,", {1, 2, 3}},
      {"3.5", "%d", {3}},
      {"Inf -inf NaN", "%f", {INFINITY, -INFINITY, kNaN}},
      {"abc", "%f", {}},
      {"", "%d", {}},
      {"12 13", "%*d %d", {13}},
      {".5 +2", "%f", {0.5, 2}},
  };
  for (const auto& c : cases) {
    Value v = rt::sscanf(c.text, c.format);
    Doubles got = v.toDoubles();
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.expected[i]))
        EXPECT_TRUE(std::isnan(got[i])) << c.text;
      else
        EXPECT_EQ(got[i], c.expected[i]) << c.text;
    }
    if (!got.empty()) {
      EXPECT_EQ(v.cols(), 1u) << "a column of numbers";
    }
  }
  EXPECT_EQ(rt::sscanf("my file.txt", "%s").toString(), "myfile.txt");
  EXPECT_TRUE(rt::sscanf("   ", "%s").isChar());
  EXPECT_TRUE(rt::sscanf("   ", "%s").isEmpty());
  EXPECT_EQ(rt::scanNumbers("5 6", "%d"), (Doubles{5, 6}));
}

TEST(Str2doubleTest, OneDecimalNumber) {
  EXPECT_EQ(rt::str2double("  12.5 "), 12.5);
  EXPECT_EQ(rt::str2double("-1e-3"), -0.001);
  EXPECT_EQ(rt::str2double("+7"), 7);
  EXPECT_EQ(rt::str2double("-Inf"), -INFINITY);
  for (const char* bad : {"", "abc", "1 2", "1+1", "--5", "2003abc", "pi", "1e"})
    EXPECT_TRUE(std::isnan(rt::str2double(bad))) << bad;
  Value c = rt::str2double(Value::cellRow({Value("1"), Value("x"), Value(3)}));
  EXPECT_EQ(c.cols(), 3u);
  EXPECT_EQ(c(1), 1);
  EXPECT_TRUE(std::isnan(c(2)) && std::isnan(c(3)));
  EXPECT_EQ(rt::str2double(Value("42")).scalarValue(), 42);
}

// ---- formatted text files --------------------------------------------------------------------

TEST_F(TextFiles, TabSeparatedFileWithHeaderLine) {
  std::string f = write("zones.txt",
                        "ID\tname\tx\ty\n"
                        "1\tDen Haag\t100\t200\tZ\t5\r\n"
                        "2\tBreda\t-300\t400\tZ\t6\r\n"
                        "\n");
  ValueList cols =
      rt::textread(ValueList{Value(f), Value("%d %s %d %d %*c %*d"), Value("headerlines"), Value(1),
                             Value("whitespace"), Value("\\t")},
                   4);
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0].toDoubles(), (Doubles{1, 2}));
  EXPECT_EQ(cols[0].cols(), 1u);
  EXPECT_TRUE(cols[1].isCell());
  EXPECT_EQ(cols[1].cellTexts(), (Texts{"Den Haag", "Breda"}));  // a blank is no separator here
  EXPECT_EQ(cols[2].toDoubles(), (Doubles{100, -300}));
  EXPECT_EQ(cols[3].toDoubles(), (Doubles{200, 400}));
}

TEST_F(TextFiles, BlankSeparatedFileWithTheSpaceSet) {
  std::string f = write("ant.ant", "1000.5  2000 3 45.0 500 1\n  7 8\t\t9 10 11 12\n");
  ValueList cols =
      rt::dataread(ValueList{Value("file"), Value(f), Value("%f %f %d %f %f %d"),
                             Value("headerlines"), Value(0), Value("whitespace"), Value("\\b\\t")},
                   6);
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(cols[0].toDoubles(), (Doubles{1000.5, 7}));
  EXPECT_EQ(cols[2].toDoubles(), (Doubles{3, 9}));
  EXPECT_EQ(cols[5].toDoubles(), (Doubles{1, 12}));
  // The same with real tab and backspace characters in the set.
  rt::TextReadOptions o;
  o.whitespace = "\b\t";
  EXPECT_EQ(rt::textread(f, "%*f %f %*d %*f %*f %*d", o)[0].toDoubles(), (Doubles{2000, 8}));
}

TEST_F(TextFiles, MalformedLinesNameTheFileAndLine) {
  struct Case {
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {"h\n1 2 3\n4 5\n", "File bad.txt, line 3: too few fields (field 3 of 3 is missing)"},
      {"h\n1 2 3\n4 x 6\n", "File bad.txt, line 3: field 2 \"x\" is not an integer"},
      {"h\n1 2.5 3\n", "File bad.txt, line 2: field 2 \"2.5\" is not an integer"},
      {"h\n1 2 3 4\n", "File bad.txt, line 2: more fields than the format reads (\"4\")"},
      // Too many digits for a double: refused, never read as 0 or as an infinity.
      {"h\n1 " + std::string(400, '9') + " 3\n", "File bad.txt, line 2: field 2 \"" +
                                                     std::string(40, '9') +
                                                     "\" is an integer too large to be read"},
  };
  rt::TextReadOptions header;
  header.headerlines = 1;
  for (const auto& c : cases) {
    std::string f = write("bad.txt", c.content);
    try {
      rt::textreadString(rt::readFile(f), "%d %d %d", header, "bad.txt");
      ADD_FAILURE() << c.content.substr(0, 20);
    } catch (const rt::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(rt::textread((dir_ / "missing.txt").string(), "%d"), rt::Error);
  EXPECT_THROW(rt::textreadString("1", "%q", {}, "x"), rt::Error);
  EXPECT_THROW(rt::textread(ValueList{Value("x"), Value("%d"), Value("bufsize")}, 1), rt::Error);
}

TEST(SscanfTest, WholeNumbersBeyondTheRangeOfDoubles) {
  const std::string big(400, '9');
  EXPECT_EQ(rt::scanNumbers(big + " 5", "%d"), (Doubles{INFINITY, 5}));
  EXPECT_EQ(rt::scanNumbers("-" + big, "%d"), (Doubles{-INFINITY}));
  EXPECT_EQ(rt::scanNumbers(big, "%f"), (Doubles{INFINITY}));
  // Within the range: the nearest double.
  EXPECT_EQ(rt::scanNumbers("123456789012345678901234", "%d"), (Doubles{1.2345678901234568e23}));
}

TEST_F(TextFiles, AByteOrderMarkIsNoPartOfTheFirstLine) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string f = write("bom.txt", bom + "7 x\r\n8 y\n");
  EXPECT_EQ(rt::readLines(f), (Texts{"7 x", "8 y"}));
  rt::LineReader r(f);
  EXPECT_EQ(r.getLine().value(), "7 x");
  const ValueList cols = rt::textread(f, "%d %s");
  EXPECT_EQ(cols[0].toDoubles(), (Doubles{7, 8}));
  // Only at the start of the file, and a file shorter than a mark reads as it is.
  EXPECT_EQ(rt::readLines(write("mid.txt", "a\n" + bom + "b")), (Texts{"a", bom + "b"}));
  rt::LineReader shortFile(write("short.txt", bom.substr(0, 2)));
  EXPECT_EQ(shortFile.getLine().value(), bom.substr(0, 2));
}

TEST_F(TextFiles, DelimitersDoNotCollapse) {
  rt::TextReadOptions o;
  o.delimiter = ",";
  ValueList cols = rt::textreadString("1,,3\n4,word,6\n,x,\n", "%f %s %f", o, "mem");
  ASSERT_EQ(cols.size(), 3u);
  Doubles a = cols[0].toDoubles(), c = cols[2].toDoubles();
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 4);
  EXPECT_TRUE(std::isnan(a[2]));
  EXPECT_EQ(cols[1].cellTexts(), (Texts{"", "word", "x"}));
  EXPECT_EQ(c[0], 3);
  EXPECT_TRUE(std::isnan(c[2]));
  // White-space separators do collapse: a comma set reads "1,,2" as two fields.
  rt::TextReadOptions w;
  w.whitespace = ",";
  EXPECT_EQ(rt::textreadString("1,,2\n", "%d %d", w, "mem")[1].toDoubles(), (Doubles{2}));
}

TEST_F(TextFiles, WordsEndAtSeparatorsAndOutputsFollowTheFormat) {
  ValueList cols = rt::textreadString("a b c 1\nd e f 2\n", "%s %*s %s %d", {}, "mem");
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].cellTexts(), (Texts{"a", "d"}));
  EXPECT_EQ(cols[1].cellTexts(), (Texts{"c", "f"}));
  EXPECT_EQ(cols[2].toDoubles(), (Doubles{1, 2}));
  EXPECT_EQ(rt::textreadString("\xEF\xBB\xBF"
                               "5 6\n",
                               "%d %d", {}, "mem")[0]
                .toDoubles(),
            (Doubles{5}));
  ValueList none = rt::textreadString("", "%d %s", {}, "mem");
  EXPECT_EQ(none[0].numel(), 0u);
  EXPECT_EQ(none[1].numel(), 0u);
  EXPECT_THROW(rt::dataread(ValueList{Value("string"), Value("1"), Value("%d")}, 2), rt::Error);
}

// ---- line by line
// --------------------------------------------------------------------------------

TEST_F(TextFiles, LinesWithAndWithoutLineEnds) {
  std::string f = write("lines.txt", "ab\r\n\nabcd");
  EXPECT_EQ(rt::readLines(f), (Texts{"ab", "", "abcd"}));
  EXPECT_EQ(rt::readLines(f, 2), (Texts{"ab", ""}));
  EXPECT_EQ(rt::countLines(f), 3u);
  // The streamed count splits as splitLines does.
  for (const std::string text : {"", "a", "a\n", "a\r", "\r\r\n\n", "a\rb\r\nc", "\n\n x"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rt::countLines(write("count.txt", text)), rt::splitLines(text).size());
  }
  EXPECT_THROW(rt::countLines((dir_ / "none").string()), rt::Error);
  EXPECT_EQ(rt::splitLines("a\rb\n", true), (Texts{"a\r", "b\n"}));
  EXPECT_TRUE(rt::splitLines("").empty());
  rt::LineReader r(f);
  EXPECT_EQ(r.getLineWithEnd().value(), "ab\r\n");
  EXPECT_EQ(r.getLine().value(), "");
  EXPECT_EQ(r.getLine().value(), "abcd");
  EXPECT_FALSE(r.getLine().has_value());
  EXPECT_THROW(rt::LineReader((dir_ / "none").string()), rt::Error);
}

TEST_F(TextFiles, WritingEndsLinesWithCrLf) {
  std::string f = (dir_ / "out.txt").string();
  rt::writeLines(f, {"x   ", "yz   "});
  EXPECT_EQ(slurp(f), "x   \r\nyz   \r\n");
  rt::writeLines(f, {});
  EXPECT_EQ(slurp(f), "");
  // A write that fails part-way (the disk full) leaves the file as it was and no temporary.
  rt::writeLines(f, {"kept"});
  EXPECT_EQ(testkit::errorUnderFileLimit(
                100, [&] { rt::writeLines(f, std::vector<std::string>(1000, "row")); }),
            "Cannot write file " + f + ": File too large");
  EXPECT_EQ(slurp(f), "kept\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  try {
    rt::writeLines((dir_ / "no" / "such" / "dir.txt").string(), {"a"});
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_NE(std::string(e.what()).find("could not be opened for writing"), std::string::npos);
  }
}

}  // namespace
