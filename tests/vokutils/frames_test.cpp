#include <cmath>

#include "layout_test_util.h"
#include "runtime/registry.h"

namespace {

using namespace layouttest;
using namespace pelmora;

using FramesTest = LayoutTest;

TEST_F(FramesTest, TreeTopDefaultsAndEntryOrder) {
  const Handle f = vokcreateframe();
  EXPECT_EQ(gfx::get(f, "Parent").scalarValue(), fig);
  EXPECT_EQ(text(f, "Style"), "frame");
  EXPECT_EQ(app(f, "normposition"), (V{0, 0, 1, 1}));
  EXPECT_EQ(app(f, "pixelposition"), (V{0, 0, 0, 0}));
  EXPECT_EQ(app(f, "splithor"), V{1});
  EXPECT_EQ(app(f, "border"), V{0});
  EXPECT_EQ(app(f, "normsize"), (V{1, 1}));
  EXPECT_EQ(app(f, "pixelsize"), (V{0, 0}));
  EXPECT_EQ(app(f, "rank"), V{0});
  EXPECT_EQ(app(f, "treetop"), V{1});
  EXPECT_EQ(app(f, "parenthandle"), V{fig});
  EXPECT_EQ(gfx::getappdata(f).fieldNames(), layoutFrameEntries());
  EXPECT_EQ(layoutFrameEntries().size(), 24u);
}

TEST_F(FramesTest, TheBackgroundOfAnAxesIsWhatShowsBehindIt) {
  gfx::set(fig, "Color", row({0.8, 0.8, 0.8}));
  const Handle black = vokcreateframe({"patchprops", vokpatchprops({"FaceColor", row({0, 0, 0})})});
  const Handle bare = vokcreateframe();
  const struct {
    const char* what;
    const char* visible;
    Handle frame;
    V want;
  } cases[] = {
      {"a drawn axes: its own colour", "on", black, {1, 1, 1}},
      {"a hidden axes over a frame's patch: the patch", "off", black, {0, 0, 0}},
      {"a hidden axes in a frame without a patch: the window", "off", bare, {0.8, 0.8, 0.8}},
      {"a hidden axes in no frame: the window", "off", 0, {0.8, 0.8, 0.8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Handle ax = gfx::axes({"Color", row({1, 1, 1}), "Visible", c.visible});
    if (c.frame != 0) voklinkobj(ax, c.frame);
    EXPECT_EQ(axesBackground(ax).toDoubles(), c.want);
  }
}

TEST_F(FramesTest, ChildSplitAlternatesAndStackRanksAreNegated) {
  const Handle top = vokcreateframe();
  const Handle stack = vokcreateframe(top, {});
  const Handle row = vokcreateframe(stack, {});
  EXPECT_EQ(app(stack, "splithor"), V{0});
  EXPECT_EQ(app(stack, "border"), V{1});
  EXPECT_EQ(app(stack, "treetop"), V{0});
  EXPECT_TRUE(gfx::getappdata(stack, "normposition").isEmpty());
  EXPECT_EQ(app(row, "splithor"), V{1});
  for (double r : {1, 2, 3}) {
    const Handle c = vokcreateframe(stack, {"rank", r});
    EXPECT_EQ(app(c, "rank"), V{-r});
  }
  EXPECT_EQ(app(vokcreateframe(row, {"rank", 3}), "rank"), V{3});
}

TEST_F(FramesTest, AbbreviatedNamesAndRefusedValues) {
  const Handle f = vokcreateframe({"norms", row({2, 1}), "pixels", row({5, 6})});
  EXPECT_EQ(app(f, "normsize"), (V{2, 1}));
  EXPECT_EQ(app(f, "pixelsize"), (V{5, 6}));
  struct Case {
    rt::ValueList args;
    const char* message;
  };
  const Case cases[] = {
      {{"exit", 1}, "Ambiguous attribute value: exit"},
      {{"pixel", row({1, 2})}, "Ambiguous attribute value: pixel"},
      {{"normsize", row({1, 2, 3})}, "Invalid value for attribute 'normsize'"},
      {{"pixelposition", row({1, 2})}, "Invalid value for attribute 'pixelposition'"},
      {{"active", 2}, "Invalid value for attribute 'active'"},
      {{"slider", Value()}, "Slider property should be a valid handle"},
      {{"rank"}, "Invalid parameter/value pair arguments."},
  };
  for (const Case& c : cases) {
    try {
      vokcreateframe(c.args);
      ADD_FAILURE() << c.message;
    } catch (const rt::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  const Handle push = gfx::uicontrol({"Style", "pushbutton"});
  EXPECT_THROW(
      try {
        vokcreateframe({"slider", push});
      } catch (const rt::Error& e) {
        EXPECT_STREQ(e.what(), "Slider property should be a handle of a slider object");
        throw;
      },
      rt::Error);
}

TEST_F(FramesTest, SliderBecomesScrollBarWithResizeCommand) {
  const Handle s = gfx::uicontrol({"Style", "slider"});
  const Handle f = vokcreateframe({"slider", s});
  EXPECT_EQ(app(f, "slider"), V{s});
  EXPECT_EQ(text(s, "Callback"), "vokresize");
}

TEST_F(FramesTest, TitleRaisesTopMarginAndKeepsItsColour) {
  gfx::set(fig, "Color", row({0.5, 0.5, 0.5}));
  const Handle f = vokcreateframe({"title", "Parameters", "backgroundcolor", row({0, 0, 1})});
  const Handle ht = gfx::getappdata(f, "titlehandle").scalarValue();
  EXPECT_EQ(text(ht, "Style"), "text");
  EXPECT_EQ(text(ht, "String"), "Parameters");
  EXPECT_EQ(text(ht, "HorizontalAlignment"), "center");
  EXPECT_EQ(prop(ht, "BackgroundColor"), (V{0.5, 0.5, 0.5}));
  EXPECT_EQ(prop(f, "BackgroundColor"), (V{0, 0, 1}));
  EXPECT_EQ(prop(ht, "Position")[2], 54);  // extent 50 + 4
  EXPECT_EQ(prop(ht, "Position")[3], 17);
  EXPECT_EQ(app(f, "minmarges"), (V{0, 0, 0, 10.5}));  // 17 / 2 + 2
  const Handle g = vokcreateframe({"title", "T", "minmarges", row({1, 2, 3, 20})});
  EXPECT_EQ(app(g, "minmarges"), (V{1, 2, 3, 20}));
}

TEST_F(FramesTest, BorderLineWithShadowsAndPatch) {
  const Handle before = vokcreateframe({"border", 1, "lineprops", voklineprops()});
  const Handle after = vokcreateframe({"lineprops", voklineprops(), "border", 1});
  EXPECT_EQ(app(before, "border"), V{0});
  EXPECT_EQ(app(after, "border"), V{1});
  const Handle ax = gfx::getappdata(fig, "frameaxis").scalarValue();
  EXPECT_EQ(text(ax, "Visible"), "off");
  EXPECT_EQ(text(ax, "HandleVisibility"), "callback");
  EXPECT_EQ(text(ax, "NextPlot"), "add");
  EXPECT_EQ(vok_initialize_axis(fig), ax);
  const Handle line = gfx::getappdata(before, "linehandle").scalarValue();
  const std::vector<double> shadows = app(before, "shadowlinehandle");
  ASSERT_EQ(shadows.size(), 2u);
  EXPECT_EQ(prop(shadows[0], "Color"), (V{1, 1, 1}));
  EXPECT_EQ(gfx::get(line, "Parent").scalarValue(), ax);
  EXPECT_EQ(prop(line, "Color"), (V{0.6758, 0.6602, 0.6016}));
  // The border line lies above its shadows: it was made after them.
  EXPECT_GT(line, shadows[1]);
  const Handle plain = vokcreateframe({"lineprops", voklineprops({"Shad", 0, "Color", "r"})});
  EXPECT_TRUE(gfx::getappdata(plain, "shadowlinehandle").isEmpty());
  const Handle p = vokcreateframe({"patchprops", vokpatchprops({"FaceColor", row({1, 1, 0})})});
  EXPECT_EQ(app(p, "border"), V{0});
  EXPECT_EQ(prop(gfx::getappdata(p, "patchhandle").scalarValue(), "FaceColor"), (V{1, 1, 0}));
}

TEST_F(FramesTest, PropertyRecordsMatchNamesAndRefuseAmbiguousOnes) {
  const Value lp = voklineprops();
  EXPECT_EQ(lp.fieldNames(), (std::vector<std::string>{"XData", "YData", "Color", "HitTest",
                                                       "LineWidth", "Shadowed"}));
  EXPECT_EQ(voklineprops({"linew", 3}).field("LineWidth").scalarValue(), 3);
  EXPECT_EQ(vokpatchprops().field("FaceColor").toString(), "none");
  EXPECT_THROW(voklineprops({"Marker", "o"}), rt::Error);
  EXPECT_THROW(vokpatchprops({"CData", 1}), rt::Error);
  EXPECT_THROW(voklineprops({"XData", 1}), rt::Error);
  EXPECT_THROW(voklineprops({"Color"}), rt::Error);
}

TEST_F(FramesTest, RecordsFromFilesLoseEverythingThatWouldRun) {
  const Value fromFile = Value::record({{"XData", row({1, 2})},
                                        {"Color", row({0, 1, 0})},
                                        {"ButtonDownFcn", Value("delete(gcf)")},
                                        {"CreateFcn", Value("close all")},
                                        {"DeleteFcn", Value("close all")},
                                        {"buttond", Value("close all")},
                                        {"Shadowed", Value(0)}});
  const Value lp = voklineprops_fromfile(fromFile);
  for (const char* n : {"ButtonDownFcn", "CreateFcn", "DeleteFcn", "buttond"})
    EXPECT_FALSE(lp.isField(n)) << n;
  EXPECT_EQ(nums(lp.field("Color")), (V{0, 1, 0}));
  EXPECT_EQ(nums(lp.field("XData")), (V{1, 2}));
  EXPECT_EQ(lp.field("Shadowed").scalarValue(), 0);
  const Value pp = vokpatchprops_fromfile(Value::record(
      {{"FaceColor", Value("r")}, {"WindowButtonDownFcn", Value("x")}, {"DeleteFcn", Value("x")}}));
  EXPECT_EQ(pp.fieldNames(),
            (std::vector<std::string>{"XData", "YData", "FaceColor", "HitTest", "LineWidth"}));
  EXPECT_EQ(vokpatchprops_fromfile(Value(3)).fieldNames(), vokpatchprops().fieldNames());
}

TEST_F(FramesTest, LinkedObjectDefaultsAndLists) {
  const Handle f = vokcreateframe();
  const Handle c = gfx::uicontrol({"Style", "edit", "Enable", "inactive", "Units", "normalized"});
  const Handle t = gfx::text({"String", "label"});
  const Handle off = gfx::uicontrol({"Visible", "off", "Enable", "off"});
  voklinkobj(c, f, {"row", 2, "COL", 3});
  voklinkobj(t, f);
  voklinkobj(off, f);
  voklinkobj(off, f);  // listed twice
  EXPECT_EQ(app(c, "normpos"), (V{0.1, 0.1, 0, 0}));
  EXPECT_EQ(app(c, "pixelpos"), (V{UNITIALIZEDX, 0, 20, 50}));
  EXPECT_EQ(app(c, "visible"), V{1});
  EXPECT_EQ(app(c, "enable"), V{2});
  EXPECT_EQ(app(off, "enable"), V{0});
  EXPECT_EQ(app(off, "visible"), V{0});
  EXPECT_EQ(app(c, "row"), V{2});
  EXPECT_EQ(app(c, "col"), V{3});
  EXPECT_EQ(text(c, "Units"), "pixels");
  EXPECT_EQ(text(t, "Units"), "pixels");
  EXPECT_FALSE(gfx::isappdata(t, "enable"));
  EXPECT_EQ(app(f, "children"), (V{c, off, off}));
  EXPECT_EQ(app(f, "textchildren"), V{t});
  EXPECT_THROW(voklinkobj(c, 12345.5), rt::Error);
  const Handle plainFrame = gfx::uicontrol({"Style", "frame"});
  try {
    voklinkobj(c, plainFrame);
    ADD_FAILURE();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Invalid frame handle argument");
  }
  EXPECT_EQ(voklistframehandles(fig), std::vector<Handle>{f});
}

TEST_F(FramesTest, InnerPixelSizeAndNaturalSizes) {
  const Handle f = vokcreateframe({"minmarges", row({10, 10, 10, 20})});
  EXPECT_EQ(nums(vokinnerpixelsize(f, row({100, 0}))), (V{120, 0}));
  EXPECT_EQ(app(f, "pixelsize"), (V{120, 0}));
  const std::vector<double> n = nums(vokinnerpixelsize(f, row({NAN, 40})));
  EXPECT_TRUE(std::isnan(n[0]));
  EXPECT_EQ(n[1], 70);
  struct Case {
    const char* style;
    double w, h;
  };
  for (const Case& c :
       {Case{"popupmenu", 85, 23}, Case{"pushbutton", 58, 17}, Case{"checkbox", 70, 17},
        Case{"edit", 58, 19}, Case{"listbox", 75, 19}, Case{"text", 50, 17}}) {
    const Handle h = gfx::uicontrol({"Style", c.style, "String", "x"});
    EXPECT_EQ(nums(getuicpos(h)), (V{0, 0, c.w, c.h})) << c.style;
  }
  const Handle ax = gfx::axes();
  const Handle t = gfx::text({"Parent", ax, "String", "x", "Units", "pixels"});
  EXPECT_EQ(nums(getuicpos(t)), prop(t, "Extent"));
}

TEST_F(FramesTest, CloseButtonUsesBuiltInIconWhenNoBitmapExists) {
  const Handle f = vokcreateframe({"exitbutton", 1});
  const Handle hb = gfx::getappdata(f, "exitbuttonhandle").scalarValue();
  EXPECT_EQ(text(hb, "TooltipString"), "Close frame");
  EXPECT_EQ(text(hb, "Callback"), "vokframeonoff");
  EXPECT_EQ(gfx::get(hb, "UserData").scalarValue(), f);
  EXPECT_EQ(prop(hb, "Position"), (V{10, 10, 19, 20}));
  EXPECT_EQ(gfx::get(hb, "CData").dims(), (rt::Dims{17, 18, 3}));
  EXPECT_EQ(app(f, "minmarges")[3], 12);  // 20 / 2 + 2
  EXPECT_EQ(session->lines().front(), "De files cross.bmp en cross.bpp zijn niet gevonden");
  // Pressing it switches the frame off.
  gfx::set(hb, "Visible", "on");
  gfx::click(hb);
  EXPECT_EQ(app(f, "active"), V{0});
}

}  // namespace
