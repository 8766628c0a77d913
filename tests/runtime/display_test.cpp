#include <gtest/gtest.h>

#include "runtime/console.h"
#include "runtime/format.h"

namespace {

using rt::Value;
using Lines = std::vector<std::string>;

TEST(DisplayTest, NumbersAndTextsStandOnTheirOwnLines) {
  struct Case {
    const char* name;
    Value v;
    Lines want;
  } cases[] = {
      {"ok", Value(1), {"ok =", "1"}},
      {"val", Value(0.25), {"val =", "0.25"}},
      {"val", Value("Arial"), {"val =", "Arial"}},
      {"val", Value(""), {"val =", "''"}},
      {"val", Value(), {"val =", "[]"}},
      {"m", Value::matrix({{1, 2}, {3, 4}}), {"m =", "1  2", "3  4"}},
      {"c", Value::cellRow({Value(1), Value("a")}), {"c =", "{1x2 cell}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rt::displayLines(c.name, c.v), c.want);
  }
}

TEST(DisplayTest, RecordFieldsOnePerLineInOrder) {
  const Value opt = Value::record({{"FontName", Value("Arial")},
                                   {"FontSize", Value(8)},
                                   {"color", Value::row({0.5, 1, 0})},
                                   {"sub", Value::record({{"a", Value(1)}})},
                                   {"big", Value::zeros(3, 3)}});
  EXPECT_EQ(rt::displayLines("opt", opt),
            (Lines{"opt =", "    FontName: 'Arial'", "    FontSize: 8", "    color: [0.5 1 0]",
                   "    sub: [1x1 struct]", "    big: [3x3 double]"}));
}

TEST(DisplayTest, PrintsThroughTheConsole) {
  rt::ConsoleCapture cap;
  rt::display("ok", Value(0));
  EXPECT_EQ(cap.lines(), (Lines{"ok =", "0"}));
}

}  // namespace
