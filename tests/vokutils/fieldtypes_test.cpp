#include "vokutils/fieldtypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/dates.h"
#include "runtime/files.h"
#include "runtime/prefs.h"
#include "testdata/gfx_session.h"
#include "tests/kit/scratch.h"
#include "vokutils/filedialogs.h"
#include "vokutils/options.h"
#include "vokutils/vokparse.h"

namespace {

namespace fs = std::filesystem;
using gfx::DialogKind;
using namespace pelmora;
using rt::Value;

Value record(std::initializer_list<std::pair<std::string, Value>> fields) {
  return copystructure(Value::record(fields), vokparseopt());
}

class FieldTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "work");
    rt::setPrefDir(dir_.string());
  }
  std::string work() const { return (dir_ / "work").string(); }
  testkit::ScratchFolder scratch_{"fieldtypes"};
  const fs::path dir_ = scratch_.dir();
  gfxkit::Session s_;
};

TEST_F(FieldTypesTest, DatesInEveryWriting) {
  const double march5 = rt::datenum(2003, 3, 5);
  struct Case {
    const char* text;
    double expected;
  };
  for (const Case& k :
       {Case{"5-3-2003", march5}, Case{"5/3/2003", march5}, Case{"5 3 2003", march5},
        Case{"05;03;2003", march5}, Case{"5 maart 2003", march5}, Case{"5-MAA-2003", march5},
        Case{"maart 2003", rt::datenum(2003, 3, 1)}, Case{"2003", rt::datenum(2003, 1, 1)},
        Case{"5-3-03", march5}, Case{"5-3-99", rt::datenum(1999, 3, 5)},
        Case{"5-3-20", rt::datenum(1920, 3, 5)}, Case{"1 mei 2004", rt::datenum(2004, 5, 1)},
        Case{"1-okt-2004", rt::datenum(2004, 10, 1)}}) {
    const FieldValue r = readstring(k.text, record({{"type", Value("date")}}));
    EXPECT_TRUE(r.ok) << k.text;
    EXPECT_EQ(r.val.isEmpty() ? -1 : r.val.scalarValue(), k.expected) << k.text;
  }
  for (const char* bad : {"1/2/3/2003", " 5-3-2003", "5 mar 2003", "5-003-2003", "5/3/", "x",
                          "5-3-Inf", "/3/2003", "2*1000"}) {
    const FieldValue r = str2date(bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_TRUE(r.val.isEmpty()) << bad;
  }
  const FieldValue none = str2date("");
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(none.val.isEmpty());
  EXPECT_EQ(displaystring(Value(march5), record({{"type", Value("date")}})), "05/03/2003");
  EXPECT_TRUE(s_.lines().empty());
}

TEST_F(FieldTypesTest, TwoDigitYears) {
  EXPECT_EQ(getyear(19), 2019);
  EXPECT_EQ(getyear(20), 1920);
  EXPECT_EQ(getyear(99), 1999);
  EXPECT_EQ(getyear(100), 100);
  EXPECT_EQ(getyear(2003, true), 2003);
  EXPECT_TRUE(s_.lines().empty());
  EXPECT_EQ(getyear(3, true), 2003);
  ASSERT_EQ(s_.lines().size(), 1u);
  EXPECT_EQ(s_.lines()[0], "LET OP! jaaraanduiding 3 (verwerkt als 2003) is niet eenduidig!");
}

TEST_F(FieldTypesTest, NumbersAndTexts) {
  const FieldValue ints = readstring("3 4", record({{"type", Value("int")}}));
  EXPECT_TRUE(ints.ok);
  EXPECT_TRUE(rt::isequal(ints.val, Value::col({3, 4})));
  EXPECT_EQ(displaystring(ints.val, record({{"type", Value("int")}})), "34");
  EXPECT_TRUE(readstring("abc", record({{"type", Value("int")}})).val.isEmpty());
  EXPECT_EQ(readstring("2.5x", record({{"type", Value("double")}})).val.scalarValue(), 2.5);
  EXPECT_EQ(displaystring(Value(0.5), record({{"type", Value("double")}})), "0.500000");
  EXPECT_EQ(displaystring(Value(0.5),
                          record({{"type", Value("double")}, {"displayformat", Value("%.2f")}})),
            "0.50");
  EXPECT_EQ(displaystring(Value(), record({{"type", Value("int")}})), "");
  const FieldValue str = readstring(" a b ", record({{"type", Value("str")}}));
  EXPECT_EQ(str.val.toString(), " a b ");
  EXPECT_EQ(displaystring(str.val, record({{"type", Value("str")}})), " a b ");
}

TEST_F(FieldTypesTest, FileNamesInBracketFormRoundTrip) {
  const Value compact = record({{"type", Value("filename")}, {"compact", Value(1)}});
  const FieldValue r = readstring("data.txt (" + work() + ")", compact);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.val.toString(), work() + "/data.txt");
  EXPECT_EQ(displaystring(r.val, compact), "data.txt (" + work() + ")");
  EXPECT_EQ(displaystring(Value("plain.txt"), compact), "plain.txt");
  EXPECT_EQ(displaystring(r.val, record({{"type", Value("filename")}})), work() + "/data.txt");

  struct Case {
    std::string text, filter, expected;
  };
  for (const Case& k :
       {Case{"my data.txt", "*", "my data.txt"}, Case{"  my data.txt ", "*", "my data.txt"},
        Case{"my data.txt (" + work() + ")", "*", work() + "/my data.txt"},
        Case{"data.txt ()", "*", "data.txt"}, Case{"nl", "top", "nl.top"},
        Case{"nl.TOP", "top", "nl.TOP"}, Case{"nl", "*.top", "nl"}, Case{"nl", "", "nl"},
        Case{"", "top", ""}}) {
    const FieldValue f =
        readstring(k.text, record({{"type", Value("filename")}, {"filter", Value(k.filter)}}));
    EXPECT_TRUE(f.ok) << k.text;
    EXPECT_EQ(f.val.toString(), k.expected) << k.text;
  }
  EXPECT_TRUE(s_.lines().empty());
}

TEST_F(FieldTypesTest, FileNamesThatMustExistOrAreAskedFor) {
  std::ofstream(work() + "/there.txt") << "x";
  const Value must = record({{"type", Value("filename")}, {"exist", Value(1)}});
  EXPECT_TRUE(readstring(work() + "/there.txt", must).ok);
  const FieldValue missing = readstring(work() + "/gone.txt", must);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(s_.lines().back(), "This is not a valid filename, type ?, for file browser");
  s_.clearConsole();
  EXPECT_FALSE(readstring("  ", must).ok);
  EXPECT_EQ(s_.lines().back(), "Empty input not allowed for this field");
  EXPECT_FALSE(readstring("", record({{"type", Value("filename")},
                                      {"required", Value(1)},
                                      {"emptywarn", Value("Give a file")}}))
                   .ok);
  EXPECT_EQ(s_.lines().back(), "Give a file");

  s_.answer(DialogKind::FileOpen, Value(work() + "/there.txt"));
  const FieldValue open = readstring("*", must);
  EXPECT_TRUE(open.ok);
  EXPECT_EQ(open.val.toString(), work() + "/there.txt");
  s_.answer(DialogKind::FileSave, Value(work() + "/new.top"));
  EXPECT_EQ(readstring("?", record({{"type", Value("filename")}, {"filter", Value("top")}}))
                .val.toString(),
            work() + "/new.top");
  s_.answer(DialogKind::FileOpen, Value());
  EXPECT_FALSE(readstring("*", must).ok);
  const auto& asked = s_.dialogsAsked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, "Kies een bestaande filenaam");
  EXPECT_EQ(asked[1].kind, DialogKind::FileSave);
  EXPECT_EQ(asked[1].title, "Kies een nieuwe of bestaande filenaam");
  EXPECT_EQ(asked[1].filter.toString(), defaultpath(1) + "*.top");
}

TEST_F(FieldTypesTest, Directories) {
  const Value dirRec = record({{"type", Value("directory")}});
  EXPECT_EQ(readstring(work() + "/", dirRec).val.toString(), work());
  EXPECT_EQ(readstring(" /my dir/ ", dirRec).val.toString(), "/my dir");
  EXPECT_EQ(readstring("/", dirRec).val.toString(), "/");
  EXPECT_TRUE(readstring("", dirRec).ok);

  const Value must = record({{"type", Value("directory")}, {"exist", Value(1)}});
  EXPECT_TRUE(readstring(work(), must).ok);
  EXPECT_FALSE(readstring(work() + "/gone", must).ok);
  EXPECT_EQ(s_.lines().back(), "This is not a valid directory, type ?, for directory browser");
  s_.clearConsole();
  EXPECT_FALSE(readstring("", must).ok);
  EXPECT_TRUE(s_.lines().empty());

  defaultpath(work(), 1);
  s_.answer(DialogKind::Folder, Value(work()));
  const FieldValue chosen = readstring("?", must);
  EXPECT_TRUE(chosen.ok);
  EXPECT_EQ(chosen.val.toString(), work());
  s_.answer(DialogKind::Folder, Value(""));
  EXPECT_FALSE(readstring("*", dirRec).ok);
  ASSERT_EQ(s_.dialogsAsked().size(), 2u);
  EXPECT_EQ(s_.dialogsAsked()[0].title, "Selecteer diectory");
  EXPECT_EQ(s_.dialogsAsked()[0].startPath, work() + "/");
}

TEST_F(FieldTypesTest, UnknownTypeListsTheValidOnes) {
  try {
    readstring("1", record({{"type", Value("color")}}));
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "color : unrecognized field type");
  }
  const std::vector<std::string> expected = {
      "====================", "Valid field types: ", "    int",  "    double",          "    str",
      "    filename",         "    directory",       "    date", "===================="};
  EXPECT_EQ(s_.lines(), expected);
  EXPECT_THROW(displaystring(Value(1), record({{"type", Value("")}})), rt::Error);
}

TEST_F(FieldTypesTest, PrintstringSetsTextAndTooltip) {
  const gfx::Handle h = gfx::uicontrol({Value("Style"), Value("edit")});
  printstring(
      h, Value(work() + "/a.txt"),
      record({{"type", Value("filename")}, {"compact", Value(1)}, {"settooltip", Value(1)}}));
  EXPECT_EQ(gfx::get(h, "String").toString(), "a.txt (" + work() + ")");
  EXPECT_EQ(gfx::get(h, "TooltipString").toString(), work() + "/a.txt");
  printstring(h, Value(2), record({{"type", Value("int")}, {"settooltip", Value(1)}}));
  EXPECT_EQ(gfx::get(h, "TooltipString").toString(), "2");
  printstring(h, Value(3), record({{"type", Value("int")}}));
  EXPECT_EQ(gfx::get(h, "String").toString(), "3");
  EXPECT_EQ(gfx::get(h, "TooltipString").toString(), "2");
}

}  // namespace
