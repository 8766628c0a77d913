/*
 * Checks how nested frames and the objects linked to them are placed in a window, by comparing
 * positions, visibility and slider settings with exact numbers. Many tests build a frame tree in
 * the fixture's 800 by 600 figure, run vokresize and read the handles back, so a parent's
 * rectangle determines those of its children. Others go round that pass: shownRecord makes the
 * record of one frame and PlotFrame draws it, which fixes the rectangle whatever the splitting
 * rules do. BepaalPositie is also called alone, for the division along one dimension. Rectangles
 * are left, bottom, width and height in pixels, with y growing upwards.
 */
#include <cmath>

#include "layout_test_util.h"
#include "runtime/format.h"

namespace {

using namespace layouttest;
using namespace pelmora;

using LayoutEngineTest = LayoutTest;

// A record shaped as the pass gives it to the placement step.
FrameRecord shownRecord(Handle frame, V inner, V outer = {}, double enabled = 1) {
  FrameRecord r;
  // Reads what is stored on the frame at this moment, so the tests link their objects first and
  // make the record afterwards.
  r.entries = gfx::getappdata(frame);
  r.handle = frame;
  r.inborderpos = std::move(inner);
  // Stays empty unless a test places something in outer coordinates.
  r.outborderpos = std::move(outer);
  r.activenode = true;
  r.enablednode = enabled;
  return r;
}

TEST_F(LayoutEngineTest, TreeTopRectanglesAndFrameAxis) {
  const Handle top = vokcreateframe({"border", 1, "lineprops", voklineprops({"Shadowed", 0})});
  // The pixel values are added to the full window rectangle: 0 + 5, 0 + 5, 800 - 10 and 600 - 10,
  // which leaves 5 pixels on each side.
  const Handle inset = vokcreateframe({"border", 1, "pixelposition", row({5, 5, -10, -10})});
  vokresize(fig);
  EXPECT_EQ(prop(top, "Position"), (V{0, 0, 800, 600}));
  EXPECT_EQ(prop(inset, "Position"), (V{5, 5, 790, 590}));
  // The limits must equal the window size, the same pixel units as the line and patch data checked
  // further on.
  const Handle ax = gfx::getappdata(fig, "frameaxis").scalarValue();
  EXPECT_EQ(prop(ax, "XLim"), (V{0, 800}));
  EXPECT_EQ(prop(ax, "YLim"), (V{0, 600}));
  // Without arguments the current window is laid out.
  gfx::resizeFigure(fig, 400, 300);
  gfx::figure(fig);
  vokresize();
  EXPECT_EQ(prop(top, "Position"), (V{0, 0, 400, 300}));
}

TEST_F(LayoutEngineTest, PositionsAlongOneDimension) {
  struct Case {
    V rel, pix;
    double L, W;
    V pos, size;
  };
  // The fixed pixels go first and the rest is divided by weight: 800 - 265 leaves 535 for the only
  // weighted part. With no weights the rest becomes space: 600 - 300 gives 100 per part, half on
  // each side, hence 50, 250 and 450. Parts that need more than W keep their size and run past the
  // end, as 500 + 500 in 800 does. The last case starts at L = 10 and shares 400 as 1 to 3.
  const Case cases[] = {
      {{0, 1}, {265, 0}, 0, 800, {0, 265}, {265, 535}},
      {{0, 0, 0}, {100, 100, 100}, 0, 600, {50, 250, 450}, {100, 100, 100}},
      {{1, 1}, {500, 500}, 0, 800, {0, 500}, {500, 500}},
      {{1, 3}, {0, 0}, 10, 400, {10, 110}, {100, 300}},
  };
  for (const Case& c : cases) {
    V pos, size;
    BepaalPositie(c.rel, c.pix, c.L, c.W, pos, size);
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(LayoutEngineTest, RowAndStackSplits) {
  const Handle top = vokcreateframe();
  // The first number of each pair is for the width and the second for the height: a keeps 265
  // pixels without a share in the rest, and b takes the other 535 of the 800.
  const Handle a =
      vokcreateframe(top, {"rank", 1, "pixelsize", row({265, 0}), "normsize", row({0, 1})});
  const Handle b = vokcreateframe(top, {"rank", 2, "normsize", row({1, 1})});
  vokresize(fig);
  EXPECT_EQ(prop(a, "Position"), (V{0, 0, 265, 600}));
  EXPECT_EQ(prop(b, "Position"), (V{265, 0, 535, 600}));

  // A stack of ranks 1, 2, 3 in [0 0 200 600]: rank 1 on top.
  gfx::setappdata(top, "active", Value(0));
  // This second tree is 800 - 600 = 200 wide. The first one has been switched off, so it can serve
  // as the hidden case at the end.
  const Handle side = vokcreateframe({"pixelposition", row({0, 0, -600, 0})});
  const Handle stack = vokcreateframe(side, {"splithor", 0});
  std::vector<Handle> s;
  // The heights leave 600 - 300 = 300 pixels over, which become 50 at both ends and 100 between
  // neighbours. The requested width of 10 has no effect, since a stack gives its children the full
  // 200 across.
  for (double r : {1, 2, 3})
    s.push_back(
        vokcreateframe(stack, {"rank", r, "pixelsize", row({10, 100}), "normsize", row({0, 0})}));
  vokresize(fig);
  // Positions are measured from the bottom, so the highest rank gets the lowest y.
  EXPECT_EQ(prop(s[2], "Position"), (V{0, 50, 200, 100}));
  EXPECT_EQ(prop(s[1], "Position"), (V{0, 250, 200, 100}));
  EXPECT_EQ(prop(s[0], "Position"), (V{0, 450, 200, 100}));
  // Inactive frames give no room and are hidden with everything under them.
  EXPECT_EQ(text(a, "Visible"), "off");
  // Only top was made inactive; a and b follow through their parent.
  EXPECT_EQ(text(b, "Visible"), "off");
}

TEST_F(LayoutEngineTest, ChildSpansAcrossAndLosesItsMargins) {
  const Handle top = vokcreateframe({"pixelposition", row({0, 0, 0, -300})});
  // The child is centred along the row, (800 - 50) / 2 = 375, and its requested height of 50 gives
  // way to the full 300. The margins are then taken off in the order left, bottom, right, top: 2 +
  // 4 from the width and 3 + 5 from the height.
  const Handle c = vokcreateframe(
      top, {"pixelsize", row({50, 50}), "normsize", row({0, 0}), "minmarges", row({2, 3, 4, 5})});
  vokresize(fig);
  EXPECT_EQ(prop(c, "Position"), (V{375 + 2, 3, 50 - 6, 300 - 8}));
}

TEST_F(LayoutEngineTest, ScrollBarShiftsAStack) {
  const Handle bar = gfx::uicontrol({"Style", "slider", "Min", 0, "Max", 1, "Value", 1});
  const Handle top = vokcreateframe({"pixelposition", row({0, 0, -600, -200})});
  // The visible part is 200 by 400, while the two children below need 1000 in height, so 600
  // pixels are hidden.
  const Handle stack = vokcreateframe(top, {"splithor", 0, "slider", bar});
  std::vector<Handle> kids;
  for (double r : {1, 2})
    kids.push_back(
        vokcreateframe(stack, {"rank", r, "pixelsize", row({0, 500}), "normsize", row({1, 0})}));
  struct Case {
    double value, shift;
  };
  for (const Case& c : {Case{1, 600}, Case{0.5, 300}, Case{0, 0}}) {
    // The shift is the slider's fraction of the hidden 600 pixels. At 1 the upper child spans -100
    // to 400, flush with the top of the frame; at 0 the lower child rests on the bottom.
    gfx::set(bar, "Value", c.value);
    vokresize(fig);
    EXPECT_EQ(prop(kids[1], "Position")[1], 0 - c.shift) << c.value;
    EXPECT_EQ(prop(kids[0], "Position")[1], 500 - c.shift) << c.value;
    // An arrow moves a text row (16 of the 600 hidden pixels), a page the visible part.
    EXPECT_EQ(prop(bar, "SliderStep"), (V{16.0 / 600, 2}));
    EXPECT_EQ(text(bar, "Enable"), "on");
    // Layout reads the slider but must not move it, or the user's scroll position would be lost at
    // a resize.
    EXPECT_EQ(prop(bar, "Value"), V{c.value});
  }
  // Content that fits: no shift, the bar disabled.
  for (Handle k : kids) gfx::setappdata(k, "pixelsize", row({0, 200}));
  vokresize(fig);
  // Two children of 200 fill the 400 pixels exactly, and an exact fit counts as no overflow.
  EXPECT_EQ(text(bar, "Enable"), "off");
  EXPECT_EQ(prop(bar, "SliderStep"), (V{0.01, 10000}));
  EXPECT_EQ(prop(kids[1], "Position")[1], 0);
  // A bar without range gives no shift rather than NaN positions.
  for (Handle k : kids) gfx::setappdata(k, "pixelsize", row({0, 500}));
  // Max now equals Min, so a fraction of the range would be 0 / 0. The children were made too high
  // again first, because without hidden pixels a zero shift would prove nothing.
  gfx::set(bar, "Max", 0);
  gfx::set(bar, "Value", 0);
  vokresize(fig);
  EXPECT_EQ(prop(kids[1], "Position")[1], 0);
  EXPECT_EQ(prop(kids[0], "Position")[1], 500);
  // The steps are capped for a tiny overflow: an arrow goes all the way.
  gfx::set(bar, "Max", 1);
  gfx::setappdata(kids[0], "pixelsize", row({0, 99999}));
  gfx::setappdata(kids[1], "pixelsize", row({0, 1}));
  // The frame becomes 99999 + 0.5 high and the children need 100000, so half a pixel is hidden. An
  // arrow step of 16 / 0.5 = 32 is therefore held at 1, the whole range.
  gfx::set(fig, "Position", row({100, 100, 800, 99999}));
  gfx::setappdata(top, "pixelposition", row({0, 0, -600, 0.5}));
  vokresize(fig);
  EXPECT_EQ(prop(bar, "SliderStep"), (V{1, 10000}));
  // A large overflow keeps the hundredth.
  gfx::setappdata(top, "pixelposition", row({0, 0, -600, 90000}));
  vokresize(fig);
  EXPECT_EQ(prop(bar, "SliderStep")[0], 0.01);
}

TEST_F(LayoutEngineTest, SideBySideFrameLeavesItsBarAlone) {
  // A stack sets its bar to on or off, so a third state that survives the pass shows that the bar
  // was not touched.
  const Handle bar = gfx::uicontrol({"Style", "slider", "Enable", "inactive"});
  const Handle top = vokcreateframe({"slider", bar});
  // The child is far wider than the window, so the bar is not left alone merely because everything
  // fits.
  vokcreateframe(top, {"pixelsize", row({5000, 5000})});
  vokresize(fig);
  EXPECT_EQ(text(bar, "Enable"), "inactive");
  EXPECT_EQ(prop(bar, "SliderStep"), (V{0.01, 0.1}));
}

TEST_F(LayoutEngineTest, ShrinkKeepsTheWindowCentre) {
  gfx::set(fig, "Position", row({100, 100, 400, 300}));
  // The frame has no usable size of its own, so the 200 by 100 expected below can come only from
  // the child.
  const Handle top = vokcreateframe({"pixelsize", row({NAN, NAN})});
  const Handle c = vokcreateframe(top, {"pixelsize", row({200, 100})});
  vokshrink(top);
  // The centre was 100 + 400 / 2 = 300 by 100 + 300 / 2 = 250. Half the new size subtracted from
  // it gives 200 and 200.
  EXPECT_EQ(prop(fig, "Position"), (V{200, 200, 200, 100}));
  EXPECT_EQ(prop(c, "Position"), (V{0, 0, 200, 100}));
}

TEST_F(LayoutEngineTest, PlotFrameOutlinesTitleAndCloseButton) {
  const Handle f = vokcreateframe(
      {"patchprops", vokpatchprops(), "lineprops", voklineprops(), "title", "T", "exitbutton", 1});
  const Handle ht = gfx::getappdata(f, "titlehandle").scalarValue();
  const Handle hb = gfx::getappdata(f, "exitbuttonhandle").scalarValue();
  // Title and button get known sizes here, since PlotFrame keeps width and height and works out
  // the corner from them.
  gfx::set(ht, "Position", row({0, 0, 60, 16}));
  gfx::set(hb, "Position", row({0, 0, 18, 18}));
  const FrameRecord r = shownRecord(f, {10, 20, 100, 50});
  PlotFrame(r, {r});
  EXPECT_EQ(prop(f, "Position"), (V{10, 20, 100, 50}));
  EXPECT_EQ(text(f, "Visible"), "off");  // border 0 after the line and the patch
  const Handle hp = gfx::getappdata(f, "patchhandle").scalarValue();
  // The outline runs anticlockwise from the lower left corner and repeats the first point to close
  // the rectangle.
  EXPECT_EQ(prop(hp, "XData"), (V{10, 110, 110, 10, 10}));
  EXPECT_EQ(prop(hp, "YData"), (V{20, 20, 70, 70, 20}));
  const Handle hl = gfx::getappdata(f, "linehandle").scalarValue();
  const V sh = app(f, "shadowlinehandle");
  // With shadows the main line stops one pixel short at the right (109) and the bottom (21). That
  // leaves room for the second shadow line on the outer right and bottom edges, while the first
  // runs just inside the left and top.
  EXPECT_EQ(prop(hl, "XData"), (V{10, 109, 109, 10, 10}));
  EXPECT_EQ(prop(hl, "YData"), (V{21, 21, 70, 70, 21}));
  EXPECT_EQ(prop(sh[0], "XData"), (V{11, 11, 108}));
  EXPECT_EQ(prop(sh[0], "YData"), (V{22, 69, 69}));
  EXPECT_EQ(prop(sh[1], "XData"), (V{10, 110, 110}));
  EXPECT_EQ(prop(sh[1], "YData"), (V{20, 20, 70}));
  // The title starts 3 pixels from the left and is centred on the top edge: 70 - 16 / 2 = 62.
  EXPECT_EQ(prop(ht, "Position"), (V{13, 62, 60, 16}));
  // The button ends 4 pixels before the right edge, 110 - 4 - 18 = 88, and is centred half a pixel
  // below the top edge: 69.5 - 9 = 60.5.
  EXPECT_EQ(prop(hb, "Position"), (V{88, 60.5, 18, 18}));
  EXPECT_EQ(text(ht, "Visible"), "on");
  EXPECT_EQ(text(hb, "Visible"), "on");

  // A line without shadows follows the patch outline; a zero width is drawn 1 wide.
  const Handle g = vokcreateframe({"lineprops", voklineprops({"Shadowed", 0}), "border", 1});
  const FrameRecord z = shownRecord(g, {10, 20, 0, 40});
  PlotFrame(z, {z});
  EXPECT_EQ(prop(g, "Position"), (V{10, 20, 1, 40}));
  EXPECT_EQ(text(g, "Visible"), "on");
  const Handle gl = gfx::getappdata(g, "linehandle").scalarValue();
  EXPECT_EQ(prop(gl, "XData"), (V{10, 11, 11, 10, 10}));
  // Only a width of zero is replaced by 1; a positive fraction stays as it is.
  const FrameRecord half = shownRecord(g, {0, 0, 0.5, 40});
  PlotFrame(half, {half});
  EXPECT_EQ(prop(g, "Position"), (V{0, 0, 0.5, 40}));
}

TEST_F(LayoutEngineTest, LinkedObjectsPlacedInInnerOrOuterRectangles) {
  const Handle f = vokcreateframe({"minmarges", row({10, 10, 10, 10})});
  const Handle fill = gfx::uicontrol();
  const Handle mid = gfx::uicontrol();
  const Handle outer = gfx::uicontrol();
  const Handle ax = gfx::axes();
  const Handle t = gfx::text({"Parent", ax, "String", "x"});
  // Each coordinate is the normalised part of the frame size plus the pixels, and left and bottom
  // also add the frame's corner. This object therefore fills the inner rectangle exactly.
  voklinkobj(fill, f, {"normpos", row({0, 0, 1, 1}), "pixelpos", row({0, 0, 0, 0})});
  voklinkobj(mid, f, {"normpos", row({0.5, 0, 0, 0}), "pixelpos", row({-40, 5, 80, 20})});
  voklinkobj(
      outer, f,
      {"normpos", row({0, 0, 1, 1}), "pixelpos", row({0, 0, 0, 0}), "inbordercoordinates", 0});
  voklinkobj(t, f, {"normpos", row({0, 0, 0, 0}), "pixelpos", row({7, 8, 1, 1})});
  const FrameRecord r = shownRecord(f, {10, 10, 100, 50}, {0, 0, 120, 70});
  PlotFrame(r, {r});
  EXPECT_EQ(prop(fill, "Position"), (V{10, 10, 100, 50}));
  EXPECT_EQ(prop(outer, "Position"), (V{0, 0, 120, 70}));
  // A text takes only a point, 10 + 7 and 10 + 8, with z at 0; the width and height of its link
  // are not used.
  EXPECT_EQ(prop(t, "Position"), (V{17, 18, 0}));
  const FrameRecord wide = shownRecord(f, {0, 0, 200, 100});
  PlotFrame(wide, {wide});
  // In a frame 200 wide the object stays centred: 0.5 * 200 - 40 = 60, with a fixed width of 80.
  EXPECT_EQ(prop(mid, "Position"), (V{60, 5, 80, 20}));
}

TEST_F(LayoutEngineTest, ClippingHidesObjectsThatReachOutside) {
  const Handle f = vokcreateframe();
  const Handle clipFrame = vokcreateframe();
  struct Case {
    V pixelpos;
    double visible;
    const char* shown;
  };
  // Touching the edge is still inside, as 50 + 50 = 100 shows; one pixel more, or a start at -1,
  // hides the whole object. An object linked as not visible stays hidden even where it fits.
  const Case cases[] = {{{50, 50, 50, 50}, 1, "on"},
                        {{51, 50, 50, 50}, 1, "off"},
                        {{0, 0, 10, 10}, 0, "off"},
                        {{-1, 0, 10, 10}, 1, "off"}};
  for (const Case& c : cases) {
    const Handle h = gfx::uicontrol();
    voklinkobj(h, f,
               {"normpos", row({0, 0, 0, 0}), "pixelpos", Value::row(c.pixelpos), "clipping", 1,
                "visible", c.visible});
    const Handle k = gfx::uicontrol();
    voklinkobj(k, f,
               {"normpos", row({0, 0, 0, 0}), "pixelpos", Value::row(c.pixelpos), "clipping", 1,
                "clipframe", clipFrame, "visible", c.visible});
    const FrameRecord r = shownRecord(f, {0, 0, 100, 100});
    const FrameRecord other = shownRecord(clipFrame, {0, 0, 100, 100});
    // In this larger frame all these objects would fit on the right and top, so k can be hidden
    // for reaching past 100 only through its clip frame.
    const FrameRecord far = shownRecord(f, {0, 0, 1000, 1000});
    PlotFrame(r, {r});
    // Must be read before the next call, which places h again in the 1000 pixel frame, where the
    // object at 51 does fit.
    EXPECT_EQ(text(h, "Visible"), c.shown);
    // The list has to hold the record of the clip frame too, because its rectangle is taken from
    // there.
    PlotFrame(far, {far, other});
    EXPECT_EQ(text(k, "Visible"), c.shown);
  }
}

TEST_F(LayoutEngineTest, AnObjectBelowItsMinimumSizeIsHiddenWholeAndAnAxesMovedOut) {
  // A plot with 40 pixels left and right and 20 below and above, at least 60 by 40, and a field
  // beside it at least 60 wide: both show in a frame of 140 by 80 and the plot goes in a narrower
  // or lower one, the field only in a narrower one.
  struct Case {
    const char* what;
    V frame;
    const char* shown;
    const char* fieldShown;
  };
  // The plot measures frame width - 80 by frame height - 40, so 140 by 80 gives exactly 60 by 40
  // and still shows. At 139 the width is 59, and at 79 the height is 39. The last frame would even
  // give a negative width, 50 - 80 = -30.
  const Case cases[] = {{"room to spare", {0, 0, 300, 200}, "on", "on"},
                        {"exactly the minimum", {0, 0, 140, 80}, "on", "on"},
                        {"one pixel too narrow", {0, 0, 139, 80}, "off", "off"},
                        {"too low", {0, 0, 300, 79}, "off", "on"},
                        {"no room at all", {0, 0, 50, 30}, "off", "off"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Handle f = vokcreateframe();
    const Handle ax = gfx::axes();
    voklinkobj(ax, f,
               {"normpos", row({0, 0, 1, 1}), "pixelpos", row({40, 20, -80, -40}), "minsize",
                row({60, 40})});
    const Handle h = gfx::uicontrol();
    // A minimum of 0 sets no limit in that direction, so a low frame does not hide the field.
    voklinkobj(
        h, f,
        {"normpos", row({0, 0, 1, 0}), "pixelpos", row({40, 0, -80, 20}), "minsize", row({60, 0})});
    const FrameRecord r = shownRecord(f, c.frame);
    PlotFrame(r, {r});
    EXPECT_EQ(text(ax, "Visible"), c.shown);
    EXPECT_EQ(text(h, "Visible"), c.fieldShown);
    const V p = prop(ax, "Position");
    if (std::string(c.shown) == "on") {
      EXPECT_EQ(p, (V{40, 20, c.frame[2] - 80, c.frame[3] - 40}));
    } else {
      // Out of the window with room for a title above its box.
      ASSERT_EQ(p.size(), 4u);
      // Hiding alone is not enough for an axes: its top edge must also lie at least 50 pixels
      // below the window.
      EXPECT_LE(p[1] + p[3], -50);
    }
  }
  // Without a minimum size even a sliver is shown.
  const Handle f = vokcreateframe();
  const Handle ax = gfx::axes();
  voklinkobj(ax, f, {"normpos", row({0, 0, 1, 1}), "pixelpos", row({40, 20, -80, -40})});
  const FrameRecord r = shownRecord(f, {0, 0, 90, 50});
  PlotFrame(r, {r});
  EXPECT_EQ(text(ax, "Visible"), "on");
  EXPECT_EQ(prop(ax, "Position"), (V{40, 20, 10, 10}));
}

TEST_F(LayoutEngineTest, ImagesGetSpreadDataAndControlsTheirEnabledState) {
  const Handle f = vokcreateframe();
  const Handle ax = gfx::axes();
  // The data have 4 and 3 values, and the image is to cover 40 by 30 pixels. Each value advances
  // by size / count, 40 / 4 and 30 / 3, so the last one starts a cell before the edge.
  const Handle im = gfx::image({"Parent", ax, "XData", row({1, 2, 3, 4}), "YData", row({1, 2, 3})});
  voklinkobj(im, f, {"normpos", row({0, 0, 0, 0}), "pixelpos", row({0, 0, 40, 30})});
  std::vector<Handle> ctl;
  // An object with 0 is always off, one with 1 follows the enabled state of its frame, and one
  // with 2 is on even in a disabled frame.
  for (double e : {0, 1, 2}) {
    ctl.push_back(gfx::uicontrol());
    voklinkobj(ctl.back(), f, {"enable", e});
  }
  const FrameRecord on = shownRecord(f, {0, 0, 100, 100}, {}, 1);
  PlotFrame(on, {on});
  EXPECT_EQ(prop(im, "XData"), (V{0, 10, 20, 30}));
  EXPECT_EQ(prop(im, "YData"), (V{0, 10, 20}));
  EXPECT_EQ(text(ctl[0], "Enable"), "off");
  EXPECT_EQ(text(ctl[1], "Enable"), "on");
  EXPECT_EQ(text(ctl[2], "Enable"), "on");
  const FrameRecord off = shownRecord(f, {0, 0, 100, 100}, {}, 0);
  PlotFrame(off, {off});
  EXPECT_EQ(text(ctl[0], "Enable"), "off");
  EXPECT_EQ(text(ctl[1], "Enable"), "off");
  EXPECT_EQ(text(ctl[2], "Enable"), "on");
}

TEST_F(LayoutEngineTest, InactiveFrameHidesAndMovesItsAxesOut) {
  const Handle f = vokcreateframe({"lineprops", voklineprops(), "title", "T", "exitbutton", 1});
  const Handle up = gfx::axes();
  const Handle down = gfx::axes();
  const Handle c = gfx::uicontrol();
  voklinkobj(up, f);
  voklinkobj(down, f);
  voklinkobj(c, f);
  vokresize(fig);
  // Set after the pass, so that these are the positions PlotFrame finds. One axes is inside the
  // window and the other already below it.
  gfx::set(up, "Position", row({20, 30, 200, 100}));
  gfx::set(down, "Position", row({20, -200, 200, 50}));
  FrameRecord r = shownRecord(f, {0, 0, 10, 10});
  r.activenode = false;
  PlotFrame(r, {r});
  // Only y changes: the top edge goes to -10, so y becomes -10 - 100 = -110. The other axes has
  // its top at -150 and is left where it is.
  EXPECT_EQ(prop(up, "Position"), (V{20, -110, 200, 100}));
  EXPECT_EQ(prop(down, "Position"), (V{20, -200, 200, 50}));
  for (Handle h : {f, c, up, gfx::getappdata(f, "titlehandle").scalarValue(),
                   gfx::getappdata(f, "exitbuttonhandle").scalarValue()})
    EXPECT_EQ(text(h, "Visible"), "off");
  // The border line is emptied rather than switched off.
  EXPECT_TRUE(gfx::get(gfx::getappdata(f, "linehandle").scalarValue(), "XData").isEmpty());
  // The next pass that finds it shown places everything again.
  vokresize(fig);
  // Only the local record was inactive; the frame itself was not changed, so a normal pass shows
  // its objects again.
  EXPECT_EQ(text(c, "Visible"), "on");
}

TEST_F(LayoutEngineTest, RefusedPositionIsReportedAndTheRestPlaced) {
  const Handle f = vokcreateframe();
  const Handle ax = gfx::axes();
  const Handle ln = gfx::line({"Parent", ax});  // a line has no Position to set
  const Handle after = gfx::uicontrol();
  voklinkobj(ln, f, {"normpos", row({0, 0, 0, 0}), "pixelpos", row({1, 2, 3, 4})});
  voklinkobj(after, f, {"normpos", row({0, 0, 0, 0}), "pixelpos", row({5, 6, 7, 8})});
  session->clearConsole();
  vokresize(fig);
  const std::vector<std::string> lines = session->lines();
  // Guards the fixed indices below. The number of property lines between header and footer is not
  // checked.
  ASSERT_GT(lines.size(), 8u);
  const std::string rule(67, '=');
  EXPECT_EQ(lines[0], rule);
  EXPECT_EQ(lines[1], rt::sprintf("Problem with setting the position of object : %.14f", {ln}));
  EXPECT_EQ(lines[2], "Proposed position                           : [1 2 3 4]");
  EXPECT_EQ(lines[3], " ");
  EXPECT_EQ(lines[4], "Object properties:");
  EXPECT_EQ(lines[5], " ");
  EXPECT_EQ(lines.back(), rule);
  EXPECT_EQ(lines[lines.size() - 2], " ");
  EXPECT_EQ(text(ln, "Visible"), "off");
  // This object was linked after the refused one, so its position shows that the loop went on.
  EXPECT_EQ(prop(after, "Position"), (V{5, 6, 7, 8}));
}

TEST_F(LayoutEngineTest, ThreeLevelTreeWithGridIsLaidOutEveryResize) {
  const Handle top = vokcreateframe();
  const Handle left =
      vokcreateframe(top, {"rank", 1, "pixelsize", row({300, 0}), "normsize", row({0, 1})});
  const Handle right = vokcreateframe(top, {"rank", 2, "title", "Map"});
  // No splithor is given here or for top, yet top puts its children side by side while left stacks
  // them, with rank 1 above.
  const Handle a = vokcreateframe(left, {"rank", 1, "title", "A", "lineprops", voklineprops()});
  const Handle b = vokcreateframe(left, {"rank", 2, "title", "B", "lineprops", voklineprops()});
  const Handle ctl = gfx::uicontrol();
  voklinkobj(ctl, a, {"normpos", row({0, 1, 0, 0}), "pixelpos", row({10, -30, 100, 20})});
  vokresize(fig);
  EXPECT_EQ(prop(left, "Position"), (V{0, 0, 300, 600}));
  // A titled frame loses 10.5 pixels at the top with the fixed text height of 17; left has no
  // title and keeps all 600.
  EXPECT_EQ(prop(right, "Position"), (V{300, 0, 500, 600 - 10.5}));
  EXPECT_EQ(prop(a, "Position"), (V{0, 300, 300, 300 - 10.5}));
  EXPECT_EQ(prop(b, "Position"), (V{0, 0, 300, 300 - 10.5}));
  // The y is tied to the top of the frame: 300 + 289.5 - 30 = 559.5.
  EXPECT_EQ(prop(ctl, "Position"), (V{10, 559.5, 100, 20}));
  gfx::resizeFigure(fig, 800, 400);
  vokresize(fig);
  // At a height of 400 frame a starts at 200 and is 189.5 high, so the control moves along to 200
  // + 189.5 - 30.
  EXPECT_EQ(prop(ctl, "Position"), (V{10, 359.5, 100, 20}));
}

}  // namespace
