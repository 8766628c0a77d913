// The contour panel in the main-window stand-in with the real contour editor: every edit runs
// inside the editor's own wait, queued before the button is pressed.
#include "backgroundmap/contours/contour_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backgroundmap/contours/contour_lineprops.h"
#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "panels_fixture.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using panelstest::PanelsTest;
using pelmora::contour_editor::kWinTag;
using rt::Value;
using V = std::vector<double>;

// The names come in the record's own order, so comparisons with this list also pin the order of
// the fields.
std::vector<std::string> fieldsOf(const Value& r) {
  return r.fieldNames();
}

// Runs the panel together with the real editor. Pressing a button such as Add does not return
// until the editor has closed, so what happens inside the editor must be queued with onWindow
// beforehand.
class ContourPanelTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    pelmora::define_contour(C, mw->controlColumn());
    mw->layout();
    // The map right of the control column, so that nothing of the panel lies under it.
    gfx::set(mw->ax, {"Units", "pixels", "Position", Value::row({400, 50, 350, 600}), "XLim",
                      Value::row({0, 1000}), "YLim", Value::row({0, 800}), "XLimMode", "manual",
                      "YLimMode", "manual"});
  }

  // ---- the editor ----
  Handle editorControl(const std::string& text) const {
    // A control is found by its caption first and by its tooltip otherwise, so tests can name
    // buttons that have no caption. A text that matches neither ends in an exception instead of a
    // click on nothing.
    const Handle w = s->byTag(kWinTag);
    for (const char* prop : {"String", "TooltipString"}) {
      const auto hs = gfx::findall({Value(w), "Type", "uicontrol", prop, Value(text)});
      if (!hs.empty()) return hs.front();
    }
    throw gfx::ScriptFailure("No editor control '" + text + "'");
  }
  void press(const std::string& text) { gfx::click(editorControl(text)); }
  void type(const std::string& tag, const std::string& text) { gfx::editText(s->byTag(tag), text); }
  // Queues an edit: the points typed, the name typed, then applied.
  void queueEdit(const std::string& points, const std::string& name,
                 std::function<void()> inside = {}) {
    // The texts and the callback are captured by value, because this step runs after queueEdit has
    // returned. Empty points or an empty name leave that field untouched, and the extra callback
    // sees the editor before anything is typed.
    s->onWindow(kWinTag, [this, points, name, inside] {
      if (inside) inside();
      if (!points.empty()) type("xyedit", points);
      if (!name.empty()) type("xytitle", name);
      press("toepassen");
    });
  }
  void add(const std::string& points, const std::string& name) {
    queueEdit(points, name);
    gfx::click(button("Add"));
    // A step left over would mean that the editor never opened. As usual with ASSERT in a helper,
    // a failure returns from add() and does not stop the calling test.
    ASSERT_EQ(s->stepsLeft(), 0u);
  }
  // Sets the row number directly; tests of the click itself use gfx::selectRows instead. Values
  // that are not plain row numbers are tried further down.
  void select(double k) { gfx::set(tagged("listcontour"), "Value", Value(k)); }

  // Fetched from the workspace each time, so the helpers built on it follow an undo. Their index k
  // counts from 1.
  Value cntr() const { return workspace().field("cntr"); }
  std::string name(std::size_t k) const { return cntr().field("name", k).toString(); }
  V xs(std::size_t k) const { return cntr().field("linedata", k).field("xdata").toDoubles(); }
  double id(std::size_t k) const { return cntr().field("ID", k).scalarValue(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // Before the first contour the field is empty and not a struct; the check makes that an empty
    // list of names.
    for (std::size_t k = 1; cntr().isStruct() && k <= cntr().numel(); ++k) out.push_back(name(k));
    return out;
  }
  double margin(const char* n) const { return C.field(n).scalarValue(); }
};

TEST_F(ContourPanelTest, ControlsTagsTooltipsAndLayout) {
  const Handle frame = tagged("contour");
  EXPECT_EQ(gfx::get(gfx::getappdata(frame, "titlehandle").scalarValue(), "String").toString(),
            "contour");
  const Handle outer = gfx::getappdata(frame, "parenthandle").scalarValue();
  EXPECT_EQ(gfx::getappdata(outer, "rank").scalarValue(), -2);  // negated in a stacked column
  EXPECT_EQ(gfx::getappdata(outer, "minmarges").toDoubles(), (V{2, 2, 2, 2}));
  const Handle list = tagged("listcontour");
  EXPECT_EQ(gfx::get(list, "Max").scalarValue(), 1);
  // Listed from top to bottom: the position loop further down walks this table and expects each
  // button below the previous one.
  const struct {
    const char* label;
    const char* tip;
  } buttons[] = {{"Add", "Add new contour"},
                 {"Modify", "Modify contour"},
                 {"Delete", "Delete contour"},
                 {"Extract", "Extract subnetwork using contour"}};
  // As the buttons share one size, it is the largest natural width and height among the four.
  double w = 0, h = 0;
  for (const auto& b : buttons) {
    EXPECT_EQ(gfx::get(button(b.label), "TooltipString").toString(), b.tip);
    w = std::max(w, pelmora::getuicpos(button(b.label)).numAt0(2));
    h = std::max(h, pelmora::getuicpos(button(b.label)).numAt0(3));
  }
  const double L = margin("LMARGE"), R = margin("RMARGE"), T = margin("TMARGE"),
               B = margin("BMARGE"), Vm = margin("VMARGE");
  const double htog = C.field("H").field("tog").scalarValue();
  const V pl = pos(list), padd = pos(button("Add"));
  const double listTop = pl[1] + pl[3];
  EXPECT_DOUBLE_EQ(padd[1], listTop - htog);  // both TMARGE below the frame's inner top
  // Starts at Add's lower edge and goes down by VMARGE + h per button, so Extract ends up 3
  // (VMARGE + h) below Add.
  double y = padd[1];
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.label);
    const V p = pos(button(b.label));
    EXPECT_DOUBLE_EQ(p[0], padd[0]);
    EXPECT_DOUBLE_EQ(p[1], y);
    EXPECT_DOUBLE_EQ(p[2], w);
    EXPECT_DOUBLE_EQ(p[3], h);
    y -= Vm + h;
  }
  // Extract's lower edge and the list's are BMARGE above the frame's inner bottom.
  EXPECT_DOUBLE_EQ(pos(button("Extract"))[1], pl[1]);
  // The gap follows from a list that starts at L and is 3R + w narrower than the frame, beside
  // buttons that start R + w from the frame's right side.
  EXPECT_DOUBLE_EQ(pl[0] + pl[2], padd[0] + L - 2 * R);
  const V mm = gfx::getappdata(frame, "minmarges").toDoubles();
  // Added from top to bottom: TMARGE, the first row of height htog, three further buttons with
  // their gaps, BMARGE, and the frame's own lower and upper margins.
  EXPECT_DOUBLE_EQ(gfx::getappdata(frame, "pixelsize").toDoubles()[1],
                   T + htog + 3 * (Vm + h) + B + mm[1] + mm[3]);
}

TEST_F(ContourPanelTest, AddMakesTheFirstContourThenAppends) {
  add("100,100;400,100;400,400", "eerste");
  ASSERT_TRUE(cntr().isStruct());
  EXPECT_EQ(cntr().numel(), 1u);
  EXPECT_EQ(fieldsOf(cntr()), (std::vector<std::string>{"linedata", "name", "ID"}));
  // The stored line data is the editor's default line options followed by the coordinates, in this
  // order. Taking the names from emptycntr keeps the test in step with those defaults.
  std::vector<std::string> want = fieldsOf(pelmora::contour_editor::emptycntr().field("lineopt"));
  want.push_back("xdata");
  want.push_back("ydata");
  const Value ld = cntr().field("linedata");
  EXPECT_EQ(fieldsOf(ld), want);
  // Coordinates are stored as columns: three typed points give 3 by 1.
  EXPECT_EQ(ld.field("xdata").dims(), rt::Dims(3, 1));
  EXPECT_EQ(ld.field("ydata").toDoubles(), (V{100, 100, 400}));
  EXPECT_EQ(name(1), "eerste");
  // The ID is a positive whole number, and the second contour must get another one; its actual
  // value is left open.
  EXPECT_GT(id(1), 0);
  EXPECT_EQ(id(1), std::round(id(1)));
  // The first change after the save records the time of change in the same group.
  EXPECT_EQ(mw->labels(), (std::vector<std::string>{"Aanmaken contour", ""}));
  EXPECT_EQ(mw->groups()[0], mw->groups()[1]);
  const auto shown = nettest::MainWindowStub::shownFields(mw->lastShown);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "cntr"), shown.end());

  add("500,500;600,500;600,600", "tweede");
  EXPECT_EQ(names(), (std::vector<std::string>{"eerste", "tweede"}));
  EXPECT_NE(id(1), id(2));
  EXPECT_EQ(mw->labels().back(), "Aanmaken contour");
  // Two entries from the first Add and one from the second, whose time of change was already
  // recorded. The undo below removes just the second contour.
  EXPECT_EQ(mw->labels().size(), 3u);
  mw->undo();
  EXPECT_EQ(names(), (std::vector<std::string>{"eerste"}));
}

TEST_F(ContourPanelTest, CancelledEditorAddsNothingAnUnchangedOneAnEmptyContour) {
  // Points are typed before cancelling, to show that they are thrown away and that no step is
  // recorded.
  s->onWindow(kWinTag, [this] {
    type("xyedit", "1,2;3,4;5,6");
    press("cancel");
  });
  gfx::click(button("Add"));
  EXPECT_TRUE(cntr().isEmpty());
  EXPECT_TRUE(mw->labels().empty());
  // Closed without a change: the editor's new contour, without points.
  s->onWindow(kWinTag, [this] { s->close(kWinTag); });
  gfx::click(button("Add"));
  EXPECT_EQ(names(), (std::vector<std::string>{"contour"}));
  // Zero points still make a column, 0 by 1, so the record keeps the same form as one with points.
  EXPECT_EQ(cntr().field("linedata").field("xdata").dims(), rt::Dims(0, 1));
}

TEST_F(ContourPanelTest, SingleClickSelectsDoubleClickModifies) {
  add("100,100;400,100;400,400", "a");
  add("500,500;600,500;600,600", "b");
  const Handle list = tagged("listcontour");
  // The row texts are filled in here, so that the selections below refer to existing rows.
  gfx::set(list, "String", Value::cellstr({"a", "b"}));
  gfx::selectRows(list, {2});  // no editor opens: no step is queued for one
  EXPECT_EQ(gfx::get(list, "Value").scalarValue(), 2);
  std::string seen;
  // No points are typed, so just the name changes. The title is captured before the new name goes
  // in and shows which contour the editor was opened with.
  queueEdit("", "b2", [&] { seen = gfx::get(s->byTag("xytitle"), "String").toString(); });
  // "open" marks the second click of a double click, and that starts the same editing as Modify.
  gfx::selectRows(list, {2}, "open");
  EXPECT_EQ(seen, "b");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b2"}));
}

TEST_F(ContourPanelTest, ModifyKeepsTheIdAndOneUndoGivesTheOldContourBack) {
  add("100,100;400,100;400,400", "a");
  add("500,500;600,500;600,600", "b");
  // The lines have to exist on the map before Modify can hide one, so they are drawn first.
  mw->drawContours();
  const double idb = id(2);
  select(2);
  std::string ownVisible, otherVisible;
  // Visibility is read while the editor is open: the contour being edited is hidden to make way
  // for the editor's own line, and the other stays visible.
  queueEdit("700,700", "b2", [&] {
    ownVisible = mw->contourVisible(2);
    otherVisible = mw->contourVisible(1);
  });
  gfx::click(button("Modify"));
  EXPECT_EQ(ownVisible, "off");
  EXPECT_EQ(otherVisible, "on");
  EXPECT_EQ(mw->contourVisible(2), "on");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b2"}));
  // Typing a point appends it to those already there: 500, 600, 600 becomes 500, 600, 600, 700.
  EXPECT_EQ(xs(2), (V{500, 600, 600, 700}));
  // The ID belongs to the contour and not to its contents: it survives both the edit and the undo.
  EXPECT_EQ(id(2), idb);
  EXPECT_EQ(mw->labels().back(), "Contour aanpassen");
  mw->undo();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(xs(2), (V{500, 600, 600}));
  EXPECT_EQ(id(2), idb);
}

TEST_F(ContourPanelTest, TheHiddenLineIsShownAgainOnEveryWayOut) {
  add("100,100;400,100;400,400", "a");
  mw->drawContours();
  select(1);
  // Three ends of the same edit: applied, cancelled, and an exception thrown while the editor
  // waits.
  const struct {
    const char* name;
    std::function<void()> end;
  } ways[] = {
      {"apply", [this] { press("toepassen"); }},
      {"cancel", [this] { press("cancel"); }},
      {"error in the editor", [] { throw rt::Error("editor failed"); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    s->clearConsole();
    std::string inside;
    // Capturing by reference works here because the queued step runs during the click below, while
    // w and inside still exist.
    s->onWindow(kWinTag, [&] {
      inside = mw->contourVisible(1);
      w.end();
    });
    gfx::click(button("Modify"));
    EXPECT_EQ(inside, "off");
    EXPECT_EQ(mw->contourVisible(1), "on");
    // The editor window must be gone as well, after an error too; otherwise the next round would
    // find an old one.
    EXPECT_FALSE(s->exists(kWinTag));
  }
  // The error way comes last, so its message is the last console line. It is printed there and
  // does not come out of the click.
  EXPECT_EQ(s->lines().back(), "editor failed");
  // Add gives the first two entries and the applied edit the third; the cancelled and the failed
  // one record nothing.
  EXPECT_EQ(mw->labels(), (std::vector<std::string>{"Aanmaken contour", "", "Contour aanpassen"}));
}

TEST_F(ContourPanelTest, DeleteRemovesTheSelectedContour) {
  add("100,100;400,100;400,400", "a");
  add("500,500;600,500;600,600", "b");
  add("10,10;20,10;20,20", "c");
  select(1);
  gfx::click(button("Delete"));
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(mw->labels().back(), "Contour verwijderen");
  mw->undo();
  // The undo puts the deleted contour back in its old place, before the others, and not at the
  // end.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ContourPanelTest, WithoutContoursOrSelectionModifyAndDeleteDoNothing) {
  select(1);
  gfx::click(button("Modify"));  // an editor would fail the test: no step is queued
  gfx::click(button("Delete"));
  EXPECT_TRUE(mw->labels().empty());
  add("100,100;400,100;400,400", "a");
  const std::size_t steps = mw->labels().size();
  // With one contour these are no selection, a row past the end, a fraction, and two rows at once.
  // Even {1, 1} is refused, though both numbers name an existing row.
  for (const Value& sel : {Value(), Value(2), Value(0.5), Value::row({1, 1})}) {
    gfx::set(tagged("listcontour"), "Value", sel);
    gfx::click(button("Modify"));
    gfx::click(button("Delete"));
  }
  EXPECT_EQ(mw->labels().size(), steps);
  EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
}

TEST_F(ContourPanelTest, ExtractHandsTheListToTheExtraction) {
  std::vector<rt::ValueList> calls;
  // Stands in for the extraction and notes the arguments it gets, so the test needs no network.
  rt::Registry::add("nw_extract2", 3, 0, [&](const rt::ValueList& a, int) {
    calls.push_back(a);
    return rt::ValueList{};
  });
  gfx::click(button("Extract"));
  // The registered function holds a reference to the local calls, so it has to be removed before
  // this test ends.
  rt::Registry::remove("nw_extract2");
  ASSERT_EQ(calls.size(), 1u);
  // The callback passes the pressed button first and the contour list third; the extraction can
  // read the selection from that handle.
  EXPECT_EQ(calls[0].at(0).scalarValue(), button("Extract"));
  EXPECT_EQ(calls[0].at(2).scalarValue(), tagged("listcontour"));
}

TEST_F(ContourPanelTest, LineDataFromAFileGivesOnlyCheckedLineProperties) {
  // Good and bad fields are mixed. A width given as text and a colour part of 2, outside 0 to 1,
  // fail on their value; ButtonDownFcn and flavour are refused by name.
  const Value linedata = Value::record({{"Color", Value("red")},
                                        {"LineStyle", Value("--")},
                                        {"LineWidth", Value("thick")},
                                        {"ButtonDownFcn", Value("delete(gcf)")},
                                        {"Marker", Value("o")},
                                        {"Markers", Value(4)},
                                        {"Markeredge", Value::row({0, 0.5, 1})},
                                        {"Markerface", Value::row({2, 0, 0})},
                                        {"flavour", Value("strawberry")},
                                        {"xdata", Value::col({1, 2, 3})},
                                        {"ydata", Value::col({4, 5, 6})}});
  s->clearConsole();
  const Value p = pelmora::linedataprops(linedata);
  // Accepted fields keep the order of the input, and the coordinates come out under the names of
  // line properties, XData and YData.
  EXPECT_EQ(fieldsOf(p), (std::vector<std::string>{"Color", "LineStyle", "Marker", "Markers",
                                                   "Markeredge", "XData", "YData"}));
  EXPECT_EQ(s->lines(), (std::vector<std::string>{
                            "Line data fields ignored: LineWidth, ButtonDownFcn, Markerface, "
                            "flavour"}));
  // Coordinates that do not pair up, and values that are not records.
  s->clearConsole();
  // "12" has two characters and so matches the two x values in count, but it is text. One bad
  // coordinate field drops both, since x without y cannot be drawn.
  const Value q = pelmora::linedataprops(Value::record(
      {{"xdata", Value::col({1, 2})}, {"ydata", Value("12")}, {"Color", Value("blue")}}));
  EXPECT_EQ(fieldsOf(q), (std::vector<std::string>{"Color"}));
  EXPECT_EQ(s->lines(), (std::vector<std::string>{"Line data fields ignored: xdata, ydata"}));
  EXPECT_TRUE(fieldsOf(pelmora::linedataprops(Value("Color"))).empty());

  // A stored contour with such line data is edited without its callback or bad width.
  Value contour = rt::Registry::feval("emptystruct", {Value("contour")}, 1).at(0);
  contour.setField("linedata", linedata);
  contour.setField("name", Value("file"));
  // Puts the contour straight into the workspace, past the editor, the way data read from a file
  // would arrive.
  Value rec = gfx::get(mw->fig, "UserData");
  rec.setField("ud",
               pelmora::voksubsasgn(rec.field("ud"), {rt::Subscript::field("cntr")}, contour));
  gfx::set(mw->fig, "UserData", rec);
  select(1);
  s->clearConsole();
  Value lineBdf, lineColor;
  // Looks at the line while the editor is open, as its window and handles are gone once the click
  // returns.
  s->onWindow(kWinTag, [&] {
    const Value ud = gfx::get(s->byTag(kWinTag), "UserData").field("data");
    const Handle line = ud.field("line").scalarValue();
    lineBdf = gfx::get(line, "ButtonDownFcn");
    lineColor = gfx::get(line, "Color");
    press("toepassen");
  });
  gfx::click(button("Modify"));
  // The editor's own line callbacks, never the one from the file.
  EXPECT_FALSE(lineBdf.isChar() && lineBdf.toString() == "delete(gcf)");
  // The colour name has been applied to the line, which reports it as the triple 1, 0, 0.
  EXPECT_TRUE(rt::isequal(lineColor, Value::row({1, 0, 0})));
  const std::vector<std::string> lines = s->lines();
  // The refused fields are reported once for the whole edit, and not again when the line data is
  // used a second time.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Line data fields", 0) == 0; }),
            1);
  // Applying writes back what the editor worked with, so refused fields vanish from the stored
  // contour and the bad width is replaced.
  const Value stored = cntr().field("linedata");
  EXPECT_FALSE(stored.isField("ButtonDownFcn"));
  EXPECT_FALSE(stored.isField("flavour"));
  EXPECT_EQ(stored.field("LineWidth").scalarValue(), 1);  // the editor's default
  EXPECT_EQ(stored.field("xdata").toDoubles(), (V{1, 2, 3}));
}

}  // namespace
