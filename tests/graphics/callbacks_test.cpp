/*
 * Checks the adapters that let ordinary C++ functions and lambdas serve as callbacks.
 * gfx::callable takes a list of values, converts them by position to the parameters of the
 * function and calls it; a value that is missing or of the wrong shape raises rt::Error instead.
 * The test functions append one line per call to a record shared through seen(), which a test
 * clears first and compares afterwards. The last tests run the same functions through
 * gfx::runCallback with a real control as the source.
 */
#include "graphics/callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

struct Seen {
  std::vector<std::string> calls;
};

// Plain functions such as menuAction cannot capture anything, so they need one place that outlives
// the tests. Lines stay there from test to test, which is why each reader clears the record first.
Seen& seen() {
  static Seen s;
  return s;
}

// Emptiness is checked first, so empty text also shows as "[]". Numbers are cut to whole ones and
// joined by blanks: a row of 1 and 2 gives "1 2".
std::string show(const Value& v) {
  if (v.isEmpty()) return "[]";
  if (v.isChar()) return v.toString();
  std::string out;
  for (double d : v.toDoubles()) out += (out.empty() ? "" : " ") + std::to_string(int(d));
  return out;
}

void menuAction(const Value& src, const Value& evt) {
  seen().calls.push_back("menu " + show(src) + " " + show(evt));
}

// The last two parameters are typed, so the adapter has to convert them, whereas source and event
// arrive as plain values and may be left out.
void withWindow(const Value& src, const Value& evt, Handle win, const std::string& word) {
  seen().calls.push_back("window " + show(src) + " " + show(evt) + " " + std::to_string(int(win)) +
                         " " + word);
}

TEST(CallbackFamilyTest, PickersReadByPositionAndRaiseForAMissingRequiredOne) {
  // Index 1 is present but empty and index 3 and up are missing; arg and numberArg treat the two
  // alike.
  const ValueList a = {Value(3), Value(), Value("x")};
  EXPECT_EQ(gfx::arg(a, 0).scalarValue(), 3);
  EXPECT_TRUE(gfx::arg(a, 1).isEmpty());
  EXPECT_EQ(gfx::arg(a, 2).toString(), "x");
  EXPECT_TRUE(gfx::arg(a, 7).isEmpty());
  EXPECT_EQ(gfx::requiredArg(a, 2).toString(), "x");
  // Written as a try block because the message matters as well as the type; FAIL covers a call
  // that does not raise.
  try {
    gfx::requiredArg(a, 3);
    FAIL() << "a missing argument must raise";
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Not enough input arguments.");
  }
  EXPECT_EQ(gfx::numberArg(a, 0, 9), 3);
  EXPECT_EQ(gfx::numberArg(a, 1, 9), 9);  // [] takes the fallback
  EXPECT_EQ(gfx::numberArg(a, 5, 9), 9);  // so does a missing one
}

// The shapes the windows use, each called as the dispatcher and the registry call them.
TEST(CallbackFamilyTest, ShapesTakeTheirParametersFromTheCall) {
  // Each case is a complete call: the adapted function, its argument list and the one text that
  // must result, whether recorded by the function or carried by the error.
  struct Case {
    const char* what;
    rt::Callable fn;
    ValueList args;
    std::string expected;  // the call recorded, or the message of the error it raised
  };
  const std::vector<Case> cases = {
      {"source and event", gfx::callable(menuAction), {Value(2), Value("ev")}, "menu 2 ev"},
      {"source and event left out (a call by name)", gfx::callable(menuAction), {}, "menu [] []"},
      {"arguments beyond the function's are ignored",
       gfx::callable(menuAction),
       {Value(2), Value(), Value(5)},
       "menu 2 []"},
      {"typed extras converted",
       gfx::callable(withWindow),
       {Value(2), Value(), Value(4), Value("word")},
       "window 2 [] 4 word"},
      {"a typed extra missing",
       gfx::callable(withWindow),
       {Value(2), Value(), Value(4)},
       "Not enough input arguments."},
      {"a typed extra of the wrong shape",
       gfx::callable(withWindow),
       {Value(2), Value(), Value(), Value("word")},
       "Expected a scalar value"},
      {"the source as a handle",
       gfx::callable(
           [](Handle src) { seen().calls.push_back("source " + std::to_string(int(src))); }),
       {Value(5)},
       "source 5"},
      {"the source as a handle, 0 when left out",
       gfx::callable(
           [](Handle src) { seen().calls.push_back("source " + std::to_string(int(src))); }),
       {},
       "source 0"},
      {"the whole list",
       gfx::callable(
           [](const ValueList& a) { seen().calls.push_back("list " + std::to_string(a.size())); }),
       {Value(1), Value(2), Value(3)},
       "list 3"},
      {"a capturing lambda with a whole number and a flag",
       gfx::callable([tag = std::string("cap")](const Value& src, const Value&, int n, bool on) {
         // The adapter also accepts a lambda with state of its own. The value 2.0 arrives as the
         // whole number 2 and true as the flag, giving "cap 1 2 on".
         seen().calls.push_back(tag + " " + show(src) + " " + std::to_string(n) +
                                (on ? " on" : " off"));
       }),
       {Value(1), Value(), Value(2.0), Value(true)},
       "cap 1 2 on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen().calls.clear();
    std::string got;
    try {
      // Called with no outputs requested, as for an event; a function without a result must give
      // an empty list.
      const ValueList out = c.fn(c.args, 0);
      EXPECT_TRUE(out.empty());
      ASSERT_EQ(seen().calls.size(), 1u);
      got = seen().calls.front();
    } catch (const rt::Error& e) {
      // All parameters are converted before the function is entered, so a failed conversion leaves
      // no partial call behind.
      EXPECT_TRUE(seen().calls.empty());
      got = e.what();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CallbackFamilyTest, AFunctionWithAResultGivesItAsTheFirstOutput) {
  // The number is the third argument, behind source and event: 21 gives 42. Had the adapter
  // counted from the first argument, it would have met an empty value.
  const rt::Callable twice =
      gfx::callable([](const Value&, const Value&, double x) { return 2 * x; });
  const ValueList out = twice({Value(), Value(), Value(21)}, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].scalarValue(), 42);
  const rt::Callable count =
      gfx::callable([](const ValueList& a) { return static_cast<double>(a.size()); });
  EXPECT_EQ(count({Value(), Value()}, 1).at(0).scalarValue(), 2);
}

// Bound extras follow source and event, in a carried reference and in the cell of a name.
TEST(CallbackFamilyTest, BoundExtrasFollowSourceAndEvent) {
  gfxkit::Session s;
  const Handle f = gfx::figure({Value("Visible"), Value("off")});
  const Handle b = gfx::uicontrol({Value("Parent"), Value(f), Value("Style"), Value("pushbutton")});
  seen().calls.clear();

  // The reference carries the function itself and the name serves as its label, so it runs here
  // without an entry in the registry.
  const Value carried = gfx::callback("withWindow", withWindow, {Value(7), Value("seven")});
  ASSERT_TRUE(carried.isFunction());
  EXPECT_EQ(rt::func2str(carried), "withWindow");
  gfx::runCallback(b, carried, Value("ev"));

  // The cell holds only a name, so the function must be registered under it by the time the
  // callback runs.
  rt::Registry::add("cbfamily_window", -1, 0, gfx::callable(withWindow));
  const Value cell = gfx::boundCallback("cbfamily_window", {Value(8), Value("eight")});
  ASSERT_TRUE(cell.isCell());
  // One element for the function and one for each of the two bound values.
  ASSERT_EQ(cell.numel(), 3u);
  EXPECT_EQ(rt::func2str(cell.cellAt0(0)), "cbfamily_window");
  EXPECT_EQ(cell.cellAt0(1).scalarValue(), 8);
  EXPECT_TRUE(gfx::isCallbackValue(cell));
  gfx::runCallback(b, cell, Value("ev"));
  // The registry outlives the test, so the entry is taken out again.
  rt::Registry::remove("cbfamily_window");

  // The handle number of the button is not fixed, so the expected lines are built from it. Both
  // forms must pass source, event and then the bound values.
  const std::string src = show(Value(b));
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"window " + src + " ev 7 seven",
                                                    "window " + src + " ev 8 eight"}));
}

// A callback whose bound extra is missing ends with the message on the console; the program
// goes on.
TEST(CallbackFamilyTest, AMissingExtraEndsTheCallbackWithItsMessage) {
  gfxkit::Session s;
  const Handle f = gfx::figure({Value("Visible"), Value("off")});
  const Handle b = gfx::uicontrol({Value("Parent"), Value(f), Value("Style"), Value("pushbutton")});
  seen().calls.clear();
  rt::ConsoleCapture console;
  // withWindow needs two extras and only the first, 7, is bound. The error must end on the console
  // and not come out of runCallback, where it would stop the program's event handling.
  gfx::runCallback(b, gfx::callback("withWindow", withWindow, {Value(7)}));
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Not enough input arguments."}));
}

}  // namespace
