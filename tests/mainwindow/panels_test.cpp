// The panels of the control column and the link properties panel, and the layout of the main
// window's frames.
#include <gtest/gtest.h>

#include "graphics/events.h"
#include "mainwindow/viewer_fixture.h"
#include "plotting/register.h"
#include "probesim/records.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/vokparse.h"

namespace {

using namespace pelmora;
using rt::Value;

// Starts the main window in a chosen edition and inspects the controls it built: which tags exist,
// what their callbacks are bound to, how typed entries are parsed and where the frames lie in
// pixels. Controls are found by tag, so a test must not leave an earlier window open while it
// checks the next one. State set on a frame reaches its controls when the layout runs. The zoom
// tests read the fixture's record of calls, first with the zoom tool itself recorded and then with
// the real one running.
class PanelsTest : public mwtest::ViewerTest {};

// Reads a position in pixels by switching the object's units for the one query and then restoring
// them, so measuring leaves the units the layout works with unchanged.
Value pixels(gfx::Handle h) {
  const Value units = gfx::get(h, "Units");
  gfx::set(h, "Units", Value("pixels"));
  const Value p = gfx::get(h, "Position");
  gfx::set(h, "Units", units);
  return p;
}

TEST_F(PanelsTest, TagsOfEveryEdition) {
  const std::vector<std::string> always = {"displaymode", "origlist",  "destislist", "nodeslist",
                                           "linkslist",   "toppars",   "dxf_show",   "dxf_file",
                                           "linkprops",   "speedflow", "GEOLAYERS"};
  // The optional panels differ by edition: the trip and parameter panels belong to editions 1 and
  // 3, the assignment fields to 1 and 2. Edition 1 has both groups, so its list of absent tags is
  // empty.
  const struct {
    double edition;
    std::vector<std::string> present, absent;
  } cases[] = {
      {3,
       {"triplist", "tripdetails", "simpars", "estpars", "stdlocerr"},
       {"NWEDIT", "uepars", "maxiter"}},
      {2,
       {"NWEDIT", "uepars", "maxiter", "mindg"},
       {"triplist", "tripdetails", "simpars", "estpars", "ODlambda"}},
      {1, {"NWEDIT", "uepars", "triplist", "simpars", "estpars"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edition);
    // The previous edition's window has to go first. Its controls would still be found by tag:
    // "triplist" left from edition 3 would fail the absence check for edition 2.
    for (gfx::Handle h : s().allByTag("PROBEWINTAG")) gfx::deleteObject(h);
    startViewer(c.edition);
    for (const auto& t : always) EXPECT_TRUE(s().exists(t)) << t;
    for (const auto& t : c.present) EXPECT_TRUE(s().exists(t)) << t;
    for (const auto& t : c.absent) EXPECT_FALSE(s().exists(t)) << t;
  }
}

TEST_F(PanelsTest, TaggedFramesReachTheirControls) {
  const gfx::Handle hwin = startViewer(3);
  EXPECT_TRUE(isLayoutFrame(s().byTag("estpars")));
  for (const auto& [frame, control] :
       {std::pair{"simpars", "ODlambda"}, std::pair{"estpars", "stdlocerr"},
        std::pair{"toppars", "dxf_file"}}) {
    SCOPED_TRACE(frame);
    // The flag is stored on the frame, not on the control. The control's Enable property is read
    // only after vokresize has carried the flag down, once for 0 and once for 1.
    gfx::setappdata(s().byTag(frame), "enable", Value(0));
    vokresize(hwin);
    EXPECT_EQ(gfx::get(s().byTag(control), "Enable").toString(), "off");
    gfx::setappdata(s().byTag(frame), "enable", Value(1));
    vokresize(hwin);
    EXPECT_EQ(gfx::get(s().byTag(control), "Enable").toString(), "on");
  }
}

TEST_F(PanelsTest, SimulationInputFieldsListsAndLinkProperties) {
  const gfx::Handle hwin = startViewer(3);
  const Value si = emptysiminput();
  EXPECT_EQ(si.fieldNames().size(), 17u);
  // Each field name of the record doubles as the tag of its control and as the first argument
  // bound to parsesimopt, so renaming a field means renaming the tag and the binding with it.
  for (const std::string& n : si.fieldNames()) {
    SCOPED_TRACE(n);
    const gfx::Handle h = s().byTag(n);
    EXPECT_EQ(mwtest::boundTo(gfx::get(h, "Callback")).first, "parsesimopt");
    EXPECT_EQ(mwtest::boundTo(gfx::get(h, "Callback")).second.at(0).toString(), n);
  }
  // Each row gives the list's tag, its Max and the first argument its callback passes to
  // updateview. That argument is not always the list's own tag: "triplist" passes "tripdetails",
  // and "origlist" passes "destislist".
  for (const auto& [tag, max, flag] :
       {std::tuple{"triplist", 2, "tripdetails"}, std::tuple{"tripdetails", 2, "tripsegment"},
        std::tuple{"nodeslist", 2, "nodeslist"}, std::tuple{"linkslist", 2, "linkslist"},
        std::tuple{"origlist", 1, "destislist"}, std::tuple{"destislist", 1, "click_destis"}}) {
    SCOPED_TRACE(tag);
    const gfx::Handle h = s().byTag(tag);
    EXPECT_EQ(gfx::get(h, "Max").scalarValue(), max);
    const auto b = mwtest::boundTo(gfx::get(h, "Callback"));
    EXPECT_EQ(b.first, "updateview");
    EXPECT_EQ(b.second.at(0).toString(), flag);
  }
  // These seventeen handles are the link properties fields, not the seventeen simulation inputs
  // above. Indices count from zero, so 16 is the last one.
  const Value ui = gfx::getappdata(hwin, "uihandles");
  ASSERT_EQ(ui.numel(), 17u);
  // The start-up refresh shows an empty selection: "-" in every field.
  EXPECT_EQ(gfx::get(ui.numAt0(16), "String").toString(), "-");
  EXPECT_EQ(gfx::get(ui.numAt0(0), "FontWeight").toString(), "bold");
}

TEST_F(PanelsTest, TypedFieldsRefuseWhatTheirRecordsForbid) {
  startViewer(3);
  // The column "shown" is compared only for accepted entries; a refused one is compared with the
  // value set beforehand. "12.345" is accepted and displayed with two decimals as "12.35".
  const struct {
    const char* tag;
    const char* text;
    bool ok;
    const char* shown;
    const char* message;
  } cases[] = {
      {"simduration", "0", false, "", "duration of simulation must exceed 1 minute"},
      {"simduration", "61", false, "", "duration of simulation cannot exceed 60 minutes"},
      {"simduration", "45", true, "45", ""},
      {"minsectors", "0", false, "", "value to low"},
      {"minsectors", "2", true, "2", ""},
      {"stdlocerr", "12.345", true, "12.35", ""},
      {"stdlocerr", "-1", false, "", "value to low"},
      {"probGSM", "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " '" + c.text + "'");
    const gfx::Handle h = s().byTag(c.tag);
    // Gives the field a known accepted value of 30, so that a refusal has something definite to
    // fall back to.
    vokparse(h, Value(30));
    gfx::set(h, "String", Value(c.text));
    // Two rows expect the same message, so text left from an earlier row could satisfy a later
    // one.
    s().clearConsole();
    const FieldValue v = vokparse(h);
    EXPECT_EQ(v.ok, c.ok);
    // A refused entry shows the last accepted value again.
    const std::string previous =
        std::string(c.tag) == "stdlocerr" || std::string(c.tag) == "probGSM" ? "30.00" : "30";
    EXPECT_EQ(gfx::get(h, "String").toString(), c.ok ? std::string(c.shown) : previous);
    if (c.message[0]) {
      EXPECT_NE(s().consoleText().find(c.message), std::string::npos);
    }
  }
}

TEST_F(PanelsTest, LayoutOfColumnMapLegendAndLinkProperties) {
  const gfx::Handle hwin = startViewer(3);
  gfx::set(hwin, "Units", Value("pixels"));
  gfx::resizeFigure(hwin, 1200, 900);
  // Positions are left, bottom, width and height, at indices 0 to 3; a right edge is therefore
  // element 0 plus element 2, and a top edge element 1 plus element 3.
  const Value col = pixels(s().byTag("GEOLAYERS"));
  EXPECT_NEAR(col.numAt0(2), 265, 1);
  gfx::Handle slider = 0;
  // The search covers the sliders of every figure, so the owner is compared to pick the one in
  // this window.
  for (gfx::Handle h :
       gfx::findall({Value("Type"), Value("uicontrol"), Value("Style"), Value("slider")}))
    if (gfx::figureOf(h) == hwin) slider = h;
  ASSERT_NE(slider, 0);
  const Value sp = pixels(slider);
  EXPECT_NEAR(sp.numAt0(2), 15, 1);
  // Equal right edges put the 15 pixel slider inside the 265 pixel column, not beside it.
  EXPECT_NEAR(sp.numAt0(0) + sp.numAt0(2), col.numAt0(0) + col.numAt0(2), 1);
  const Value map = pixels(s().byTag("KAART"));
  EXPECT_GE(map.numAt0(0), col.numAt0(0) + col.numAt0(2));
  EXPECT_NEAR(map.numAt0(0) + map.numAt0(2), 1200, 6);
  const Value lp = pixels(s().byTag("linkprops"));
  EXPECT_LE(lp.numAt0(1) + lp.numAt0(3), map.numAt0(1) + 3);
  // The legend stands over the lower right corner of the map.
  for (gfx::Handle h :
       gfx::findall({Value("Type"), Value("uicontrol"), Value("String"), Value("IC < 0.6")})) {
    const Value p = pixels(h);
    EXPECT_GT(p.numAt0(1), map.numAt0(1));
    EXPECT_LT(p.numAt0(1), map.numAt0(1) + map.numAt0(3) / 2);
    // The right edge of the legend is expected 5 pixels inside that of the map, give or take 6.
    EXPECT_NEAR(p.numAt0(0) + p.numAt0(2), map.numAt0(0) + map.numAt0(2) - 5, 6);
  }
  // The slider scrolls a panel stack taller than the column.
  gfx::resizeFigure(hwin, 1200, 300);
  EXPECT_EQ(gfx::get(slider, "Visible").toString(), "on");
}

TEST_F(PanelsTest, TheMapAxesCarriesItsZoomTool) {
  startViewer(3);
  ASSERT_EQ(calls["zoomtool"].size(), 1u);
  const auto& a = calls["zoomtool"][0];
  EXPECT_EQ(a[0].scalarValue(), 1);
  const Value& opt = a[1];
  const gfx::Handle hax = s().byTag("KAART");
  EXPECT_EQ(opt.field("axes").scalarValue(), hax);
  EXPECT_EQ(opt.field("parent").toString(), "window");
  EXPECT_EQ(opt.field("scale").toString(), "func_shiftlnk");
  EXPECT_EQ(opt.field("leftclick").toString(), " ");
  EXPECT_EQ(opt.field("fa_zoom").scalarValue(), 1);
  const Value move = opt.field("move");
  EXPECT_EQ(rt::func2str(move.cell(1)), "showgeotop");
  EXPECT_EQ(move.cell(2).scalarValue(), hax);
  // The move command redraws the background map of the axes.
  rt::callFunction(move.cell(1), {Value(), Value(), move.cell(2)});
  // The record is not cleared after the start, so this total includes the drawing done at start-up
  // as well as the redraw just made.
  EXPECT_EQ(calls["dxfplot"].size(), 2u);
}

}  // namespace

namespace {

class MainWindowZoom : public mwtest::ViewerTest {};

// With the real zoom tool, a zoom-out of the map runs the scale command and the background map.
TEST_F(MainWindowZoom, AZoomOutRedrawsTheBackgroundMapAndRescales) {
  // The choice of real and recorded functions has to come before startViewer, because starting the
  // window already calls the zoom tool.
  useReal("zoomtool");
  record("func_shiftlnk");
  record("dxfplot");
  startViewer(3);
  const gfx::Handle hax = s().byTag("KAART");
  gfx::set(hax, {Value("XLim"), Value::row({0, 10}), Value("YLim"), Value::row({0, 10})});
  rt::Registry::feval("zoomtool", {Value(4), Value("axes"), Value(hax)}, 1);
  // Drops the calls made by the start and the set-up, so the counts below belong to the zoom-out
  // alone.
  calls.clear();
  // Data out to 100 against limits of 0 to 10 leaves the axes something to zoom out to.
  gfx::line({Value("Parent"), Value(hax), Value("XData"), Value::row({0, 100}), Value("YData"),
             Value::row({0, 100})});
  rt::Registry::feval("zoomtool", {Value(3.1), Value("axes"), Value(hax)}, 1);
  EXPECT_EQ(calls["dxfplot"].size(), 1u);
  EXPECT_EQ(calls["func_shiftlnk"].size(), 1u);
}

}  // namespace
