/*
 * Clicks links and nodes in drawn network plots and checks the results in two places: the cells of
 * the information window, and the plot's own record and highlight. A test usually calls draw
 * first, then clicks either with s.pressAt, which finds the object by position, or with
 * clickObject, which is handed the object. Helpers read results back from the live graphics
 * objects by tag and keep no state between calls. Selections and line lookups go by table row
 * while the windows show IDs, and the two can differ.
 */
#include "plotting/linkinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "plotting/redisplay.h"
#include "runtime/console.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/netplot_window.h"

namespace {

using gfx::Handle;
using rt::Value;

std::string prop(Handle h, const char* name) {
  return gfx::get(h, name).toString();
}

// Finds a line by the first number in its UserData, which is the link's table row and not its ID:
// row 2 of a table can hold link 9. Returns 0 when no line matches.
Handle linkLine(Handle fig, double row) {
  for (Handle h : gfx::findByTag("NETWLINK", fig, true))
    if (gfx::get(h, "UserData").numAt0(0) == row) return h;
  return 0;
}

Handle nodeMarkers(Handle fig) {
  const auto hs = gfx::findByTag("NETWNODES", fig, true);
  // Needs the nodes to be drawn already, since back() on an empty list is undefined.
  return hs.back();  // the first drawn: all nodes
}

// The click callback of an object run as a press on it at (x, y) would run it.
void clickObject(Handle h, double x, double y) {
  // CurrentPoint has to be set before the callback runs, because a node click works out its node
  // from this position. The two rows are the ends of the line of sight through (x, y), at z = 1
  // and z = -1. No hit test takes place, so overlapping objects don't matter.
  gfx::set(gfx::axesOf(h), "CurrentPoint", Value::matrix({{x, y, 1}, {x, y, -1}}));
  gfx::runCallbackProperty(h, "ButtonDownFcn");
}

// Returns 0 when no such window is open, which is how the tests check that one was closed or never
// opened.
Handle infoWindow(const char* tag) {
  for (Handle h : gfx::findByTag(tag, 0, true))
    if (gfx::typeOf(h) == gfx::Type::Figure) return h;
  return 0;
}

// The tag must exist in the window, as front() is taken without a check. Expected texts start with
// the two blanks that pad a value.
std::string cell(Handle win, const std::string& tag) {
  return prop(gfx::findByTag(tag, win, true).front(), "String");
}

// Reads the record anew on each call, so a copy of a Window made before a click still shows the
// selection made after it.
std::vector<double> selected(const netplot::Window& w, const char* field) {
  return w.record().field(field).toDoubles();
}

// A highlighted line is 4 wide instead of 2 and lifted to z = 1, which puts it above the lines
// lying at z = 0.
void expectHighlighted(Handle line, bool on) {
  EXPECT_EQ(gfx::get(line, "LineWidth").scalarValue(), on ? 4 : 2);
  EXPECT_EQ(gfx::get(line, "ZData").toDoubles().front(), on ? 1 : 0);
}

// Members are built in the order declared and destroyed in reverse, so the session s exists before
// names and w and outlives both.
class LinkinfoTest : public ::testing::Test {
 protected:
  gfxkit::Session s;
  netplot::Names names;
  netplot::Window w;
  void draw(const netplot::Options& o = {}, bool separation = true) {
    w = netplot::build(o);
    // Has to come before drawAll, which draws from the menu state. Tests that press at a computed
    // point switch separation off so that lines lie on their nodes' coordinates.
    if (!separation) gfx::set(w.item("SEPARATION"), "Checked", Value("off"));
    netplot::drawAll(w);
  }
};

// Seven links: the fixture's five and the two diagonals 7 -> 21 (ID 6) and 20 -> 1234 (ID 7).
netplot::Options sevenLinks() {
  netplot::Options o;
  o.lnks = rt::vertcat(
      {netplot::linkTable(), Value::matrix({{6, 7, 21, 1.4, 0, 1, 0.8, 1000, 1, 1, 2},
                                            {7, 20, 1234, 1.4, 0, 1, 0.8, 1000, 1, 1, 2}})});
  return o;
}

TEST_F(LinkinfoTest, ClickOnALinkOpensLinkInfoAndHighlightsIt) {
  draw(sevenLinks(), false);
  // Link 7 ends at node 1234 at (100, 0) and runs along x + y = 100, so (25, 75) is on it. The
  // diagonals' crossing at (50, 50) would be ambiguous.
  s.pressAt(w.ax, 25, 75);  // on link 7
  const Handle win = infoWindow("PLOTNETLINKINFOWIN");
  ASSERT_NE(win, 0);
  EXPECT_EQ(prop(win, "Name"), "Link Info");
  EXPECT_EQ(prop(win, "Visible"), "on");
  EXPECT_EQ(prop(win, "MenuBar"), "none");
  EXPECT_EQ(prop(win, "NumberTitle"), "off");
  EXPECT_EQ(prop(win, "DeleteFcn"), "linkinfo('UPDATE')");
  // Position is read in the current Units, so the switch must come first for the four numbers to
  // be fractions of the screen.
  gfx::set(win, "Units", Value("normalized"));
  const auto pos = gfx::get(win, "Position").toDoubles();
  const double expected[] = {0.3633, 0.4427, 0.2061, 0.1901};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(pos[i], expected[i], 1e-9);
  ASSERT_EQ(names.popups.size(), 1u);
  EXPECT_TRUE(names.popups[0].empty());

  // Eleven header rows, one value cell each, and the Close button.
  std::vector<std::string> headers;
  for (Handle c : gfx::findall({Value(win), Value("Style"), Value("text")}))
    if (gfx::get(c, "HorizontalAlignment").toString() == "right")
      headers.insert(headers.begin(), prop(c, "String"));
  ASSERT_EQ(headers.size(), 11u);
  EXPECT_EQ(headers[0], "Link ID  ");
  EXPECT_EQ(headers[1], "A Node ID  ");
  EXPECT_EQ(headers[3], "Length  ");
  EXPECT_EQ(headers[4], "Field 1  ");
  EXPECT_EQ(headers[10], "Field 7  ");
  EXPECT_EQ(cell(win, "LINKIDINFO"), "  7");
  EXPECT_EQ(cell(win, "ANODEIDINFO"), "  20");
  EXPECT_EQ(cell(win, "LENGTHINFO"), "  1.4");
  // The first four columns have names of their own, so Field 3 is column 7 of the row, 0.8, and
  // Field 7 is column 11, 2.
  EXPECT_EQ(cell(win, "FIELD3INFO"), "  0.8");
  EXPECT_EQ(cell(win, "FIELD7INFO"), "  2");
  const Handle close = gfx::findall({Value(win), Value("Style"), Value("pushbutton")}).front();
  EXPECT_EQ(prop(close, "String"), "Close");
  EXPECT_EQ(prop(close, "Callback"), "linkinfo('CLOSE')");

  EXPECT_EQ(selected(w, "selectlnks"), std::vector<double>{7});
  expectHighlighted(linkLine(w.fig, 7), true);
  expectHighlighted(linkLine(w.fig, 6), false);
  // The information window stays in front of the plot.
  EXPECT_EQ(gfx::currentFigure(), win);
}

TEST_F(LinkinfoTest, ASecondClickRefillsTheWindowAndMovesTheHighlight) {
  draw(sevenLinks(), false);
  s.pressAt(w.ax, 25, 75);
  const Handle win = infoWindow("PLOTNETLINKINFOWIN");
  s.pressAt(w.ax, 100, 60);  // link 3
  // The same handle shows that the open window was refilled, not closed and opened again.
  EXPECT_EQ(infoWindow("PLOTNETLINKINFOWIN"), win);
  EXPECT_EQ(gfx::findByTag("PLOTNETLINKINFOWIN", 0, true).size(), 1u);
  EXPECT_EQ(cell(win, "LINKIDINFO"), "  3");
  EXPECT_EQ(cell(win, "FIELD1INFO"), "  2");
  EXPECT_EQ(names.popups.size(), 2u);
  EXPECT_EQ(selected(w, "selectlnks"), std::vector<double>{3});
  expectHighlighted(linkLine(w.fig, 3), true);
  expectHighlighted(linkLine(w.fig, 7), false);
}

TEST_F(LinkinfoTest, LinksSharingTheIdAreHighlightedAndShifted) {
  draw();
  clickObject(linkLine(w.fig, 2), 50, 0);
  // Rows 1 and 2 both carry ID 1, so a click on row 2 selects the two of them.
  EXPECT_EQ(selected(w, "selectlnks"), (std::vector<double>{1, 2}));
  const Handle l1 = linkLine(w.fig, 1), l2 = linkLine(w.fig, 2);
  expectHighlighted(l1, true);
  expectHighlighted(l2, true);
  EXPECT_EQ(gfx::get(l1, "Color").toDoubles(), (std::vector<double>{1, 1, 1}));
  // This link runs along y = 0, so opposite signs mean the two lines were moved to either side of
  // it.
  EXPECT_LT(gfx::get(l1, "YData").toDoubles()[0], 0);
  EXPECT_GT(gfx::get(l2, "YData").toDoubles()[0], 0);
}

TEST_F(LinkinfoTest, CloseButtonAndCloseBoxRemoveWindowAndHighlight) {
  // The button runs linkinfo('CLOSE'), while the close box gets to the highlight through the
  // window's DeleteFcn, linkinfo('UPDATE'). Each pass draws a new plot and deletes it at the end,
  // so the second starts without leftovers.
  for (const bool button : {true, false}) {
    SCOPED_TRACE(button ? "Close" : "close box");
    draw();
    clickObject(linkLine(w.fig, 3), 100, 50);
    const Handle win = infoWindow("PLOTNETLINKINFOWIN");
    ASSERT_NE(win, 0);
    if (button)
      gfx::click(gfx::findall({Value(win), Value("Style"), Value("pushbutton")}).front());
    else
      gfx::requestClose(win);
    EXPECT_EQ(infoWindow("PLOTNETLINKINFOWIN"), 0);
    EXPECT_TRUE(selected(w, "selectlnks").empty());
    expectHighlighted(linkLine(w.fig, 3), false);
    gfx::deleteObject(w.fig);
  }
}

TEST_F(LinkinfoTest, UpdateAndCloseWithoutAWindowDoNothing) {
  draw();
  Value rec = w.record();
  // Written by hand to get a selection while no information window is open. A word that cleared
  // selections anyway would empty it.
  rec.setField("selectlnks", Value(3));
  w.setRecord(rec);
  for (const char* word : {"UPDATE", "CLOSE", "update", "other"}) {
    SCOPED_TRACE(word);
    pelmora::linkinfo({Value(word)});
    pelmora::nodeinfo({Value(word)});
    EXPECT_EQ(selected(w, "selectlnks"), std::vector<double>{3});
  }
  clickObject(linkLine(w.fig, 1), 50, 0);
  pelmora::linkinfo({Value("close")});  // words compare exactly
  EXPECT_NE(infoWindow("PLOTNETLINKINFOWIN"), 0);
}

TEST_F(LinkinfoTest, AClickFromAnotherPlotMovesTheWindowAndClearsTheFirstPlot) {
  draw();
  const netplot::Window first = w;
  netplot::Options o;
  o.name = "Second plot";
  const netplot::Window second = netplot::build(o);
  netplot::drawAll(second);
  clickObject(linkLine(first.fig, 4), 0, 50);
  EXPECT_EQ(selected(first, "selectlnks"), std::vector<double>{4});
  clickObject(linkLine(second.fig, 3), 100, 50);
  EXPECT_TRUE(selected(first, "selectlnks").empty());
  expectHighlighted(linkLine(first.fig, 4), false);
  EXPECT_EQ(selected(second, "selectlnks"), std::vector<double>{3});
  // The window's UserData names the plot and the row it shows. That is how the next click or close
  // knows which plot to clear.
  const Value rec = gfx::get(infoWindow("PLOTNETLINKINFOWIN"), "UserData");
  EXPECT_EQ(rec.field("plotwindow").scalarValue(), second.fig);
  EXPECT_EQ(rec.field("linknr").scalarValue(), 3);
  // Closing the window now clears the plot of the latest click.
  pelmora::linkinfo({Value("CLOSE")});
  EXPECT_TRUE(selected(second, "selectlnks").empty());
}

TEST_F(LinkinfoTest, APlotWithANarrowerTableGetsAWindowOfItsOwnWidth) {
  draw();
  const netplot::Window first = w;
  netplot::Options o;
  // Five columns give the four named rows and Field 1 only, so the window built for eleven columns
  // cannot simply be refilled.
  o.lnks = Value::matrix({{8, 7, 1234, 1, 0}, {9, 1234, 21, 2, 0}});
  const netplot::Window narrow = netplot::build(o);
  netplot::drawAll(narrow);
  clickObject(linkLine(first.fig, 4), 0, 50);
  clickObject(linkLine(narrow.fig, 2), 100, 50);
  const Handle win = infoWindow("PLOTNETLINKINFOWIN");
  ASSERT_EQ(gfx::findByTag("PLOTNETLINKINFOWIN", 0, true).size(), 1u);
  EXPECT_EQ(cell(win, "LINKIDINFO"), "  9");
  EXPECT_TRUE(gfx::findByTag("FIELD2INFO", win, true).empty());  // no rows left from 11 columns
  EXPECT_TRUE(selected(first, "selectlnks").empty());
  EXPECT_EQ(selected(narrow, "selectlnks"), std::vector<double>{2});
}

TEST_F(LinkinfoTest, ClosingAfterThePlotWindowIsGoneIsQuiet) {
  draw();
  clickObject(linkLine(w.fig, 1), 50, 0);
  clickObject(nodeMarkers(w.fig), 1, 1);
  // Both information windows now refer to a deleted figure, and closing them must neither fail nor
  // print anything.
  gfx::deleteObject(w.fig);
  s.clearConsole();
  pelmora::linkinfo({Value("CLOSE")});
  pelmora::nodeinfo({Value("CLOSE")});
  EXPECT_EQ(infoWindow("PLOTNETLINKINFOWIN"), 0);
  EXPECT_EQ(infoWindow("PLOTNETNODEINFOWIN"), 0);
  EXPECT_EQ(s.consoleText(), "");
}

TEST_F(LinkinfoTest, NodeClickPicksTheNearestNodeLowerRowOnATie) {
  draw();
  const struct {
    double x, y, row;
  } cases[] = {{40, 0, 1}, {60, 0, 2}, {50, 0, 1}, {90, 95, 4}, {0, 50, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    clickObject(nodeMarkers(w.fig), c.x, c.y);
    EXPECT_EQ(selected(w, "selectnds"), std::vector<double>{c.row});
  }
  const Handle win = infoWindow("PLOTNETNODEINFOWIN");
  ASSERT_NE(win, 0);
  EXPECT_EQ(prop(win, "Name"), "Node Information");
  EXPECT_EQ(prop(win, "DeleteFcn"), "nodeinfo('UPDATE')");
  EXPECT_EQ(cell(win, "NODEIDINFO"), "  7");
  EXPECT_EQ(cell(win, "NODEXINFO"), "  0");
  // One entry per click, including those that reused the window.
  ASSERT_EQ(names.popups.size(), 5u);
  ASSERT_EQ(names.popups[0].size(), 2u);
  EXPECT_EQ(names.popups[0][0].scalarValue(), win);
  EXPECT_EQ(names.popups[0][1].toString(), "rd");
  // The ring over node 7.
  const Handle ring = gfx::findByTag("NETWNODES", w.fig, true).front();
  // The ring shares its tag with the markers and is drawn after them, so it is first in the list
  // while nodeMarkers takes the last.
  EXPECT_EQ(gfx::get(ring, "XData").toDoubles(), std::vector<double>{0});
  pelmora::nodeinfo({Value("CLOSE")});
  EXPECT_TRUE(selected(w, "selectnds").empty());
}

TEST_F(LinkinfoTest, NodeWindowRowsFollowTheNodeTableColumns) {
  netplot::Options o;
  // The added fourth column follows ID, X and Y and so becomes Field 1. Node 1234 is row 2, which
  // gives 6.
  o.nds = rt::horzcat({netplot::nodeTable(), Value::col({5, 6, 7, 8})});
  draw(o);
  s.pressAt(w.ax, 100, 0);  // on node 1234's marker
  const Handle win = infoWindow("PLOTNETNODEINFOWIN");
  ASSERT_NE(win, 0);
  EXPECT_EQ(cell(win, "NODEIDINFO"), "  1234");
  EXPECT_EQ(cell(win, "NODEYINFO"), "  0");
  EXPECT_EQ(cell(win, "FIELD1INFO"), "  6");
}

TEST_F(LinkinfoTest, WindowWithoutPlotRecordRaisesAndOpensNothing) {
  const Handle fig = gfx::figure();
  const Handle ax = gfx::axes({Value("Parent"), Value(fig)});
  const Handle l = gfx::line({Value("Parent"), Value(ax), Value("UserData"), Value(1),
                              Value("ButtonDownFcn"), Value("linkinfo")});
  const Handle n =
      gfx::line({Value("Parent"), Value(ax), Value("ButtonDownFcn"), Value("nodeinfo")});
  clickObject(l, 0.5, 0.5);
  // An error raised inside a callback ends up as a console line, so clickObject returns normally
  // and the message is read here.
  EXPECT_EQ(s.lines(),
            std::vector<std::string>{"Plot_net aplication not found. Cannot display data."});
  s.clearConsole();
  clickObject(n, 0.5, 0.5);
  // The first line comes from getcurnode, which only reports; nodeinfo then goes on and raises its
  // own error.
  EXPECT_EQ(s.lines(), (std::vector<std::string>{
                           "Warnig: illegal use of getcurnode. A plot_net window must be current.",
                           "Plot_net aplication not found. Cannot display data."}));
  EXPECT_EQ(infoWindow("PLOTNETLINKINFOWIN"), 0);
  EXPECT_EQ(infoWindow("PLOTNETNODEINFOWIN"), 0);
  EXPECT_TRUE(names.popups.empty());
}

TEST_F(LinkinfoTest, AClickOnAGroupedLineShowsTheClickedSegmentsLink) {
  netplot::Options o;
  // Plain links now share one line object, so the object alone cannot tell which link was hit and
  // the position of the press decides.
  o.vectorizelink = 1;
  draw(o, false);
  s.pressAt(w.ax, 0, 50);  // link 4, the second segment of the plain links' line
  const Handle win = infoWindow("PLOTNETLINKINFOWIN");
  ASSERT_NE(win, 0);
  EXPECT_EQ(cell(win, "LINKIDINFO"), "  4");
  EXPECT_EQ(selected(w, "selectlnks"), std::vector<double>{4});
}

TEST_F(LinkinfoTest, TheLinkHighlightRedrawsAnUncheckedNodeLayerWithItsDependantsOff) {
  draw();
  pelmora::redisplay("NODELAYER", "off");
  gfx::set(w.item("ORIGINLAYER"), "Checked", Value("on"));  // the user checks it again
  pelmora::redisplay("ORIGINLAYER", "current");
  // Makes sure the origins really are drawn before the click, or their absence afterwards would
  // prove nothing.
  ASSERT_FALSE(gfx::findByTag("NETWORIGS", w.fig, true).empty());
  clickObject(linkLine(w.fig, 1), 50, 0);
  EXPECT_FALSE(w.checked("ORIGINLAYER"));
  EXPECT_TRUE(gfx::findByTag("NETWORIGS", w.fig, true).empty());
}

TEST_F(LinkinfoTest, EveryNameIsCallableByName) {
  for (const char* n : {"redisplay", "linkinfo", "nodeinfo", "rbline", "patchvalue", "pshape",
                        "shownet", "linelabel", "curplotax", "getcurnode"})
    EXPECT_TRUE(rt::Registry::has(n)) << n;
  draw();
  // Callbacks are stored as text such as linkinfo('CLOSE'), so they work only if these names
  // resolve at run time.
  EXPECT_EQ(rt::Registry::feval("curplotax", {}, 1).front().scalarValue(), w.ax);
  rt::evalCommand("redisplay('NODEID','on');");
  EXPECT_EQ(gfx::findByTag("NETWNODEID", w.fig, true).size(), 4u);
}

TEST_F(LinkinfoTest, AnIndexBeyondTheTableRaisesAndChangesNothing) {
  draw();
  clickObject(linkLine(w.fig, 2), 50, 0);
  const Handle win = infoWindow("PLOTNETLINKINFOWIN");
  s.clearConsole();
  // Row 9 is beyond the five links of the table. The check must come before any change, so the
  // window, the selection and the popup count stay as the first click left them.
  const Handle bad = gfx::line({Value("Parent"), Value(w.ax), Value("UserData"), Value(9),
                                Value("ButtonDownFcn"), Value("linkinfo")});
  clickObject(bad, 50, 50);
  EXPECT_EQ(s.lines(), std::vector<std::string>{
                           "Application data are incorrect: Link index exceeds number of links."});
  EXPECT_EQ(cell(win, "LINKIDINFO"), "  1");
  EXPECT_EQ(selected(w, "selectlnks"), (std::vector<double>{1, 2}));
  EXPECT_EQ(names.popups.size(), 1u);
}

}  // namespace
