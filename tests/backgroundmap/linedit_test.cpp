/*
 * Drives the contour editor through a simulated graphics host and checks what the user sees, what
 * the undo history holds and what the caller gets back. A call to linedit returns its record, or
 * an empty value, only after the editor window has ended, so checks on the open editor sit in
 * callbacks that run during the call. The tests first cover the plain records the editor is built
 * from, then opening, display, typed points, mouse, editing, zoom mode and ending. Several tests
 * change the host window or axes first, because the editor borrows both and must hand them back as
 * it found them.
 */
#include "backgroundmap/contours/linedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "backgroundmap/contours/linedit_edit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "backgroundmap/linedit_fixture.h"
#include "kit/error_text.h"
#include "runtime/format.h"
#include "vokutils/windows.h"

namespace {

using namespace linedit_test;
using gfx::DialogKind;
using pelmora::linedit;
namespace ce = pelmora::contour_editor;

std::string text(Handle h, const char* prop) {
  return gfx::get(h, prop).toString();
}

// The names come back in field order, so comparing two of these vectors checks the order of the
// fields as well as their presence.
std::vector<std::string> fieldsOf(const Value& r) {
  return r.fieldNames();
}

// ---- records ---------------------------------------------------------------------------------

TEST(LineditRecordsTest, NewContourHasTheSevenDefaultsInTableOrder) {
  const Value c = ce::emptycntr();
  EXPECT_EQ(fieldsOf(c), (std::vector<std::string>{"name", "xy", "lineopt"}));
  EXPECT_EQ(c.field("name").toString(), "contour");
  // An empty contour has zero rows but still two columns, so code that reads an x and a y column
  // works without a special case.
  EXPECT_EQ(c.field("xy").dims(), rt::Dims(0, 2));
  const Value& o = c.field("lineopt");
  EXPECT_EQ(fieldsOf(o), (std::vector<std::string>{"Color", "LineStyle", "LineWidth", "Marker",
                                                   "Markers", "Markeredge", "Markerface"}));
  EXPECT_EQ(o.field("Color").toString(), "black");
  EXPECT_EQ(o.field("LineStyle").toString(), "-");
  EXPECT_EQ(o.field("LineWidth").scalarValue(), 1);
  EXPECT_EQ(o.field("Marker").toString(), "none");
  EXPECT_EQ(o.field("Markers").scalarValue(), 1);
  EXPECT_EQ(o.field("Markeredge").toString(), "auto");
  EXPECT_EQ(o.field("Markerface").toString(), "none");

  const Value t = ce::linpropoptions();
  // The table has one entry for each line option, in the same order as the fields of lineopt, and
  // is indexed from one. Entry 3 therefore belongs to LineWidth, 4 to Marker, 5 to Markers and 6
  // to Markeredge.
  ASSERT_EQ(t.numel(), 7u);
  EXPECT_EQ(t.field("label", 3).toString(), "Dikte");
  EXPECT_EQ(t.field("opt", 3).field("minstr").toString(), "Ongeldige Lijndikte");
  EXPECT_EQ(t.field("opt", 5).field("maxstr").toString(), "Ongeldige Markergrootte");
  EXPECT_EQ(t.field("opt", 4).numel(), 14u);
  EXPECT_EQ(t.field("opt", 6).cellTexts().front(), "none");
}

TEST(LineditRecordsTest, WindowColourIsHalfwayBetweenButtonsAndWhite) {
  const Value C = ce::legendaconstantes();
  // The rule is applied to each colour channel on its own: a button channel of 0.8 would give a
  // window channel of (1 + 0.8) / 2 = 0.9.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(C.field("FRAMECOLOR").numAt0(i), (1 + C.field("BUTTONCOLOR").numAt0(i)) / 2);
  EXPECT_EQ(C.field("TOOLBHEIGHT").scalarValue(), 26);
  EXPECT_EQ(C.field("TOOLBFRAMEHEIGHT").scalarValue(), 27);
  EXPECT_EQ(C.field("DEFAULTDIR").field("STUURFILES").scalarValue(), 2);
  EXPECT_EQ(ce::dutch().field("askapply").toString(), "Contourpunten toepassen?");
}

TEST(LineditRecordsTest, DrawPointerIsTheSixteenBySixteenPen) {
  const Value p = ce::drawpointer();
  EXPECT_EQ(p.field("Pointer").toString(), "custom");
  const Value& shape = p.field("PointerShapeCData");
  ASSERT_EQ(shape.dims(), rt::Dims(16, 16));
  // In a custom pointer shape NaN is transparent, 1 is black and 2 is white. The three expected
  // counts add up to 124 + 71 + 61 = 256, which is 16 times 16, so no cell can hold another value.
  int nan = 0, black = 0, white = 0;
  for (double v : shape.toDoubles()) {
    if (std::isnan(v))
      ++nan;
    else if (v == 1)
      ++black;
    else if (v == 2)
      ++white;
  }
  EXPECT_EQ(nan, 124);
  EXPECT_EQ(black, 71);
  EXPECT_EQ(white, 61);
  // The hot spot is counted from one as row and column, so clicks register near the lower right
  // corner of the shape, not at its centre.
  EXPECT_EQ(p.field("PointerShapeHotSpot").toDoubles(), (std::vector<double>{15, 15}));
}

// ---- opening and giving back -----------------------------------------------------------------

using LineditOpeningTest = LineditHost;

TEST_F(LineditOpeningTest, WithoutInputsEditsANewContourOnTheCurrentAxes) {
  // The checks below sit in a callback and would be skipped without a failure if the window never
  // opened. The flag, tested after the call, rules that out.
  bool inside = false;
  s.onWindow(kWinTag, [&] {
    inside = true;
    const Handle e = editor();
    EXPECT_EQ(text(e, "Name"), "Contour editor");
    EXPECT_EQ(text(e, "MenuBar"), "none");
    EXPECT_EQ(text(e, "NumberTitle"), "off");
    EXPECT_EQ(text(e, "Resize"), "off");
    EXPECT_TRUE(rt::isequal(gfx::get(e, "Color"), ce::legendaconstantes().field("FRAMECOLOR")));
    EXPECT_EQ(part("editaxes"), ax);
    EXPECT_EQ(part("editwin"), win);
    EXPECT_EQ(cntr().field("name").toString(), "contour");
    EXPECT_EQ(cntr().field("xy").dims(), rt::Dims(0, 2));
    EXPECT_EQ(ud().field("modified").scalarValue(), 0);
    // This compares the complete list in order, so adding, dropping or moving a field of the
    // editor's stored state makes the test fail.
    EXPECT_EQ(fieldsOf(ud()), (std::vector<std::string>{
                                  "cntr", "modified", "editaxes", "editwin", "zoomfunwin",
                                  "zoomfunax", "xytitle", "xylist", "xyedit", "line", "markers",
                                  "pointer", "selectpnt", "drawfun", "initmove", "drawcontext"}));
    EXPECT_TRUE(ud().field("zoomfunwin").isFunction());
    // Draw mode on the taken-over map.
    EXPECT_EQ(gfx::get(s.byTag("bdraw"), "Value").scalarValue(), 1);
    EXPECT_EQ(gfx::get(s.byTag("bzoom"), "Value").scalarValue(), 0);
    EXPECT_EQ(text(win, "Pointer"), "custom");
    // The word custom alone does not tell which shape is installed; the hot spot ties it to the
    // pen of drawpointer.
    EXPECT_TRUE(rt::isequal(gfx::get(win, "PointerShapeHotSpot"), Value::row({15, 15})));
    // The host axes start out hidden and without hit testing, as the next test shows when they are
    // restored. The editor has to switch both on for the map to show and to receive presses.
    EXPECT_EQ(text(ax, "Visible"), "on");
    EXPECT_EQ(text(ax, "HitTest"), "on");
    EXPECT_EQ(gfx::get(ax, "UIContextMenu").scalarValue(), part("drawcontext"));
    // Every other window is suspended.
    EXPECT_EQ(text(otherButton, "Enable"), "off");
    EXPECT_EQ(text(otherButton, "Callback"), "");
    EXPECT_EQ(text(other, "Pointer"), "watch");
    // Nothing has been changed at this point, so closing asks no question and still returns the
    // contour, here the untouched default with zero points.
    s.close(kWinTag);
  });
  const Value r = linedit();
  EXPECT_TRUE(inside);
  EXPECT_EQ(r.field("name").toString(), "contour");
  EXPECT_EQ(r.field("xy").dims(), rt::Dims(0, 2));
  EXPECT_TRUE(s.dialogsAsked().empty());
}

TEST_F(LineditOpeningTest, EverythingIsGivenBackAndTheLinesAreGone) {
  // The handler is read before the run because the editor installs its own in the same property
  // while it is open.
  const Value hostDown = gfx::get(win, "WindowButtonDownFcn");
  const Value r = run(Value(), {[&] {
                        mapClick(200, 200);
                        press("toepassen");
                      }});
  // The result must hold just the clicked point; the checks after it go through each property the
  // editor changed on the host and on the other window.
  EXPECT_EQ(pointsOf(r.field("xy")), (Points{{200, 200}}));
  EXPECT_EQ(ce::editorWindow(), 0);
  EXPECT_EQ(text(win, "Pointer"), "crosshair");
  EXPECT_TRUE(rt::isequal(gfx::get(win, "WindowButtonDownFcn"), hostDown));
  EXPECT_TRUE(gfx::get(win, "WindowButtonMotionFcn").isEmpty());
  EXPECT_TRUE(gfx::get(win, "WindowButtonUpFcn").isEmpty());
  EXPECT_EQ(text(ax, "Visible"), "off");
  EXPECT_EQ(text(ax, "HitTest"), "off");
  EXPECT_EQ(gfx::get(ax, "UIContextMenu").scalarValue(), hostMenu);
  EXPECT_TRUE(gfx::get(ax, "ButtonDownFcn").isFunction());
  EXPECT_EQ(text(otherButton, "Enable"), "on");
  EXPECT_EQ(text(otherButton, "Callback"), "beep;");
  EXPECT_EQ(text(other, "Pointer"), "arrow");
  EXPECT_TRUE(gfx::findall({Value(ax), "Type", "line"}).empty());
  // Only the host's own context menu may remain in the window; the menu made for draw mode has to
  // be deleted along with the editor.
  EXPECT_EQ(gfx::findall({Value(win), "Type", "uicontextmenu"}), std::vector<Handle>{hostMenu});
  // The line's delete callback, had it run now, would find no editor.
  s.clearConsole();
  linedit({Value("deleteline")});
  // The mode word must be ignored when no editor is open. It may not open a new window and may not
  // write to the console.
  EXPECT_EQ(ce::editorWindow(), 0);
  EXPECT_TRUE(s.lines().empty());
}

TEST_F(LineditOpeningTest, GivenRecordKeepsItsPointsAndOnlyTheOptionsTheEditorUses) {
  // The record mixes two options the editor knows with two it does not. The unknown xdata and
  // ydata must be dropped, and the five options that are not given must come from the defaults.
  const Value given = Value::record({{"Color", Value("red")},
                                     {"LineWidth", Value(3)},
                                     {"xdata", Value::row({1, 2})},
                                     {"ydata", Value::row({3, 4})}});
  const Value r =
      run(contourRecord("kust", fivePoints(), given), {[&] {
            // On opening, the last point is selected, so the next click continues the contour from
            // its end.
            EXPECT_EQ(selected(), (std::vector<double>{5}));
            EXPECT_EQ(text(part("xytitle"), "String"), "kust");
            EXPECT_EQ(text(part("line"), "LineStyle"), "-");
            EXPECT_TRUE(rt::isequal(gfx::get(part("line"), "Color"), Value::row({1, 0, 0})));
            // The colour list is set by position: red is its fourth row. The record keeps the
            // name, while the drawn line reports the same colour as the triple 1, 0, 0.
            EXPECT_EQ(gfx::get(s.byTag("LINEColor"), "Value").scalarValue(), 4);
            press("toepassen");
          }});
  EXPECT_EQ(r.field("name").toString(), "kust");
  EXPECT_TRUE(rt::isequal(r.field("xy"), fivePoints()));
  const Value& o = r.field("lineopt");
  // The result has the same fields in the same order as a new contour, whatever the given record
  // contained.
  EXPECT_EQ(fieldsOf(o), fieldsOf(ce::emptycntr().field("lineopt")));
  EXPECT_EQ(o.field("Color").toString(), "red");
  EXPECT_EQ(o.field("LineWidth").scalarValue(), 3);
  EXPECT_EQ(o.field("Markeredge").toString(), "auto");
}

// A new contour is drawn in a colour that shows on the map it is drawn on (the map as it was
// before the editor took it over); a contour that brings its own colour keeps it.
TEST_F(LineditOpeningTest, ANewContourShowsOnTheMapAndAGivenColourStays) {
  struct Case {
    const char* label;
    std::vector<double> figure;  // the host window's colour
    // The axes' colour counts only when the axes are drawn. White axes that are hidden on a black
    // window therefore lead to yellow, while the same white axes drawn on that window lead to
    // black.
    const char* axesVisible;     // the map axes drawn or hidden
    std::vector<double> axes;    // the map axes' colour
    Value given;                 // the contour handed to the editor
    std::string colour;          // its colour in the editor and in the result
  };
  // Black on black would be invisible, but the colour came with the contour, so it must survive.
  // The choice of a visible colour is made for new contours alone.
  const Value black = contourRecord(
      "kust", fivePoints(), Value::record({{"Color", Value("black")}, {"LineWidth", Value(2)}}));
  const std::vector<Case> cases = {
      {"new on a black window", {0, 0, 0}, "off", {1, 1, 1}, Value(), "yellow"},
      {"new on a light window", {0.9, 0.9, 0.9}, "off", {1, 1, 1}, Value(), "black"},
      {"new on a drawn dark axes", {1, 1, 1}, "on", {0, 0, 0.2}, Value(), "yellow"},
      {"new on a drawn white axes", {0, 0, 0}, "on", {1, 1, 1}, Value(), "black"},
      {"given black on a black window", {0, 0, 0}, "off", {1, 1, 1}, black, "black"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // Colours and visibility are set before the run because the editor makes the axes visible
    // itself. A choice made after that would see the white axes in the first case and give black
    // instead of yellow.
    gfx::set(win, "Color", Value::row(k.figure));
    gfx::set(ax, {Value("Visible"), Value(k.axesVisible), Value("Color"), Value::row(k.axes)});
    const Value r = run(k.given, {[&] {
                          EXPECT_EQ(cntr().field("lineopt").field("Color").toString(), k.colour);
                          s.close(kWinTag);
                        }});
    ASSERT_TRUE(r.isStruct());
    EXPECT_EQ(r.field("lineopt").field("Color").toString(), k.colour);
  }
}

TEST_F(LineditOpeningTest, AnEditorWindowLeftOpenIsClosedFirst) {
  gfx::figure({"Tag", kWinTag, "Name", "stale"});
  // Creating the stale window made it the current figure, so the host window is made current again
  // before the editor is opened.
  gfx::figure(win);
  run(Value(), {[&] {
        const auto wins = s.allByTag(kWinTag);
        // Exactly one window may carry the tag. With two, a lookup by tag could find the stale
        // window instead of the running editor.
        ASSERT_EQ(wins.size(), 1u);
        EXPECT_EQ(text(wins.front(), "Name"), "Contour editor");
        press("cancel");
      }});
  EXPECT_FALSE(s.exists(kWinTag));
}

TEST_F(LineditOpeningTest, WindowSitsInTheUpperRightWithTheToolbarInItsGroups) {
  run(Value(), {[&] {
        const Handle e = editor();
        const Value pos = gfx::get(e, "Position");
        // A position is left, bottom, width and height, so the right edge is left plus width. The
        // window is expected against the right and top edges of a 1280 by 1024 screen whose first
        // pixel is 1.
        const double right = pos.numAt0(0) + pos.numAt0(2);
        // The last button starts at 216 and is 23 wide, so a window narrower than 239 would cut it
        // off.
        EXPECT_GE(pos.numAt0(2), 239);
        EXPECT_NEAR(right, 1 + 1280, 1);
        EXPECT_NEAR(pos.numAt0(1) + pos.numAt0(3), 1 + 1024, 1);
        const char* tips[] = {"Importeer xy data uit een file",
                              "Exporteer xy data naar een file",
                              "Undo  laatste teken actie",
                              "Undo of redo meerdere teken acties",
                              "Redo  laatste teken actie",
                              "Verwijder gemarkeerde punten",
                              "Sluit contour",
                              "Activeer zoom functies",
                              "Activeer teken functies"};
        // Within a group the buttons touch, one every 23 pixels. A step of 33, as from 25 to 58,
        // leaves a gap of 10 and starts a new group, which gives groups of two, three, two and
        // two.
        const double xs[] = {2, 25, 58, 81, 104, 137, 160, 193, 216};
        for (int k = 0; k < 9; ++k) {
          SCOPED_TRACE(tips[k]);
          const Value p = gfx::get(control(tips[k]), "Position");
          EXPECT_EQ(p.numAt0(0), xs[k]);
          EXPECT_EQ(p.numAt0(2), 23);
          // Vertical positions count from the bottom of the window, so the toolbar is placed from
          // the height: 26 for the bar and 2 up from its lower edge.
          EXPECT_EQ(p.numAt0(1), pos.numAt0(3) - 26 + 2);
          EXPECT_FALSE(gfx::get(control(tips[k]), "CData").isEmpty());
        }
        // The list lies between its two texts and the line options start hidden.
        const Value list = gfx::get(part("xylist"), "Position");
        EXPECT_GT(list.numAt0(3), 100);
        EXPECT_EQ(text(s.byTag("LINEColor"), "Visible"), "off");
        press("cancel");
      }});
}

TEST_F(LineditOpeningTest, WindowWidensForWidePointsAndNeverNarrows) {
  // The twenty-digit x makes a list row much wider than the normal window, which forces the
  // widening.
  const Value wide = Value::matrix({{12345678901234567890.0, 1}, {1, 2}});
  run(contourRecord("wide", wide), {[&] {
        const Value pos = gfx::get(editor(), "Position");
        // The needed width is what the list takes up plus margins of 10, 10 and 4. It is measured
        // from the live control, so the test does not depend on the font.
        const double need = pelmora::getuicpos(part("xylist")).numAt0(2) + 10 + 10 + 4;
        EXPECT_GT(need, 290);
        EXPECT_NEAR(pos.numAt0(2), need, 1e-9);
        // The right edge stays where it was, so the extra width is taken from the left.
        EXPECT_NEAR(pos.numAt0(0) + pos.numAt0(2), 1 + 1280, 1);
        // Two presses empty the two-point contour: the last point is selected at the start, and
        // after a deletion the selection moves to the new last point.
        press("Verwijder gemarkeerde punten");
        press("Verwijder gemarkeerde punten");
        EXPECT_TRUE(points().empty());
        // The wide row is gone by now, yet the width must be kept, so the window does not jump
        // while points are edited.
        EXPECT_NEAR(gfx::get(editor(), "Position").numAt0(2), need, 1e-9);
        press("cancel");
      }});
}

// ---- display -------------------------------------------------------------------------------

using LineditDisplayTest = LineditHost;

TEST_F(LineditDisplayTest, NumberFormatFollowsTheLargestCoordinate) {
  // The number of decimals falls as the largest coordinate grows. A value of exactly 10 still gets
  // four decimals, 50 gets three, 5000 two and 123456 none; a largest value below zero gets four.
  const struct {
    double mx;
    const char* frm;
  } cases[] = {{10, "%.4f "}, {50, "%.3f "}, {5000, "%.2f "}, {123456, "%6.0f "}, {-0.5, "%.4f "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mx);
    edit(contourRecord("c", Value::matrix({{c.mx, -1.25}})), [&] {
      const std::string frm = c.frm;
      ASSERT_EQ(listRows().size(), 1u);
      // One format serves both columns of a row. With 50 and -1.25 the list shows "50.000 -1.250 "
      // and the edit field "50.000 ,-1.250 ", where the trailing blank of the format stays in
      // front of the comma.
      EXPECT_EQ(listRows()[0], rt::sprintf(frm + frm, {Value(c.mx), Value(-1.25)}));
      EXPECT_EQ(text(part("xyedit"), "String"),
                rt::sprintf(frm + "," + frm, {Value(c.mx), Value(-1.25)}));
    });
  }
}

TEST_F(LineditDisplayTest, SelectionStaysWithinThePointsAndLeadsTheRubberBand) {
  edit(contourRecord("c", fivePoints()), [&] {
    // The depths stack the drawing: the line lies at 999, the markers at 1000 and the rubber band
    // at 1001, so markers cover the line and the band covers both.
    EXPECT_TRUE(
        rt::isequal(gfx::get(part("line"), "ZData"), Value::row({999, 999, 999, 999, 999})));
    // Row 7 does not exist in a contour of five points and is dropped, which leaves row 2.
    gfx::selectRows(part("xylist"), {2, 7});
    EXPECT_EQ(selected(), (std::vector<double>{2}));
    EXPECT_TRUE(rt::isequal(gfx::get(part("markers"), "XData"), Value(300)));
    EXPECT_TRUE(rt::isequal(gfx::get(part("markers"), "ZData"), Value(1000)));
    EXPECT_EQ(text(part("xyedit"), "String"), "300.00 ,100.00 ");
    mapMove(600, 700);
    const Handle band = part("pointer");
    EXPECT_EQ(text(band, "Visible"), "on");
    EXPECT_EQ(text(band, "EraseMode"), "xor");
    // The band runs from the selected point through the pointer to the next point, here from (300,
    // 100) over (600, 700) to (500, 300). It previews the two segments a click would create.
    EXPECT_TRUE(rt::isequal(gfx::get(band, "XData"), Value::row({300, 600, 500})));
    EXPECT_TRUE(rt::isequal(gfx::get(band, "YData"), Value::row({100, 700, 300})));
    EXPECT_TRUE(rt::isequal(gfx::get(band, "ZData"), Value::row({1001, 1001, 1001})));
    mapMove(1100, 700);
    EXPECT_EQ(text(band, "Visible"), "off");

    // With several points selected the last one leads. Point 5 has no successor, so the band has
    // only two vertices, from (100, 400) to the pointer.
    gfx::selectRows(part("xylist"), {1, 5});
    EXPECT_EQ(text(part("xyedit"), "String"), "100.00 ,100.00 ;100.00 ,400.00 ");
    mapMove(600, 700);
    EXPECT_TRUE(rt::isequal(gfx::get(band, "XData"), Value::row({100, 600})));
    // When no chosen row exists, the selection falls back to the last point instead of becoming
    // empty.
    gfx::selectRows(part("xylist"), {9});
    EXPECT_EQ(selected(), (std::vector<double>{5}));
  });
}

TEST_F(LineditDisplayTest, AnOptionItsControlCannotShowIsReportedAndTheRedrawGoesOn) {
  edit(contourRecord("c", fivePoints()), [&] {
    const Handle size = s.byTag("LINEMarkers");
    // The control reads its type from this stored record, so an unknown type makes the display of
    // this one option fail while the others stay intact.
    gfx::setappdata(size, "opt", Value::record({{"type", Value("weird")}}));
    s.clearConsole();
    linedit({Value("displayall")});
    const auto lines = s.lines();
    // The report takes three console lines, with the option name last: first the control's handle,
    // then the error text, then the name. The search starts from the name and steps back.
    const auto key = std::find(lines.begin(), lines.end(), "Markers");
    ASSERT_NE(key, lines.end());
    // Without this check the two steps back could reach before the start of the console lines.
    ASSERT_GE(key - lines.begin(), 2);
    EXPECT_EQ(*(key - 2), rt::num2str(Value(size)).toString());
    EXPECT_NE((key - 1)->find("weird"), std::string::npos);
    // Markerface comes after Markers in the option table, so it is looked at here to check the
    // part of the redraw behind the failed option.
    EXPECT_EQ(gfx::get(s.byTag("LINEMarkerface"), "Value").scalarValue(), 1);
  });
}

TEST_F(LineditDisplayTest, UnknownModeWordIsReported) {
  s.clearConsole();
  EXPECT_TRUE(linedit({Value("foo")}).isEmpty());
  EXPECT_EQ(s.lines(), std::vector<std::string>{"Optie foo nog niet aanwezig"});
}

TEST_F(LineditDisplayTest, InstalledCommandStringsResolveAndDoNothingWithoutAnEditor) {
  // These strings are installed as callbacks and can fire when the editor is already gone. Each
  // must still evaluate as a command, raise no error and print nothing.
  for (const char* cmd : {"linedit editxy;", "linedit displayall;", "linedit endmove;",
                          "linedit deleteline;", "linedit closereq"}) {
    SCOPED_TRACE(cmd);
    s.clearConsole();
    EXPECT_EQ(testkit::errorOf([&] { rt::evalCommand(cmd); }), "(no error)");
    EXPECT_TRUE(s.lines().empty());
  }
}

// ---- typed points ----------------------------------------------------------------------------

using LineditTypedPointsTest = LineditHost;

TEST_F(LineditTypedPointsTest, PairsAreAddedAndOddCountsRefused) {
  const struct {
    const char* typed;
    Points expected;
    bool warned;
  } cases[] = {{"100,200;300,400", {{100, 200}, {300, 400}}, false},
               {"1,2;3", {}, true},
               {"", {}, false},
               {"abc 1,2", {}, false},
               {"5,6 abc", {{5, 6}}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The answer has to be queued before typing, because the warning is raised and answered while
    // the typed text is being handled.
    if (c.warned) s.answer(DialogKind::Warning, Value("ok"));
    // The log of dialogs grows over all the cases, so each case compares with the count at its own
    // start.
    const std::size_t asked = s.dialogsAsked().size();
    edit(Value(), [&] {
      type("xyedit", c.typed);
      EXPECT_EQ(points(), c.expected);
      ASSERT_EQ(s.dialogsAsked().size(), asked + (c.warned ? 1 : 0));
      if (c.warned) {
        const auto& w = s.dialogsAsked().back();
        EXPECT_EQ(w.title, "Alfanumerieke  invoer");
        EXPECT_EQ(w.text.front(),
                  "Het aantal ingevoerde x waarden is ongelijk aan het aantal ingevoerde y "
                  "waarden. Voer de waarden als volgt in: X1,Y2;X2,Y2 etc");
        // A refused entry must leave the contour unmodified, or closing would ask about a change
        // that was never made.
        EXPECT_EQ(ud().field("modified").scalarValue(), 0);
      }
      if (!c.expected.empty()) {
        EXPECT_EQ(labels().back(), "Punt toevoegen");
      }
    });
  }
}

// ---- mouse -----------------------------------------------------------------------------------

using LineditMouseTest = LineditHost;

TEST_F(LineditMouseTest, PlainClicksOnAnEmptyMapAddPointsInClickOrder) {
  edit(Value(), [&] {
    mapClick(100, 100);
    mapClick(500, 100);
    mapClick(500, 500);
    EXPECT_EQ(points(), (Points{{100, 100}, {500, 100}, {500, 500}}));
    EXPECT_EQ(selected(), (std::vector<double>{3}));
    // Every change leaves two entries with its label in the history, so three clicks give six. The
    // same pairing explains the label counts in the tests below.
    EXPECT_EQ(labels(), std::vector<std::string>(6, "Punt toevoegen"));
    // The click made the map window current; the editor must be made current again afterwards.
    EXPECT_EQ(gfx::currentFigure(), editor());
  });
}

TEST_F(LineditMouseTest, ClickAfterTheFirstOfFiveInsertsPointTwo) {
  edit(contourRecord("c", fivePoints()), [&] {
    // A new point goes behind the selected one, not at the end. With point 1 selected it becomes
    // point 2 and the old points 2 to 5 move up by one.
    gfx::selectRows(part("xylist"), {1});
    mapClick(200, 700);
    EXPECT_EQ(points(),
              (Points{{100, 100}, {200, 700}, {300, 100}, {500, 300}, {300, 500}, {100, 400}}));
    EXPECT_EQ(selected(), (std::vector<double>{2}));
    mapMove(600, 700);
    // The inserted point now leads the band, which ends at its new successor: from x 200 over the
    // pointer at 600 to x 300.
    EXPECT_TRUE(rt::isequal(gfx::get(part("pointer"), "XData"), Value::row({200, 600, 300})));
  });
}

TEST_F(LineditMouseTest, OtherPressesOnTheMapAddNothing) {
  edit(Value(), [&] {
    // These selection types stand for a shift click, a right or control click and a double click.
    // Only a plain press may add a point.
    for (const char* type : {"extend", "alt", "open"}) {
      SCOPED_TRACE(type);
      mapClick(400, 400, type);
      EXPECT_TRUE(points().empty());
    }
    EXPECT_TRUE(labels().empty());
  });
}

TEST_F(LineditMouseTest, ShiftPressOnTheLineExtendsTheSelectionAPlainOneReplacesIt) {
  edit(contourRecord("c", fivePoints()), [&] {
    // The press lies on the segment between points 1 and 2 and nearest to point 2, so point 2
    // joins point 5, which was selected on opening. The selection is kept in ascending order.
    mapClick(290, 100, "extend");
    EXPECT_EQ(selected(), (std::vector<double>{2, 5}));
    EXPECT_TRUE(rt::isequal(gfx::get(part("markers"), "XData"), Value::row({300, 100})));
    // This spot lies on the segment from (300, 100) to (500, 300), nearest to point 3. A plain
    // press on the line selects that point and must not insert one, unlike a press on the empty
    // map.
    mapClick(480, 280);
    EXPECT_EQ(selected(), (std::vector<double>{3}));
    EXPECT_EQ(points().size(), 5u);
    EXPECT_TRUE(labels().empty());
  });
}

TEST_F(LineditMouseTest, DraggingTheMarkersMovesTheSelectedPointsAsOneStep) {
  edit(contourRecord("c", fivePoints()), [&] {
    gfx::selectRows(part("xylist"), {2, 5});
    const Handle markers = part("markers");
    // The press hits the marker of point 2 at (300, 100), which starts a drag. Later positions
    // count as an offset from here: at (350, 150) both selected points shift by 50 in x and y, so
    // (100, 400) goes to (150, 450).
    mapPress(300, 100);
    EXPECT_EQ(text(markers, "EraseMode"), "xor");
    // The release handler is installed for the duration of a drag only, and the motion handler is
    // switched over with it. Both are checked again after the release.
    EXPECT_EQ(text(win, "WindowButtonUpFcn"), "linedit endmove;");
    mapMove(350, 150);
    EXPECT_TRUE(rt::isequal(gfx::get(markers, "XData"), Value::row({350, 150})));
    EXPECT_TRUE(rt::isequal(gfx::get(markers, "YData"), Value::row({150, 450})));
    EXPECT_EQ(points()[1], std::make_pair(300.0, 100.0));  // only the markers move
    mapRelease(350, 150);
    // Only the release writes the moved coordinates into the contour, which makes the whole drag a
    // single undo step however many motions it had.
    EXPECT_EQ(points(), (Points{{100, 100}, {350, 150}, {500, 300}, {300, 500}, {150, 450}}));
    EXPECT_EQ(text(markers, "EraseMode"), "normal");
    EXPECT_TRUE(gfx::get(win, "WindowButtonUpFcn").isEmpty());
    EXPECT_EQ(rt::func2str(gfx::get(win, "WindowButtonMotionFcn")), "drawline");
    EXPECT_EQ(labels(), std::vector<std::string>(2, "Punten verplaatsen"));
    // A press and release without motion stores nothing.
    mapPress(350, 150);
    mapRelease(350, 150);
    EXPECT_EQ(labels().size(), 2u);
  });
}

// ---- editing ---------------------------------------------------------------------------------

using LineditEditingTest = LineditHost;

TEST_F(LineditEditingTest, ClosingAppendsTheFirstPointEachTime) {
  edit(contourRecord("c", Value::matrix({{0, 0}, {100, 0}, {100, 100}})), [&] {
    press("Sluit contour");
    EXPECT_EQ(points(), (Points{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
    // Closing does not look whether the contour is already closed, so the second press appends
    // another copy of (0, 0).
    press("Sluit contour");
    EXPECT_EQ(points().size(), 5u);
    EXPECT_EQ(labels(), std::vector<std::string>(4, "Contour sluiten"));
  });
}

TEST_F(LineditEditingTest, ClosingFewerThanThreePointsIsRefused) {
  edit(contourRecord("c", Value::matrix({{0, 0}, {100, 0}})), [&] {
    s.clearConsole();
    press("Sluit contour");
    // The refusal is a console message, not a dialog, and neither the points nor the history
    // change.
    EXPECT_EQ(s.lines(), std::vector<std::string>{
                             "Een contour met minder dan drie punten kan niet gesloten worden"});
    EXPECT_EQ(points().size(), 2u);
    EXPECT_TRUE(labels().empty());
  });
}

TEST_F(LineditEditingTest, RenameAndDeleteAreUndoGroups) {
  edit(contourRecord("c", fivePoints()), [&] {
    type("xytitle", "kust");
    EXPECT_EQ(cntr().field("name").toString(), "kust");
    EXPECT_EQ(labels(), std::vector<std::string>(2, "Wijzig contour aanduiding"));

    gfx::selectRows(part("xylist"), {2, 4});
    press("Verwijder gemarkeerde punten");
    EXPECT_EQ(points(), (Points{{100, 100}, {500, 300}, {100, 400}}));
    // After a deletion the selection moves to the last remaining point, so the menu item below
    // removes exactly one more.
    EXPECT_EQ(selected(), (std::vector<double>{3}));
    gfx::chooseContextMenu(ax, {"Gemarkeerd punt verwijderen"});
    EXPECT_EQ(points(), (Points{{100, 100}, {500, 300}}));
    EXPECT_EQ(selected(), (std::vector<double>{2}));
    EXPECT_EQ(labels().back(), "Punten verwijderen");

    // Undo steps over one whole group, so only the second deletion comes back and three points
    // remain.
    press("Undo  laatste teken actie");
    EXPECT_EQ(points().size(), 3u);
    press("Redo  laatste teken actie");
    EXPECT_EQ(points().size(), 2u);
    // Choosing the second group in the step list undoes both deletions; the rename stays.
    s.answer(DialogKind::List, Value(2));
    press("Undo of redo meerdere teken acties");
    EXPECT_EQ(s.dialogsAsked().back().title, "Undo/Redo");
    EXPECT_EQ(points().size(), 5u);
    EXPECT_EQ(cntr().field("name").toString(), "kust");
  });
}

TEST_F(LineditEditingTest, LineOptionIsOneUndoGroupAndBadWidthsAreRefused) {
  edit(contourRecord("c", fivePoints()), [&] {
    gfx::selectRows(s.byTag("LINEColor"), {4});
    EXPECT_EQ(cntr().field("lineopt").field("Color").toString(), "red");
    EXPECT_TRUE(rt::isequal(gfx::get(part("line"), "Color"), Value::row({1, 0, 0})));
    EXPECT_EQ(labels(), std::vector<std::string>(2, "Wijzig lijnoptie Color"));
    EXPECT_EQ(ud().field("modified").scalarValue(), 1);
    press("Undo  laatste teken actie");
    EXPECT_EQ(cntr().field("lineopt").field("Color").toString(), "black");
    // The modified mark follows the undo position: back at the first state the contour counts as
    // unchanged again.
    EXPECT_EQ(ud().field("modified").scalarValue(), 0);
    // The control must follow the undone value as well; black is the eighth row of the colour
    // list.
    EXPECT_EQ(gfx::get(s.byTag("LINEColor"), "Value").scalarValue(), 8);

    s.clearConsole();
    type("LINELineWidth", "0");
    const auto lines = s.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ongeldige Lijndikte"), lines.end());
    EXPECT_EQ(cntr().field("lineopt").field("LineWidth").scalarValue(), 1);
    // The history position is still at the start after the undo, which shows that the refused
    // width was not stored as a step.
    EXPECT_EQ(current(), 0);
    type("LINELineWidth", "4");
    EXPECT_EQ(cntr().field("lineopt").field("LineWidth").scalarValue(), 4);
    EXPECT_EQ(gfx::get(part("line"), "LineWidth").scalarValue(), 4);
    // The three marker options reach the line's marker size and colours.
    type("LINEMarkers", "7");
    // In both marker lists two other entries come before the colours, so the rows are shifted by
    // two against the line's colour list: red is row 6 instead of 4, and cyan is row 5 instead of
    // 3.
    gfx::selectRows(s.byTag("LINEMarkeredge"), {6});
    gfx::selectRows(s.byTag("LINEMarkerface"), {5});
    EXPECT_EQ(gfx::get(part("line"), "MarkerSize").scalarValue(), 7);
    EXPECT_TRUE(rt::isequal(gfx::get(part("line"), "MarkerEdgeColor"), Value::row({1, 0, 0})));
    EXPECT_TRUE(rt::isequal(gfx::get(part("line"), "MarkerFaceColor"), Value::row({0, 1, 1})));
  });
}

TEST_F(LineditEditingTest, LineOptionsButtonAndTheFrameCloseButtonShowAndHide) {
  edit(Value(), [&] {
    const Handle colour = s.byTag("LINEColor");
    press("lijnopties ^");
    EXPECT_EQ(text(colour, "Visible"), "on");
    press("lijnopties ^");
    EXPECT_EQ(text(colour, "Visible"), "off");
    press("lijnopties ^");
    // The frame's own close button hides it as well.
    Handle exitButton = 0;
    // The frame is found by the title stored with it. The type is tested first, because the text
    // may be read only when a title is really there.
    for (Handle f : pelmora::voklistframehandles(editor()))
      if (gfx::getappdata(f, "title").isChar() &&
          gfx::getappdata(f, "title").toString() == "Lijninstellingen")
        exitButton = gfx::getappdata(f, "exitbuttonhandle").scalarValue();
    ASSERT_NE(exitButton, 0);
    gfx::click(exitButton);
    EXPECT_EQ(text(colour, "Visible"), "off");
  });
}

TEST_F(LineditEditingTest, UndoingEveryStepClearsTheModifiedMarkSoClosingAsksNothing) {
  const Value r = run(Value(), {[&] {
                        mapClick(200, 200);
                        EXPECT_EQ(ud().field("modified").scalarValue(), 1);
                        press("Undo  laatste teken actie");
                        EXPECT_TRUE(points().empty());
                        EXPECT_EQ(ud().field("modified").scalarValue(), 0);
                        s.close(kWinTag);
                      }});
  EXPECT_TRUE(s.dialogsAsked().empty());
  // The undone session still returns a record with an empty point list, unlike a cancelled one,
  // which returns an empty value.
  EXPECT_TRUE(r.field("xy").isEmpty());
}

// ---- zoom mode -------------------------------------------------------------------------------

using LineditZoomTest = LineditHost;

TEST_F(LineditZoomTest, ZoomModeHandsPressesToTheHostAndDrawModeTakesThemBack) {
  edit(contourRecord("c", fivePoints()), [&] {
    press("Activeer zoom functies");
    EXPECT_EQ(gfx::get(s.byTag("bzoom"), "Value").scalarValue(), 1);
    EXPECT_EQ(gfx::get(s.byTag("bdraw"), "Value").scalarValue(), 0);
    EXPECT_EQ(text(win, "Pointer"), "arrow");
    EXPECT_EQ(text(win, "HitTest"), "on");
    // Without a motion handler the rubber band no longer follows the pointer, and the band already
    // drawn is hidden below.
    EXPECT_TRUE(gfx::get(win, "WindowButtonMotionFcn").isEmpty());
    EXPECT_TRUE(gfx::get(ax, "UIContextMenu").isEmpty());
    EXPECT_EQ(text(part("pointer"), "Visible"), "off");
    // The markers and the line lose their press handlers too, so a press on them can no longer
    // drag or select points in zoom mode.
    EXPECT_TRUE(gfx::get(part("markers"), "ButtonDownFcn").isEmpty());
    EXPECT_TRUE(gfx::get(part("line"), "ButtonDownFcn").isEmpty());

    gfx::figure(win);
    mapClick(700, 700);
    // A single press reaches both handlers the host had installed, one on the window and one on
    // the axes, and each is called once.
    ASSERT_EQ(zoomWin->calls.size(), 1u);
    ASSERT_EQ(zoomAx->calls.size(), 1u);
    // A forwarded handler receives the source object, the event and then its own stored arguments,
    // so index 0 is the object pressed and index 2 the host's extra argument.
    EXPECT_EQ(zoomWin->calls[0].at(0).scalarValue(), win);
    EXPECT_EQ(zoomWin->calls[0].at(2).scalarValue(), ax);
    EXPECT_EQ(zoomAx->calls[0].at(0).scalarValue(), ax);
    EXPECT_EQ(zoomAx->calls[0].at(2).scalarValue(), ax);
    EXPECT_EQ(gfx::currentFigure(), editor());
    EXPECT_EQ(points().size(), 5u);

    press("Activeer teken functies");
    EXPECT_EQ(gfx::get(s.byTag("bdraw"), "Value").scalarValue(), 1);
    EXPECT_EQ(text(win, "Pointer"), "custom");
    mapClick(700, 700);
    EXPECT_EQ(points().size(), 6u);
    // The count stays at one: in draw mode the press belongs to the editor and is not passed on to
    // the host as well.
    EXPECT_EQ(zoomWin->calls.size(), 1u);

    // Pressing the zoom toggle again keeps zoom mode on.
    gfx::chooseContextMenu(ax, {"Omschakelen naar zoom mode"});
    EXPECT_EQ(gfx::get(s.byTag("bzoom"), "Value").scalarValue(), 1);
    press("Activeer zoom functies");
    EXPECT_EQ(gfx::get(s.byTag("bzoom"), "Value").scalarValue(), 1);
  });
}

TEST_F(LineditZoomTest, ContextMenuOfTheDrawMode) {
  edit(Value(), [&] {
    const Handle cm = part("drawcontext");
    const std::vector<Handle> items = gfx::allChildren(cm);
    ASSERT_EQ(items.size(), 5u);
    std::vector<std::string> labelsShown;
    // Children are listed with the newest first, so the list is walked backwards to get the labels
    // in menu order.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      labelsShown.push_back(text(*it, "Label"));
      EXPECT_EQ(text(*it, "HandleVisibility"), "on");
    }
    EXPECT_EQ(labelsShown,
              (std::vector<std::string>{"Contour sluiten en toepassen", "Contour toepassen",
                                        "Gemarkeerd punt verwijderen", "Omschakelen naar zoom mode",
                                        "Terug naar teken mode"}));
    // Because of the reversed list, index 1 is the fourth entry of the menu, the switch to zoom
    // mode. The separator parts the actions on the contour from the two mode switches.
    EXPECT_EQ(text(items[1], "Separator"), "on");
  });
}

TEST_F(LineditZoomTest, OnlyReferencesAreForwardedAndNoneWhenTheHostHadNone) {
  edit(Value(), [&] {
    auto rec = std::make_shared<Recorder>();
    // The handler is a cell with a function reference and one extra argument. The call must pass
    // source, event and that argument, hence three values with 7 as the last.
    const Value cell = Value::cellRow({recordingRef("f", rec, {}), Value(7)});
    gfx::figure(win);
    ce::thiszoom(Value(1.5), Value(), cell, editor());
    ASSERT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(rec->calls[0].size(), 3u);
    EXPECT_EQ(rec->calls[0][2].scalarValue(), 7);
    EXPECT_EQ(gfx::currentFigure(), editor());
    // Running the string would sound a beep, so an unchanged count proves that handlers given as
    // text are not evaluated.
    const int beeps = gfx::beepCount();
    ce::thiszoom(Value(1.5), Value(), Value("beep;"), editor());
    EXPECT_EQ(gfx::beepCount(), beeps);
  });

  // The host now has no handlers at all. Zoom mode must then leave both properties empty instead
  // of installing a forwarder with nothing to call.
  gfx::set(win, "WindowButtonDownFcn", Value(""));
  gfx::set(ax, "ButtonDownFcn", Value(""));
  edit(Value(), [&] {
    press("Activeer zoom functies");
    EXPECT_TRUE(gfx::get(win, "WindowButtonDownFcn").isEmpty());
    EXPECT_TRUE(gfx::get(ax, "ButtonDownFcn").isEmpty());
  });
}

// ---- ending ----------------------------------------------------------------------------------

using LineditEndingTest = LineditHost;

TEST_F(LineditEndingTest, EachWayOfEndingGivesItsResult) {
  const Value three = Value::matrix({{0, 0}, {100, 0}, {100, 100}});
  struct Case {
    const char* name;
    // Each case is a function on the fixture, so one loop can run endings as different as a
    // button, a menu item and the close box.
    std::function<void(LineditHost&)> end;
    const char* answer;  // of the close question, nullptr when none is asked
    int rows;            // -1: the result is []
  };
  // All cases start with the same three points. Closing the contour adds one, so a result of four
  // rows shows that the change was applied, and the cases that press "Sluit contour" are modified
  // and therefore bring up the question.
  const Case cases[] = {
      {"toepassen", [](LineditHost& h) { h.press("toepassen"); }, nullptr, 3},
      {"cancel", [](LineditHost& h) { h.press("cancel"); }, nullptr, -1},
      {"close and apply",
       [](LineditHost& h) { gfx::chooseContextMenu(h.ax, {"Contour sluiten en toepassen"}); },
       nullptr, 4},
      {"apply item", [](LineditHost& h) { gfx::chooseContextMenu(h.ax, {"Contour toepassen"}); },
       nullptr, 3},
      {"close box unchanged", [](LineditHost& h) { h.s.close(kWinTag); }, nullptr, 3},
      {"close box Ja",
       [](LineditHost& h) {
         h.press("Sluit contour");
         h.s.close(kWinTag);
       },
       "Ja", 4},
      {"close box Nee",
       [](LineditHost& h) {
         h.press("Sluit contour");
         h.s.close(kWinTag);
       },
       "Nee", -1},
      {"close box dismissed",
       [](LineditHost& h) {
         h.press("Sluit contour");
         h.s.close(kWinTag);
       },
       "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t asked = s.dialogsAsked().size();
    // The answer is queued only for the cases that expect a question; the dialog count below then
    // checks that the others asked none.
    if (c.answer) s.answer(DialogKind::Question, Value(c.answer));
    const Value r = run(contourRecord("c", three), {[&] { c.end(*this); }});
    if (c.rows < 0) {
      EXPECT_TRUE(r.isEmpty());
    } else {
      ASSERT_TRUE(r.isStruct());
      EXPECT_EQ(r.field("xy").rows(), static_cast<std::size_t>(c.rows));
    }
    ASSERT_EQ(s.dialogsAsked().size(), asked + (c.answer ? 1 : 0));
    if (c.answer) {
      const auto& q = s.dialogsAsked().back();
      EXPECT_EQ(q.title, "Contour editor");
      EXPECT_EQ(q.text.front(), "Contourpunten toepassen?");
      EXPECT_EQ(q.buttons, (std::vector<std::string>{"Ja", "Nee", "Cancel"}));
      EXPECT_EQ(q.defaultButton, "Ja");
    }
    EXPECT_FALSE(s.exists(kWinTag));
  }
}

TEST_F(LineditEndingTest, CancelInTheCloseQuestionKeepsTheEditorOpen) {
  s.answer(DialogKind::Question, Value("Cancel"));
  // The two callbacks run one after the other. The first gets Cancel as its answer, and the second
  // can only find the window if that answer kept the session alive.
  const Value r = run(Value(), {[&] {
                                  mapClick(200, 200);
                                  s.close(kWinTag);
                                },
                                [&] {
                                  EXPECT_TRUE(s.exists(kWinTag));
                                  // Applying from the button asks nothing, so the single queued
                                  // answer is enough for the whole run.
                                  press("toepassen");
                                }});
  EXPECT_EQ(pointsOf(r.field("xy")), (Points{{200, 200}}));
}

TEST_F(LineditEndingTest, ASessionWhoseLineIsDeletedCountsAsCancelled) {
  // The first session ends with an accepted result on purpose: if that result were kept, the
  // cancelled second session would return it instead of an empty value.
  const Value first = run(Value(), {[&] {
                            mapClick(200, 200);
                            press("toepassen");
                          }});
  ASSERT_FALSE(first.isEmpty());
  const Value second = run(Value(), {[&] {
                             mapClick(300, 300);
                             // Deleting the drawn line from outside ends the session by itself,
                             // although a point had been added and no question is asked.
                             gfx::deleteObject(part("line"));
                           }});
  EXPECT_TRUE(second.isEmpty());
  EXPECT_FALSE(s.exists(kWinTag));
  EXPECT_TRUE(gfx::findall({Value(ax), "Type", "line"}).empty());
  EXPECT_EQ(text(otherButton, "Enable"), "on");
}

TEST_F(LineditEndingTest, AFailedOpeningLeavesNothingSuspended) {
  // The three cases fail at different points of the opening: placing the window, checking the
  // points and applying a line option. Each must undo whatever had been taken over by then.
  const struct {
    const char* name;
    bool badWindowpos;
    Value record;
    // A null pointer means that any error will do, since this case does not fix the wording.
    const char* message;
  } cases[] = {
      {"window placement fails", true, Value(), "no screen"},
      {"points of three columns", false, contourRecord("c", Value::matrix({{1, 2, 3}})),
       "Contour points must be a matrix of two columns (x, y)"},
      {"line option cannot be applied", false,
       contourRecord("c", fivePoints(), Value::record({{"Color", Value("purple")}})), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* saved = rt::Registry::find("windowpos");
    // The function is copied, not just pointed to, because registering the failing version under
    // the same name may replace the entry.
    const rt::Callable keep = saved ? saved->fn : rt::Callable();
    if (c.badWindowpos)
      rt::Registry::add("windowpos", -1, 1,
                        [](const ValueList&, int) -> ValueList { throw rt::Error("no screen"); });
    const std::string err = testkit::errorOf([&] {
      linedit({Value("install"), Value(ax), c.record});
    });
    // The error has already been caught above, so this line is reached even when the opening
    // fails. The original has to be back before the next case, which needs a working window
    // placement.
    if (c.badWindowpos) rt::Registry::add("windowpos", -1, 1, keep);
    if (c.message)
      EXPECT_EQ(err, c.message);
    else
      EXPECT_NE(err, "(no error)");
    // No result is returned on this path, so the rollback shows only in the host: no editor
    // window, the other button enabled, and pointer, axes and menu as before.
    EXPECT_FALSE(s.exists(kWinTag));
    EXPECT_EQ(text(otherButton, "Enable"), "on");
    EXPECT_EQ(text(win, "Pointer"), "crosshair");
    EXPECT_EQ(text(ax, "Visible"), "off");
    EXPECT_EQ(text(ax, "HitTest"), "off");
    EXPECT_EQ(gfx::get(ax, "UIContextMenu").scalarValue(), hostMenu);
    EXPECT_TRUE(gfx::get(ax, "ButtonDownFcn").isFunction());
    EXPECT_TRUE(gfx::findall({Value(ax), "Type", "line"}).empty());
  }
}

}  // namespace
