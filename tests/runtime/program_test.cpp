#include "runtime/program.h"

#include <gtest/gtest.h>

#include "runtime/globals.h"
#include "runtime/registry.h"

namespace {

using rt::Value;
using rt::ValueList;

TEST(ProgramTest, TableRegistersFunctionsDeclaresGlobalsAndRunsModules) {
  std::vector<std::string> order;
  rt::ProgramTable t;
  t.functions.push_back({"prog_viewer", 0, 0, [&](const ValueList&, int) {
                           order.push_back("viewer");
                           return ValueList{};
                         }});
  t.functions.push_back(
      {"prog_colormap", -1, 1, [](const ValueList&, int) { return ValueList{Value(1)}; }});
  t.globals = {"ApplicConstantes", "HPROBEMAINWIN", "ApplicConstantes"};
  t.modules.push_back({"runtime", [&] { order.push_back("init runtime"); },
                       [&] { order.push_back("term runtime"); }});
  t.modules.push_back({"mainwindow", [&] { order.push_back("init mainwindow"); },
                       [&] { throw rt::Error("late failure"); }});
  t.modules.push_back({"empty", {}, {}});

  rt::initialiseProgram(t);
  EXPECT_TRUE(rt::Registry::has("prog_colormap"));
  EXPECT_EQ(rt::Registry::find("prog_viewer")->nargin, 0);
  EXPECT_THROW(rt::Registry::feval("prog_viewer", {}, 1), rt::Error);  // declared 0 outputs
  rt::Registry::feval("prog_viewer", {}, 0);
  EXPECT_TRUE(rt::Globals::isDeclared("HPROBEMAINWIN"));
  EXPECT_TRUE(rt::Globals::get("HPROBEMAINWIN").isEmpty());
  auto declared = rt::Globals::declared();
  EXPECT_EQ(std::count(declared.begin(), declared.end(), "ApplicConstantes"), 1);
  EXPECT_THROW(rt::terminateProgram(t), rt::Error);  // raised after every termination ran
  EXPECT_EQ(order, (std::vector<std::string>{"init runtime", "init mainwindow", "viewer",
                                             "term runtime"}));
  for (const auto& f : t.functions) rt::Registry::remove(f.name);
}

TEST(ProgramTest, NameListedTwiceInstallsNothing) {
  rt::ProgramTable t;
  auto none = [](const ValueList&, int) { return ValueList{}; };
  t.functions = {
      {"prog_twice_a", 0, 0, none}, {"prog_twice", 0, 0, none}, {"prog_twice", 1, 0, none}};
  try {
    rt::initialiseProgram(t);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Function prog_twice is listed twice in the program table.");
  }
  EXPECT_FALSE(rt::Registry::has("prog_twice_a"));
}

}  // namespace
