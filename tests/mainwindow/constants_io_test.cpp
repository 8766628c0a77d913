// Reading the constants file: a damaged one is reported and left alone, and the run goes on
// with the defaults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/constants.h"
#include "mainwindow/mainwindow_fixture.h"
#include "runtime/matfile.h"

namespace {

using namespace pelmora;
using rt::Value;

class ProbeconstantFileTest : public mwtest::MainwindowTest {};

void writeConstants(const Value& C) {
  rt::saveMat("initglobals.stt", {{"C", C}});
}

TEST_F(ProbeconstantFileTest, DamagedConstantsFileFallsBackToTheDefaultsForThisRun) {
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
         writeConstants(Value::record(
             {{"userconfig", rmfield(defaultconfig(), "GLOBALFRAMECOLOR")}, {"H", Value()}}));
       },
       "GLOBALFRAMECOLOR"},
      {"not a MAT-file", [] { mwtest::writeBytes("initglobals.stt", "settings\n"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    c.write();
    const std::string bytes = mwtest::readBytes("initglobals.stt");
    s().clearConsole();
    const Value R = probeconstant();
    std::vector<std::string> lines = s().lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Lees default instellingen uit initglobals.stt");
    EXPECT_NE(lines[1].find("initglobals.stt"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(c.error), std::string::npos) << lines[1];
    EXPECT_TRUE(rt::isequal(R.field("userconfig"), defaultconfig()));
    EXPECT_GT(R.field("H").field("max").scalarValue(), 0);
    EXPECT_EQ(R.field("APPLICATION").scalarValue(), 3);
    EXPECT_EQ(mwtest::readBytes("initglobals.stt"), bytes);
  }
}

}  // namespace
