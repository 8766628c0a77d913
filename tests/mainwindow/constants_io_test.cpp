// Reading the constants file: one that does not hold what the program writes is reported once,
// put aside under a name of its own and replaced by the defaults, and the run goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/mainwindow_fixture.h"
#include "mainwindow/shell/constants.h"
#include "runtime/matfile.h"

namespace {

using namespace pelmora;
using rt::Value;

class ProbeconstantFileTest : public mwtest::MainwindowTest {};

// The variable has to be called C: the first case below stores a D instead and expects the file to
// be refused.
void writeConstants(const Value& C) {
  rt::saveMat("initglobals.stt", {{"C", C}});
}

TEST_F(ProbeconstantFileTest, DamagedConstantsFileIsPutAsideAndReplacedByTheDefaults) {
  // Each case writes one kind of damaged file; error is a fragment looked for anywhere in the
  // report line, not the whole message.
  struct Case {
    const char* name;
    std::function<void()> write;
    const char* error;
  } cases[] = {
      {"no variable C",
       [] {
         rt::saveMat("initglobals.stt", {{"D", Value(1)}});
       },
       "Variabele C niet aanwezig in file initglobals.stt"},
      {"C without userconfig",
       [] {
         writeConstants(Value::record({{"H", Value(1)}}));
       },
       "userconfig"},
      {"C without GLOBALFRAMECOLOR",
       [] {
         // One field is taken out of otherwise complete defaults, so the report has to name that
         // field.
         writeConstants(Value::record(
             {{"userconfig", rmfield(defaultconfig(), "GLOBALFRAMECOLOR")}, {"H", Value()}}));
       },
       "GLOBALFRAMECOLOR"},
      {"not a MAT-file", [] { mwtest::writeBytes("initglobals.stt", "settings\n"); }, ""},
      {"colour of two numbers",
       [] {
         Value u = defaultconfig();
         u.setField("GLOBALLISTCOLOR", Value::row({1, 1}));
         // H is computed from the same record as the one stored, which leaves the two-number
         // colour as the fault to report.
         writeConstants(
             Value::record({{"userconfig", u},
                            {"H", extendconfig(Value::record({{"userconfig", u}})).field("H")}}));
       },
       "field userconfig.GLOBALLISTCOLOR must be three numbers from 0 to 1"},
      {"numeric font weight",
       [] {
         Value u = defaultconfig();
         u.fieldMut("GLOBALFONT").setField("FontWeight", Value(700));
         writeConstants(Value::record({{"userconfig", u}, {"H", Value::record({})}}));
       },
       "field userconfig.GLOBALFONT.FontWeight must be normal, bold, light or demi"},
      {"infinite font size",
       [] {
         Value u = defaultconfig();
         // Infinity is numeric, so a check of the type alone would accept it; the range 1 to 100
         // has to refuse it.
         u.fieldMut("GLOBALFONT").setField("FontSize", Value(INFINITY));
         writeConstants(Value::record({{"userconfig", u}, {"H", Value::record({})}}));
       },
       "field userconfig.GLOBALFONT.FontSize must be a number from 1 to 100"},
      {"missing H",
       [] {
         writeConstants(Value::record({{"userconfig", defaultconfig()}}));
       },
       "field H must be a record"},
      {"NaN height",
       [] {
         Value C = extendconfig(Value::record({{"userconfig", defaultconfig()}}));
         // NaN compares false with both limits, so it must be refused even though it is neither
         // below 0 nor above 1000.
         C.fieldMut("H").setField("pop", Value(NAN));
         writeConstants(C);
       },
       "field H.pop must be a number of pixels from 0 to 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constants are read once per process, so without a restart a later case would get the
    // record of the case before it and never open its own file.
    restart();
    c.write();
    // The bytes are taken before the call, because probeconstant renames the file and writes a new
    // one under the old name.
    const std::string bytes = mwtest::readBytes("initglobals.stt");
    // The cases share a directory. Files put aside by an earlier case are removed so that the
    // number in the new name is 1 every time.
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("initglobals_unreadable_", 0) == 0)
        std::filesystem::remove(e.path());
    s().clearConsole();
    const Value R = probeconstant();
    std::vector<std::string> lines = s().lines();
    // Stops the test here if lines are missing, since the first three are indexed below.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Lees default instellingen uit initglobals.stt");
    EXPECT_EQ(lines[1].rfind("Settings file initglobals.stt not used (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(c.error), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("; renamed to initglobals_unreadable_1.stt; default settings are used"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "Creeer default instellingen");
    EXPECT_TRUE(rt::isequal(R.field("userconfig"), defaultconfig()));
    // Some cases store no usable heights, so a positive maximum shows that they were determined
    // again.
    EXPECT_GT(R.field("H").field("max").scalarValue(), 0);
    EXPECT_EQ(R.field("APPLICATION").scalarValue(), 3);
    // The file is kept aside as it was; the constants file now holds the defaults.
    EXPECT_EQ(mwtest::readBytes("initglobals_unreadable_1.stt"), bytes);
    EXPECT_TRUE(rt::isequal(rt::loadMat("initglobals.stt", {"C"}).at(0).second.field("userconfig"),
                            defaultconfig()));
  }
}

}  // namespace
