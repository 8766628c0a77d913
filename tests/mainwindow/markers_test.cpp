// The zone markers, the contour lines and the panel switching of the main window.
#include "mainwindow/display/markers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backgroundmap/contours/contour_panel.h"
#include "graphics/object.h"
#include "mainwindow/display/guioptions.h"
#include "mainwindow/viewer_fixture.h"
#include "network/register.h"
#include "plotting/register.h"
#include "runtime/console.h"
#include "runtime/substruct.h"
#include "testdata/assigned_network.h"
#include "vokutils/undo.h"

namespace {

using namespace pelmora;
using rt::Value;

// Tests call start first, because the helpers work on the window and map axes it finds. They then
// put data into the window, either silently with setWorkspace followed by updateview, or through
// the undo store, which redraws by itself.
class MainMapTest : public mwtest::ViewerTest {
 protected:
  void SetUp() override { ViewerTest::SetUp(); }
  gfx::Handle start(double edition = 3) {
    hwin = startViewer(edition);
    hax = s().byTag("KAART");
    return hwin;
  }
  // Puts a field into the workspace without a refresh.
  void setWorkspace(const std::string& f, const Value& v) {
    // The field lies three records deep, so each level is read out and then put back from the
    // inside outwards; the last step returns the whole record to the window.
    Value u = gfx::get(hwin, "UserData");
    Value ud = u.field("ud");
    Value data = ud.field("data");
    data.setField(f, v);
    ud.setField("data", data);
    u.setField("ud", ud);
    gfx::set(hwin, "UserData", u);
  }
  // Stores a field through the workspace store, which redraws what depends on it.
  void storeWorkspace(const std::string& f, const Value& v) {
    Value u = gfx::get(hwin, "UserData");
    // The "drawnow" option makes the store run the refresh, so tests using this helper need no
    // updateview call.
    u.setField("ud", voksubsasgn(u.field("ud"), {rt::Subscript::field(f)}, v,
                                 {Value("menustring"), Value("edit"), Value("drawnow"), Value(1)}));
    gfx::set(hwin, "UserData", u);
  }
  void storeOption(const std::string& f, const Value& v) {
    // The display options have a store of their own, kept in the window's application data and not
    // in the workspace record. "newgroup" starts a separate undo group for the change.
    Value store = gfx::getappdata(hwin, "undodata");
    store = voksubsasgn(store, {rt::Subscript::field(f)}, v,
                        {Value("menustring"), Value("edit"), Value("newgroup"), Value(1),
                         Value("drawnow"), Value(1)});
    gfx::setappdata(hwin, "undodata", store);
  }
  std::vector<gfx::Handle> onMap(const char* tag) {
    std::vector<gfx::Handle> out;
    // The tag alone is not enough: an object counts here when it is a line and a direct child of
    // the map axes.
    for (gfx::Handle h : s().allByTag(tag))
      if (gfx::typeOf(h) == gfx::Type::Line && gfx::get(h, "Parent").scalarValue() == hax)
        out.push_back(h);
    return out;
  }
  std::vector<double> data(gfx::Handle h, const char* p) { return gfx::get(h, p).toDoubles(); }

  gfx::Handle hwin = 0, hax = 0;
};

// Three zones 901, 905, 909 at (-300,-300), (1300,700), (2300,2300).
Value zonesNetwork() {
  // Node 11 is not a zone, which leaves a node in the table when a test removes the zones. Origins
  // form a row and destinations a column, so the markers have to cope with both shapes.
  return Value::record(
      {{"nds", Value::matrix({{901, -300, -300}, {905, 1300, 700}, {909, 2300, 2300}, {11, 0, 0}})},
       {"lnks", Value::zeros(0, 11)},
       {"origs", Value::row({901, 905, 909})},
       {"destis", Value::col({901, 905, 909})},
       {"simresult", Value()},
       {"networkdens", Value()}});
}

using ZoneMarkers = MainMapTest;

TEST_F(ZoneMarkers, AnotherOriginMovesTheOriginMarker) {
  start();
  setWorkspace("network", zonesNetwork());
  const gfx::Handle origlist = s().byTag("origlist");
  // The list row picks the zone and the node table gives its place: row 2 is zone 905, at (1300,
  // 700).
  const struct { double row, x, y; } cases[] = {{1, -300, -300}, {2, 1300, 700}, {3, 2300, 2300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    gfx::set(origlist, "Value", Value(c.row));
    // The refresh entry that draws the origin marker is "destislist", not an entry named after
    // origins.
    updateview(Value(), Value(), {"destislist"});
    const auto m = onMap("origmarker");
    // Exactly one marker after each round shows that the new one replaces the old one instead of
    // joining it.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(data(m[0], "XData"), std::vector<double>{c.x});
    EXPECT_EQ(data(m[0], "YData"), std::vector<double>{c.y});
    EXPECT_EQ(gfx::get(m[0], "Marker").toString(), ".");
    EXPECT_EQ(gfx::get(m[0], "MarkerSize").scalarValue(), 45);
    EXPECT_EQ(gfx::get(m[0], "LineStyle").toString(), "none");
    EXPECT_TRUE(rt::isequal(gfx::get(m[0], "Color"), Value::row({0.58, 0.58, 1})));
  }
}

TEST_F(ZoneMarkers, TheDestinationMarkerFollowsTheDestinationList) {
  start();
  setWorkspace("network", zonesNetwork());
  const gfx::Handle destislist = s().byTag("destislist");
  // Going from row 3 back to row 1 moves the marker from x = 2300 to x = -300, so a marker left
  // over from the first round would be noticed.
  for (double row : {3.0, 1.0}) {
    SCOPED_TRACE(row);
    gfx::set(destislist, "Value", Value(row));
    updateview(Value(), Value(), {"click_destis"});
    const auto m = onMap("destismarker");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(data(m[0], "XData"), std::vector<double>{row == 3 ? 2300.0 : -300.0});
    EXPECT_EQ(gfx::get(m[0], "Marker").toString(), "o");
    EXPECT_EQ(gfx::get(m[0], "MarkerSize").scalarValue(), 20);
    EXPECT_EQ(gfx::get(m[0], "LineWidth").scalarValue(), 3);
    EXPECT_TRUE(rt::isequal(gfx::get(m[0], "Color"), Value::row({0.4, 1, 0.4})));
  }
  // The origin marker is not drawn by a destination click.
  EXPECT_TRUE(onMap("origmarker").empty());
}

TEST_F(ZoneMarkers, MissingZonesAndNodes) {
  start();
  Value nw = zonesNetwork();
  setWorkspace("network", nw);
  // A normal drawing comes first, so that the later steps have an existing marker to replace or to
  // leave alone.
  gfx::set(s().byTag("origlist"), "Value", Value(2));
  updateview(Value(), Value(), {"destislist"});
  ASSERT_EQ(onMap("origmarker").size(), 1u);
  // An origin that is not in the node table: a marker without points.
  nw.setField("nds", Value::matrix({{11, 0, 0}}));
  setWorkspace("network", nw);
  updateview(Value(), Value(), {"destislist"});
  auto m = onMap("origmarker");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(gfx::get(m[0], "XData").isEmpty());
  // A network without origins leaves the earlier marker in place.
  nw.setField("origs", Value());
  setWorkspace("network", nw);
  updateview(Value(), Value(), {"destislist"});
  // The handles are compared, not just the number of markers: the same object must still be there,
  // so it was neither deleted nor drawn again.
  EXPECT_EQ(onMap("origmarker"), m);
}

// The workspace's contour records, one per name, each a square.
Value contours(const std::vector<std::string>& names, Value extra = Value()) {
  Value cntr = Value::structArray(rt::Dims(1, names.size()), {"linedata", "name", "ID"});
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Squares are 50 wide and start 100 apart, so they do not overlap: the second one runs from x
    // = 100 to 150. The fifth point repeats the first to close the outline.
    const double o = 100.0 * static_cast<double>(k);
    Value ld = Value::record({{"Color", Value("red")},
                              {"LineStyle", Value("--")},
                              {"LineWidth", Value(2)},
                              {"xdata", Value::row({o, o + 50, o + 50, o, o})},
                              {"ydata", Value::row({0, 0, 50, 50, 0})}});
    // Extra fields are laid over the line data, so a test can add properties or replace the ones
    // set above.
    if (extra.isStruct())
      for (const std::string& f : extra.fieldNames()) ld.setField(f, extra.field(f));
    // Struct array elements are counted from 1, hence k + 1.
    cntr.setField("linedata", ld, k + 1);
    cntr.setField("name", Value(names[k]), k + 1);
    cntr.setField("ID", Value(static_cast<double>(k + 1)), k + 1);
  }
  return cntr;
}

using Contours = MainMapTest;

TEST_F(Contours, OneLabelledLinePerContourAndTheNamesInTheList) {
  start();
  setWorkspace("cntr", contours({"north_area", "zones/b", "ring"}));
  updateview(Value(), Value(), {"contour"});
  const auto lines = onMap("geocontour");
  ASSERT_EQ(lines.size(), 3u);
  // Keyed by the contour number in UserData, because the order in which the lines are found is not
  // part of the test. Three keys for three lines also prove that the numbers differ.
  std::map<double, gfx::Handle> byNumber;
  for (gfx::Handle h : lines) byNumber[gfx::get(h, "UserData").scalarValue()] = h;
  ASSERT_EQ(byNumber.size(), 3u);
  EXPECT_EQ(byNumber.begin()->first, 1);
  const gfx::Handle second = byNumber[2];
  EXPECT_EQ(data(second, "XData"), (std::vector<double>{100, 150, 150, 100, 100}));
  EXPECT_EQ(gfx::get(second, "LineStyle").toString(), "--");
  EXPECT_EQ(gfx::get(second, "LineWidth").scalarValue(), 2);
  EXPECT_TRUE(rt::isequal(gfx::get(second, "Color"), Value::row({1, 0, 0})));
  EXPECT_EQ(gfx::get(s().byTag("listcontour"), "String").cellTexts(),
            (std::vector<std::string>{"north_area", "zones/b", "ring"}));

  // A click shows the boxed name; the underscore is escaped so that it shows as written.
  const struct {
    double k, x;
    const char* label;
  } labels[] = {{1, 25, "Contour: north\\_area"}, {2, 125, "Contour: zones/b"}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.label);
    // The limits bring both squares into view. The clicks at x = 25 and x = 125 land just above
    // the bottom edges of the first and second square, near enough to hit the line.
    gfx::set(hax, {Value("XLim"), Value::row({-10, 300}), Value("YLim"), Value::row({-10, 60})});
    s().pressAt(hax, l.x, 0.2);
    const auto shown = s().allByTag("TEXTLABELSTR");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(gfx::get(shown[0], "String").toString(), l.label);
    EXPECT_EQ(gfx::get(shown[0], "Interpreter").toString(), "tex");
    EXPECT_EQ(gfx::get(shown[0], "LineStyle").toString(), "-");  // the box
    // In the line's colour, which reads on the dark map.
    EXPECT_TRUE(rt::isequal(gfx::get(shown[0], "Color"), Value::row({1, 0, 0})));
    EXPECT_TRUE(rt::isequal(gfx::get(shown[0], "EdgeColor"), Value::row({1, 0, 0})));
    // Runs the label's own click callback before the next round, which again expects exactly one
    // label.
    gfx::runCallbackProperty(shown[0], "ButtonDownFcn");
  }
}

TEST_F(Contours, DeletingTheLastContourLeavesNoLineAndAnEmptyList) {
  start();
  storeWorkspace("cntr", contours({"only"}));
  ASSERT_EQ(onMap("geocontour").size(), 1u);
  // A row is selected before the list loses its last entry. The selection must become empty too,
  // since row 1 no longer exists.
  gfx::set(s().byTag("listcontour"), "Value", Value(1));
  storeWorkspace("cntr", Value());
  EXPECT_TRUE(onMap("geocontour").empty());
  const gfx::Handle list = s().byTag("listcontour");
  EXPECT_TRUE(gfx::get(list, "String").cellTexts().empty());
  EXPECT_TRUE(gfx::get(list, "Value").isEmpty());
}

TEST_F(Contours, LineDataFromAFileCannotSetCallbacksOrTheParent) {
  start();
  // A second axes in the same window gives the foreign "Parent" value a real object to point at; a
  // line that followed it would be missing from the map.
  const gfx::Handle other = gfx::axes({Value("Parent"), Value(hwin), Value("Tag"), Value("OTHER")});
  const Value extra = Value::record({{"ButtonDownFcn", Value("delete(gcf)")},
                                     {"DeleteFcn", Value("delete(gcf)")},
                                     {"Parent", Value(other)}});
  // The record mixes valid line properties with three that must be left out. The valid ones still
  // have to arrive, which the XData check below confirms.
  setWorkspace("cntr", contours({"a"}, extra));
  rt::ConsoleCapture cap;
  updateview(Value(), Value(), {"contour"});
  const auto lines = onMap("geocontour");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(gfx::get(lines[0], "Parent").scalarValue(), hax);
  EXPECT_TRUE(gfx::get(lines[0], "DeleteFcn").isEmpty());
  const Value bdf = gfx::get(lines[0], "ButtonDownFcn");
  // The line may have a click callback of its own, so the check is that it is not the one from the
  // data.
  EXPECT_FALSE(bdf.isChar() && bdf.toString() == "delete(gcf)");
  EXPECT_EQ(data(lines[0], "XData"), (std::vector<double>{0, 50, 50, 0, 0}));
  const auto printed = cap.lines();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].rfind("Line data fields ignored:", 0), 0u) << printed[0];
  // Deleting the line would run a DeleteFcn if one had been taken over, and "delete(gcf)" would
  // close the figure. The window still existing shows that nothing of the kind ran.
  gfx::deleteObject(lines[0]);
  EXPECT_TRUE(gfx::ishandle(hwin));
}

// The drawings of the network clear the map; what the later blocks draw comes back.
class MapRedrawTest : public MainMapTest {
 protected:
  void SetUp() override {
    MainMapTest::SetUp();
    record("zoomtool");
    record("redisplay");
  }
};
using ContoursAfterDrawing = MapRedrawTest;
using ZoneMarkersAfterDrawing = MapRedrawTest;

TEST_F(ContoursAfterDrawing, ContoursComeBackAfterAnEfficientDrawing) {
  start();
  // Stored without a refresh, so the two lines checked below come from the redraw that the change
  // of display mode sets off.
  setWorkspace("cntr", contours({"c1", "c2"}));
  storeOption("displaymode", Value("efficient"));
  ASSERT_EQ(onMap("geocontour").size(), 2u);
  storeWorkspace("network", assignedkit::grid3x3());
  // The LINES object confirms that the network was drawn in efficient mode, so the contours are
  // checked after a drawing that really took place.
  EXPECT_FALSE(s().allByTag("LINES").empty());
  EXPECT_EQ(onMap("geocontour").size(), 2u);
}

TEST_F(ZoneMarkersAfterDrawing, ZoneMarkersComeBackAfterAChangeOfDisplayMode) {
  start();
  storeWorkspace("network", assignedkit::grid3x3());
  // The selections are made after the network is stored and before the refresh, because the
  // markers are placed from the selected list rows.
  gfx::set(s().byTag("origlist"), "Value", Value(2));
  gfx::set(s().byTag("destislist"), "Value", Value(3));
  updateview(Value(), Value(), {"destislist", "click_destis"});
  ASSERT_EQ(onMap("origmarker").size(), 1u);
  ASSERT_EQ(onMap("destismarker").size(), 1u);
  // The sequence goes into efficient mode and out of it again. In every mode the markers must stay
  // at origin row 2, x = 1300, and destination row 3, x = 2300.
  for (const char* mode : {"network + flows", "efficient", "network"}) {
    SCOPED_TRACE(mode);
    storeOption("displaymode", Value(mode));
    const auto o = onMap("origmarker");
    const auto d = onMap("destismarker");
    ASSERT_EQ(o.size(), 1u);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(data(o[0], "XData"), std::vector<double>{1300});
    EXPECT_EQ(data(d[0], "XData"), std::vector<double>{2300});
  }
}

using PanelSwitching = MainMapTest;

// Whether a panel is switched on is read from its application data, apart from the visibility of
// the controls in it.
double active(gfxkit::Session& s, const char* tag) {
  return gfx::getappdata(s.byTag(tag), "active").scalarValue();
}

TEST_F(PanelSwitching, ControlColumnOffGivesTheMapItsWidthAndOnRestoresIt) {
  start();
  const Value before = gfx::get(hax, "Position");
  EXPECT_EQ(gfx::get(s().byTag("showcontrols"), "Value").scalarValue(), 1);
  EXPECT_EQ(active(s(), "GEOLAYERS"), 1);
  s().click("showcontrols");
  EXPECT_EQ(gfx::get(s().byTag("showcontrols"), "Value").scalarValue(), 0);
  EXPECT_EQ(active(s(), "GEOLAYERS"), 0);
  EXPECT_EQ(gfx::get(s().byTag("origlist"), "Visible").toString(), "off");
  const Value wide = gfx::get(hax, "Position");
  // Position is left, bottom, width, height, so index 2 is the width. The map must gain more than
  // 200, not merely change.
  EXPECT_GT(wide.numAt0(2), before.numAt0(2) + 200);
  s().click("showcontrols");
  EXPECT_EQ(gfx::get(s().byTag("showcontrols"), "Value").scalarValue(), 1);
  EXPECT_EQ(active(s(), "GEOLAYERS"), 1);
  EXPECT_EQ(gfx::get(s().byTag("origlist"), "Visible").toString(), "on");
  // Exact equality with the first position: switching off and on must not let the map drift.
  EXPECT_TRUE(rt::isequal(gfx::get(hax, "Position"), before));
}

TEST_F(PanelSwitching, LinkAttributesToggleTheLinkPropertiesPanel) {
  start();
  const Value before = gfx::get(hax, "Position");
  s().click("showlinkattrib");
  EXPECT_EQ(gfx::get(s().byTag("showlinkattrib"), "Value").scalarValue(), 0);
  EXPECT_EQ(active(s(), "linkprops"), 0);
  EXPECT_EQ(gfx::get(s().byTag("speedflow"), "Visible").toString(), "off");
  // Index 3 is the height: this panel gives its room to the map vertically, where the control
  // column gives width.
  EXPECT_GT(gfx::get(hax, "Position").numAt0(3), before.numAt0(3));
  s().click("showlinkattrib");
  EXPECT_EQ(active(s(), "linkprops"), 1);
  EXPECT_EQ(gfx::get(s().byTag("speedflow"), "Visible").toString(), "on");
  EXPECT_TRUE(rt::isequal(gfx::get(hax, "Position"), before));
}

TEST_F(PanelSwitching, TheEditorPanelShowsInEditionOne) {
  start(1);
  // The panel exists in this edition but starts switched off, so one click is enough to show it.
  EXPECT_EQ(active(s(), "NWEDIT"), 0);
  s().click("enableedit");
  EXPECT_EQ(gfx::get(s().byTag("enableedit"), "Value").scalarValue(), 1);
  EXPECT_EQ(active(s(), "NWEDIT"), 1);
}

// What is visible of the window: per control and axes its visibility and place, and the
// state of every control.
std::vector<std::string> visibleState(gfx::Handle hwin) {
  std::vector<std::string> out;
  // The handle is part of each row, so a control that was deleted and made again counts as a
  // change even at the same place. Axes have no "Value", which is why that is added for controls
  // alone.
  for (gfx::Handle h : gfx::findall({Value(hwin)})) {
    const gfx::Type t = gfx::typeOf(h);
    if (t != gfx::Type::UIControl && t != gfx::Type::Axes) continue;
    std::string row = std::to_string(h) + " " + gfx::get(h, "Visible").toString();
    for (double p : gfx::get(h, "Position").toDoubles()) row += " " + std::to_string(p);
    if (t == gfx::Type::UIControl)
      for (double v : gfx::get(h, "Value").toDoubles()) row += " v" + std::to_string(v);
    out.push_back(row);
  }
  return out;
}

TEST_F(PanelSwitching, EnableEditChangesNothingVisibleInEditionThree) {
  start(3);
  EXPECT_FALSE(s().exists("NWEDIT"));
  EXPECT_FALSE(s().exists("enableedit"));
  const auto before = visibleState(hwin);
  // Called directly because this edition has no such control to click. The option is still stored
  // as 1, but with no panel to switch, the window must look the same as before.
  toggleopt(Value(), Value(), "enableedit");
  EXPECT_EQ(gfx::getappdata(hwin, "undodata").field("data").field("enableedit").scalarValue(), 1);
  EXPECT_EQ(visibleState(hwin), before);
}

}  // namespace
