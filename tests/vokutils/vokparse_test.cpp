#include "vokutils/vokparse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using namespace pelmora;
using gfx::Handle;
using rt::Value;

const double kInf = std::numeric_limits<double>::infinity();

class VokparseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fig_ = gfx::figure({Value("Position"), Value::row({100, 100, 400, 300})});
    edit_ =
        gfx::uicontrol({Value("Parent"), Value(fig_), Value("Style"), Value("edit"), Value("Units"),
                        Value("pixels"), Value("Position"), Value::row({10, 10, 100, 20}),
                        Value("BackgroundColor"), Value::row({1, 1, 1})});
    button_ = gfx::uicontrol({Value("Parent"), Value(fig_), Value("Style"), Value("pushbutton"),
                              Value("Units"), Value("pixels"), Value("Position"),
                              Value::row({200, 200, 80, 30})});
  }
  void setRecord(std::initializer_list<std::pair<std::string, Value>> fields) {
    gfx::setappdata(edit_, "opt", Value::record(fields));
  }
  // The user types `text` and the field reads it; the colours seen while the field waits are
  // kept in seen_.
  FieldValue type(const std::string& text) {
    gfx::set(edit_, "String", Value(text));
    s_.atNextEvent("", [this] { seen_ = gfx::get(edit_, "BackgroundColor"); });
    const FieldValue r = vokparse(edit_);
    while (s_.stepsLeft() > 0) s_.loop().processEvents();
    return r;
  }
  std::string shown() const { return gfx::get(edit_, "String").toString(); }
  int bells() const {
    const auto l = s_.lines();
    return static_cast<int>(std::count(l.begin(), l.end(), "\a"));
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& l : s_.lines())
      if (l != "\a") out.push_back(l);
    return out;
  }

  gfxkit::Session s_;
  Handle fig_ = 0, edit_ = 0, button_ = 0;
  Value seen_;
};

TEST_F(VokparseTest, AcceptedEntryIsShownInItsFormatWithAGreenFlash) {
  setRecord({{"type", Value("double")}, {"displayformat", Value("%.2f")}, {"feedback", Value(1)}});
  const double t0 = s_.clock().now();
  const FieldValue r = type(" 2.5");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.val.scalarValue(), 2.5);
  EXPECT_EQ(shown(), "2.50");
  EXPECT_TRUE(rt::isequal(seen_, Value::row({0.5, 1, 0.5})));
  EXPECT_TRUE(rt::isequal(gfx::get(edit_, "BackgroundColor"), Value::row({1, 1, 1})));
  EXPECT_DOUBLE_EQ(s_.clock().now() - t0, 0.2);
  EXPECT_EQ(bells(), 0);
  // Only the stored fields and the new last value are written back.
  const Value stored = gfx::getappdata(edit_, "opt");
  EXPECT_EQ(stored.fieldNames(),
            (std::vector<std::string>{"type", "displayformat", "feedback", "oldvalue"}));
  EXPECT_EQ(stored.field("oldvalue").scalarValue(), 2.5);
}

TEST_F(VokparseTest, EntryLeftWhileThePointerIsOverAButtonIsRefused) {
  setRecord({{"type", Value("int")}, {"oldvalue", Value(7)}});
  gfx::moveMouse(fig_, 240, 215);
  EXPECT_EQ(vokoverbutton(Value("uicontrol")), button_);
  const double t0 = s_.clock().now();
  const FieldValue r = type("12");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.val.scalarValue(), 7);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Let op! Ingevulde waarde \"12\" nog niet verwerkt voor dat actie "
                            "gestart is!"}));
  EXPECT_EQ(bells(), 1);
  EXPECT_TRUE(rt::isequal(seen_, Value::row({1, 0.5, 0.5})));
  EXPECT_TRUE(rt::isequal(gfx::get(edit_, "BackgroundColor"), Value::row({1, 1, 1})));
  EXPECT_DOUBLE_EQ(s_.clock().now() - t0, 0.4);
  EXPECT_EQ(shown(), "7");
  EXPECT_EQ(gfx::getappdata(edit_, "opt").field("oldvalue").scalarValue(), 7);
}

TEST_F(VokparseTest, PointerOverNoVisibleButton) {
  EXPECT_EQ(vokoverbutton(), 0);  // no window under the pointer
  gfx::moveMouse(fig_, 30, 15);   // over the edit field
  EXPECT_EQ(vokoverbutton(), 0);
  gfx::moveMouse(fig_, 240, 215);
  gfx::set(button_, "Visible", Value("off"));
  EXPECT_EQ(vokoverbutton(), 0);
  gfx::set(button_, "Visible", Value("on"));
  gfx::moveMouse(fig_, 200, 215);  // on the edge: not strictly inside
  EXPECT_EQ(vokoverbutton(), 0);
  EXPECT_EQ(gfx::get(button_, "Units").toString(), "pixels");
  EXPECT_EQ(gfx::get(fig_, "Units").toString(), "pixels");
}

TEST_F(VokparseTest, AcceptanceRules) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, Value>> rec;
    std::string text;
    bool ok;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"required empty",
       {{"type", Value("str")}, {"required", Value(1)}},
       "",
       false,
       {"Empty input not allowed for this field"}},
      {"own empty warning",
       {{"type", Value("int")}, {"required", Value(1)}, {"emptywarn", Value("Give a number")}},
       "",
       false,
       {"Give a number"}},
      {"empty below a finite minimum",
       {{"type", Value("double")}, {"minimum", Value(0)}},
       "",
       false,
       {}},
      {"empty without limits", {{"type", Value("double")}}, "", true, {}},
      {"below",
       {{"type", Value("int")}, {"minimum", Value(1)}, {"minstr", Value("too small")}},
       "0",
       false,
       {"too small"}},
      {"above", {{"type", Value("int")}, {"maximum", Value(10)}}, "11", false, {"Value too high"}},
      {"not every number below", {{"type", Value("int")}, {"minimum", Value(0)}}, "-1 5", true, {}},
      {"every number below",
       {{"type", Value("int")}, {"minimum", Value(0)}},
       "-1 -5",
       false,
       {"Value too low"}},
      {"limits ignored for texts",
       {{"type", Value("str")}, {"minimum", Value(kInf)}},
       "abc",
       true,
       {}},
      {"invalid date", {{"type", Value("date")}}, "5 mar 2003", false, {}},
      {"date above",
       {{"type", Value("date")}, {"maximum", Value(1)}},
       "2003",
       false,
       {"Value too high"}},
  };
  for (const Case& k : cases) {
    s_.clearConsole();
    gfx::setappdata(edit_, "opt", Value::record(k.rec));
    const FieldValue r = type(k.text);
    EXPECT_EQ(r.ok, k.ok) << k.label;
    EXPECT_EQ(messages(), k.lines) << k.label;
    EXPECT_EQ(bells(), k.ok ? 0 : 1) << k.label;
    EXPECT_TRUE(rt::isequal(seen_, k.ok ? Value::row({0.5, 1, 0.5}) : Value::row({1, 0.5, 0.5})))
        << k.label;
  }
  // The numeric empty entry accepted shows an empty text.
  setRecord({{"type", Value("double")}, {"oldvalue", Value(3)}});
  EXPECT_TRUE(type("").val.isEmpty());
  EXPECT_EQ(shown(), "");
}

TEST_F(VokparseTest, FieldsWithoutRecordOrWithUnknownType) {
  try {
    type("1");
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Application data 'opt' not defined for this object");
  }
  setRecord({{"type", Value("colour")}});
  try {
    type("1");
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "colour : unrecognized field type");
  }
  EXPECT_EQ(s_.lines().at(1), "Valid field types: ");
  EXPECT_THROW(vokparse(edit_, Value(1)), rt::Error);
}

TEST_F(VokparseTest, DealwithTakesOverTheReading) {
  rt::ValueList got;
  const Value f = rt::functionRef("mine", [&](const rt::ValueList& a, int) -> rt::ValueList {
    got = a;
    return {Value("parsed"), Value(0)};
  });
  setRecord({{"type", Value("int")}, {"dealwith", f}, {"oldvalue", Value(1)}});
  const FieldValue r = type("raw text");
  EXPECT_EQ(r.val.toString(), "parsed");
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].toString(), "raw text");
  EXPECT_EQ(shown(), "raw text");
  EXPECT_TRUE(rt::isequal(seen_, Value::row({1, 1, 1})));
  EXPECT_EQ(gfx::getappdata(edit_, "opt").field("oldvalue").scalarValue(), 1);
  EXPECT_TRUE(s_.lines().empty());
}

TEST_F(VokparseTest, DisplayMode) {
  setRecord({{"type", Value("int")}});
  EXPECT_EQ(vokparse(edit_, Value(5)).scalarValue(), 5);
  EXPECT_EQ(shown(), "5");
  EXPECT_EQ(gfx::getappdata(edit_, "opt").field("oldvalue").scalarValue(), 5);
  gfx::set(edit_, "String", Value("typed"));
  vokparse(edit_, Value(5));  // already the last value: nothing changes
  EXPECT_EQ(shown(), "typed");
  vokparse(edit_, Value::row({5, 6}));
  EXPECT_EQ(shown(), "56");
  EXPECT_EQ(gfx::getappdata(edit_, "opt").fieldNames(),
            (std::vector<std::string>{"type", "oldvalue"}));
  EXPECT_TRUE(s_.lines().empty());

  // A control without a record and of another style takes the value as its Value.
  const Handle check =
      gfx::uicontrol({Value("Parent"), Value(fig_), Value("Style"), Value("checkbox")});
  vokparse(check, Value(1));
  EXPECT_EQ(gfx::get(check, "Value").scalarValue(), 1);
  const FieldValue r = vokparse(check);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.val.scalarValue(), 1);
}

TEST_F(VokparseTest, PopupMenus) {
  const Handle pop = gfx::uicontrol(
      {Value("Parent"), Value(fig_), Value("Style"), Value("popupmenu"), Value("String"),
       Value::charMatrix({"red", "green", "other"}), Value("Value"), Value(2)});
  const FieldValue r = vokparse(pop);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.val.toString(), "green");
  vokparse(pop, Value("red"));
  EXPECT_EQ(gfx::get(pop, "Value").scalarValue(), 1);
  vokparse(pop, Value("blue"));
  EXPECT_EQ(gfx::get(pop, "Value").scalarValue(), 3);

  rt::ValueList got;
  const Value pick = rt::functionRef("pick", [&](const rt::ValueList& a, int) -> rt::ValueList {
    got = a;
    return {Value::row({1, 0, 1}), Value(1)};
  });
  gfx::setappdata(pop, "opt", Value::record({{"specialcase", Value::cellRow({pick, Value(9)})}}));
  gfx::set(pop, "Value", Value(3));
  const FieldValue sc = vokparse(pop);
  EXPECT_TRUE(sc.ok);
  EXPECT_TRUE(rt::isequal(sc.val, Value::row({1, 0, 1})));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].scalarValue(), pop);
  EXPECT_EQ(got[1].toString(), "other");
  EXPECT_EQ(got[2].scalarValue(), 9);
}

TEST_F(VokparseTest, CallbackReadsItsOwnField) {
  setRecord({{"type", Value("int")}});
  FieldValue got;
  gfx::set(edit_, "Callback",
           rt::functionRef("fieldcb", [&](const rt::ValueList&, int) -> rt::ValueList {
             got = vokparse();
             return {};
           }));
  gfx::editText(edit_, "42");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.val.scalarValue(), 42);
  EXPECT_EQ(shown(), "42");
}

}  // namespace

namespace {

TEST_F(VokparseTest, WindowClosedDuringTheFlash) {
  setRecord({{"type", Value("int")}, {"minimum", Value(5)}, {"oldvalue", Value(6)}});
  gfx::set(edit_, "String", Value("1"));
  s_.atNextEvent("", [this] { gfx::deleteObject(fig_); });
  const FieldValue r = vokparse(edit_);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.val.scalarValue(), 6);
  EXPECT_FALSE(gfx::ishandle(edit_));
}

}  // namespace
