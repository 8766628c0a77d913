#include <gtest/gtest.h>

#include "graphics/waitbar.h"
#include "runtime/dates.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

namespace {

using pelmora::vokredo;
using pelmora::vokstatus;
using pelmora::voksubsasgn;
using pelmora::vokundo;
using pelmora::vokundoobj;
using rt::Chain;
using rt::Subscript;
using rt::Value;

std::vector<std::string> names(const Value& paths) {
  std::vector<std::string> out;
  for (const Chain& c : rt::chainsOf(paths)) out.push_back(c.empty() ? "" : c[0].name);
  return out;
}

struct Shown {
  std::vector<std::vector<std::string>> paths;
  Value ref() {
    return rt::functionRef("show", [this](const rt::ValueList& a, int) -> rt::ValueList {
      paths.push_back(names(a.at(1)));
      return {};
    });
  }
};

double current(const Value& s) {
  return s.field("undoredodata").field("current").scalarValue();
}

// Steps (field, value, label, newgroup) over an empty record.
struct Step {
  const char* field;
  double value;
  const char* label;
  bool newgroup;
};
Value build(Value store, const std::vector<Step>& steps, const Value& stepDisplay = Value()) {
  for (const Step& st : steps)
    store = voksubsasgn(store, {Subscript::field(st.field)}, Value(st.value),
                        {Value("menu"), Value(st.label), Value("newgroup"), Value(st.newgroup),
                         Value("disp"), stepDisplay});
  return store;
}

// Groups 1, 1, 2, 3, 3 with every step applied.
const std::vector<Step> kFiveSteps = {{"a", 1, "", true},
                                      {"b", 2, "second", false},
                                      {"c", 3, "third", true},
                                      {"d", 4, "fourth", true},
                                      {"e", 5, "", false}};

std::vector<std::string> rows(const Value& list) {
  return list.isEmpty() ? std::vector<std::string>{} : list.charRows();
}

TEST(UndoTest, UndoBeyondTheStartGivesTheInitialData) {
  gfxkit::Session session;
  Shown shown;
  Value s = build(vokundoobj(Value::record({}), {Value("disp"), shown.ref()}), kFiveSteps);
  shown.paths.clear();
  Value u = vokundo(s, 10);
  EXPECT_EQ(current(u), 0);
  EXPECT_TRUE(rt::isequal(u.field("data"), Value::record({})));
  EXPECT_EQ(u.field("comitted").scalarValue(), 0);
  ASSERT_EQ(shown.paths.size(), 1u);
  EXPECT_EQ(shown.paths[0], (std::vector<std::string>{"e", "d", "c", "b", "a"}));

  // Redo of two groups applies the kept values, oldest first.
  Value r = vokredo(u, 2);
  EXPECT_EQ(current(r), 3);
  EXPECT_EQ(r.field("data").field("c").scalarValue(), 3);
  EXPECT_FALSE(r.field("data").isField("d"));
  EXPECT_EQ(shown.paths.back(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(vokundo(r).field("data").fieldNames(), (std::vector<std::string>{"a", "b"}));
}

TEST(UndoTest, NothingToUndoOrRedoBeepsAndKeepsTheStore) {
  gfxkit::Session session;
  const Value empty = vokundoobj(Value(1));
  const Value u = vokundo(empty);
  EXPECT_TRUE(u.sharesStorageWith(empty));
  Value full = build(vokundoobj(Value::record({})), {{"a", 1, "x", true}});
  EXPECT_TRUE(vokredo(full).sharesStorageWith(full));
  EXPECT_EQ(session.lines(),
            (std::vector<std::string>{"\a", "Nothing left to undo", "\a", "Nothing left to redo"}));
}

TEST(UndoTest, WithoutAStoreDisplayTheStepsOwnIsCalled) {
  gfxkit::Session session;
  std::vector<std::string> calls;
  auto named = [&](const char* n) {
    return rt::functionRef(n, [&calls, n](const rt::ValueList&, int) -> rt::ValueList {
      calls.push_back(n);
      return {};
    });
  };
  Value s = vokundoobj(Value::record({}));
  s = voksubsasgn(s, {Subscript::field("a")}, Value(1), {Value("disp"), named("first")});
  s = voksubsasgn(s, {Subscript::field("b")}, Value(2),
                  {Value("disp"), named("second"), Value("newgroup"), Value(0)});
  s = voksubsasgn(s, {Subscript::field("c")}, Value(3), {Value("disp"), named("third")});
  calls.clear();
  s = vokundo(s, 2);  // the earliest undone step is the first
  s = vokredo(s, 1);  // the last redone step is the second
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(UndoStatusTest, OneRowPerGroupWithFilledLabels) {
  gfxkit::Session session;
  Value s = build(vokundoobj(Value::record({})), kFiveSteps);
  s = vokundo(s);  // groups 1, 1, 2, 3, 3 with current 3
  EXPECT_EQ(current(s), 3);
  Value st = vokstatus(s);
  EXPECT_EQ(rows(st.field("list")),
            (std::vector<std::string>{"undo: second", "undo: third ", "redo: fourth"}));
  EXPECT_EQ(st.field("selected").scalarValue(), 2);

  // Blank labels are filled from the same group: above first, else below.
  Value blank = build(vokundoobj(Value::record({})), {{"a", 1, "first", true},
                                                      {"b", 2, "", false},
                                                      {"c", 3, "", true},
                                                      {"d", 4, "later", false},
                                                      {"e", 5, "", true}});
  blank = vokundo(blank);
  blank = vokundo(blank);
  EXPECT_EQ(rows(vokstatus(blank).field("list")),
            (std::vector<std::string>{"undo: first", "redo: later", "redo:      "}));
  EXPECT_EQ(vokstatus(blank).field("selected").scalarValue(), 1);

  const Value none = vokstatus(vokundoobj(Value(1)));
  EXPECT_TRUE(none.field("list").isEmpty());
  EXPECT_FALSE(none.isField("selected"));
}

class UndoMenuTest : public ::testing::Test {
 protected:
  // A main window whose user data is its record: `currentfilename` and the store `ud`.
  void SetUp() override {
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    win = gfx::figure({Value("Tag"), Value("PROBEWINTAG")});
    Value ud = build(vokundoobj(Value::record({}), {Value("disp"), shown.ref()}), kFiveSteps);
    ud = vokundo(ud);
    gfx::set(win, "UserData", Value::record({{"currentfilename", Value("")}, {"ud", ud}}));
  }
  Value store() const { return gfx::get(win, "UserData").field("ud"); }
  void menu(double code) { pelmora::vokundomenu(Value(), Value(), code, "PROBEWINTAG"); }

  gfxkit::Session session;
  Shown shown;
  gfx::Handle win = 0;
};

TEST_F(UndoMenuTest, ListRowsUndoOrRedoWholeGroups) {
  struct Case {
    double row;
    double current;
  };
  // Rows 1 and 2 undo two groups and one group, row 3 redoes one.
  for (const Case c : {Case{1, 0}, Case{2, 2}, Case{3, 5}}) {
    const Value before = gfx::get(win, "UserData");
    session.answer(gfx::DialogKind::List, Value(c.row));
    menu(3);
    EXPECT_EQ(current(store()), c.current) << "row " << c.row;
    gfx::set(win, "UserData", before);
  }
  const auto& asked = session.dialogsAsked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, "Undo/Redo");
  EXPECT_EQ(asked[0].rows,
            (std::vector<std::string>{"undo: second", "undo: third", "redo: fourth"}));
  EXPECT_FALSE(asked[0].multiple);
  EXPECT_EQ(asked[0].initial.scalarValue(), 2);
  EXPECT_EQ(asked[0].listSize.toDoubles(), (std::vector<double>{400, 400}));

  // Cancelled: nothing changes.
  session.answer(gfx::DialogKind::List, Value());
  menu(3);
  EXPECT_EQ(current(store()), 3);
}

TEST_F(UndoMenuTest, ButtonsUndoRedoAndStartAFreshHistory) {
  menu(1);
  EXPECT_EQ(current(store()), 2);
  menu(2);
  menu(2);
  EXPECT_EQ(current(store()), 5);
  // Through a function reference with bound arguments, as a toolbar button holds it.
  gfx::runCallback(
      win, Value::cellRow({rt::functionRef("vokundomenu"), Value(1), Value("PROBEWINTAG")}));
  EXPECT_EQ(current(store()), 3);
  menu(4);
  const Value fresh = store();
  EXPECT_EQ(current(fresh), 0);
  EXPECT_TRUE(fresh.field("undoredodata").field("history").isEmpty());
  EXPECT_TRUE(rt::isequal(fresh.field("undoredodata").field("initialdata"), fresh.field("data")));
  session.clearConsole();
  menu(1);
  menu(3);
  EXPECT_EQ(session.lines(), (std::vector<std::string>{"\a", "Nothing left to undo", "\a",
                                                       "nothing to be done or undone"}));
  menu(7);  // any other code does nothing
  EXPECT_TRUE(rt::isequal(store(), fresh));
}

TEST_F(UndoMenuTest, AStoreKeptWholeInNamedApplicationData) {
  // Level 1: the record is the store itself; every group redone shows once.
  gfx::setappdata(win, "undodata", vokundo(store(), 3));
  shown.paths.clear();
  session.answer(gfx::DialogKind::List, Value(3));
  pelmora::vokundomenu(Value(), Value(), 3, "PROBEWINTAG", 1, "undodata");
  const Value s = gfx::getappdata(win, "undodata");
  EXPECT_EQ(current(s), 5);
  EXPECT_EQ(shown.paths, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}, {"d", "e"}}));
  // Level 2 redoes the same groups in one call.
  gfx::set(win, "UserData", Value::record({{"ud", vokundo(store(), 3)}}));
  shown.paths.clear();
  session.answer(gfx::DialogKind::List, Value(3));
  menu(3);
  EXPECT_EQ(shown.paths, (std::vector<std::vector<std::string>>{{"a", "b", "c", "d", "e"}}));
  // Every step undone: row 1 is preselected.
  gfx::set(win, "UserData", Value::record({{"ud", vokundo(store(), 5)}}));
  session.answer(gfx::DialogKind::List, Value());
  menu(3);
  EXPECT_EQ(session.dialogsAsked().back().initial.scalarValue(), 1);
}

// A clock that moves on by `step` seconds at each reading.
struct SteppingClock {
  double t = 733000;
  double step;
  explicit SteppingClock(double seconds) : step(seconds / 86400) {}
  rt::ClockSource source() {
    return [this] {
      t += step;
      return t;
    };
  }
};

TEST_F(UndoMenuTest, ReplayShowsItsProgressWindowOnlyAfterHalfASecond) {
  int opened = 0;
  session.atNextEvent("Waitbar", [&] { ++opened; });
  {
    SteppingClock quick(0.1);  // two replayed steps stay under half a second
    rt::ClockOverride clock(quick.source());
    menu(1);
  }
  EXPECT_EQ(opened, 0);
  Value s = store();
  s = vokredo(s, 3);
  gfx::set(win, "UserData", Value::record({{"ud", s}}));

  SteppingClock slow(0.3);
  rt::ClockOverride clock(slow.source());
  std::vector<std::string> seen;
  double bar = -1;
  session.atNextEvent("Waitbar", [&] {
    const gfx::Handle h = session.byTag("Waitbar");
    for (const char* p : {"Name", "WindowStyle", "Pointer"})
      seen.push_back(gfx::get(h, p).toString());
    bar = gfx::get(gfx::waitbarPatch(h), "XData").toDoubles()[2];
  });
  gfx::set(win, "Pointer", Value("crosshair"));
  menu(1);  // replays steps 1..3: the window opens at step 2
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Undo", "modal", "watch"}));
  EXPECT_DOUBLE_EQ(bar, 100 * 1.5 / 3);
  EXPECT_FALSE(session.exists("Waitbar"));
  EXPECT_EQ(gfx::get(win, "Pointer").toString(), "crosshair");
  EXPECT_EQ(current(store()), 3);
}

TEST_F(UndoMenuTest, ClosingTheReplayWindowAbortsTheUndo) {
  Value s = vokredo(store(), 1);
  gfx::set(win, "UserData", Value::record({{"ud", s}}));
  const Value before = gfx::get(win, "UserData");
  SteppingClock slow(0.3);
  rt::ClockOverride clock(slow.source());
  session.atNextEvent("Waitbar", [&] { gfx::deleteObject(session.byTag("Waitbar")); });
  session.clearConsole();
  try {
    menu(1);
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "UNDO FAILED");
  }
  EXPECT_EQ(
      session.lines(),
      (std::vector<std::string>{"UNDO EXITED WITH MESSAGE: The progress window has been closed."}));
  EXPECT_TRUE(rt::isequal(gfx::get(win, "UserData"), before));
  EXPECT_EQ(gfx::get(win, "Pointer").toString(), "arrow");
}

}  // namespace
