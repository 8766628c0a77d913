#include "vokutils/labels.h"

#include <gtest/gtest.h>

#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using namespace pelmora;
using gfx::Handle;
using rt::Value;

class LabelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fig_ = gfx::figure({Value("Position"), Value::row({1, 1, 600, 400})});
    // 100 data units over 500 pixels both ways: 0.2 units per pixel.
    ax_ = gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"),
                     Value("Position"), Value::row({50, 50, 500, 300}), Value("XLim"),
                     Value::row({0, 100}), Value("YLim"), Value::row({0, 60})});
    line_ = gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value::row({10, 50, 50}),
                       Value("YData"), Value::row({10, 10, 50})});
  }
  std::vector<Handle> labels() const { return s_.allByTag("TEXTLABELSTR"); }
  Value position(Handle t) const { return gfx::get(t, "Position"); }

  gfxkit::Session s_;
  Handle fig_ = 0, ax_ = 0, line_ = 0;
};

TEST_F(LabelsTest, NearestPointOfTheObject) {
  struct Case {
    double x, y, ex, ey;
  };
  for (const Case& k : {Case{30, 14, 30, 10}, Case{0, 0, 10, 10}, Case{60, 80, 50, 50},
                        Case{52, 30, 50, 30}, Case{50, 10, 50, 10}}) {
    const auto [px, py] = projecton(line_, k.x, k.y);
    EXPECT_DOUBLE_EQ(px, k.ex) << k.x << "," << k.y;
    EXPECT_DOUBLE_EQ(py, k.ey) << k.x << "," << k.y;
  }
  // The same points as a column, and as the columns of a matrix (two separate polylines).
  gfx::set(line_,
           {Value("XData"), Value::col({10, 50, 50}), Value("YData"), Value::col({10, 10, 50})});
  EXPECT_EQ(projecton(line_, 30, 14), std::make_pair(30.0, 10.0));
  gfx::set(line_, {Value("XData"), Value::matrix({{0, 80}, {10, 90}}), Value("YData"),
                   Value::matrix({{0, 40}, {0, 40}})});
  EXPECT_EQ(projecton(line_, 85, 45), std::make_pair(85.0, 40.0));
  EXPECT_EQ(projecton(line_, 12, 5), std::make_pair(10.0, 0.0));
  const Handle dot = gfx::line(
      {Value("Parent"), Value(ax_), Value("XData"), Value(70), Value("YData"), Value(20)});
  EXPECT_EQ(projecton(dot, 3, 4), std::make_pair(70.0, 20.0));
}

TEST_F(LabelsTest, ClickShowsTheLabelAndClickingItRemovesIt) {
  voklabel(Value(line_), Value("A12"));
  EXPECT_TRUE(labels().empty());
  s_.pressAt(ax_, 30, 10.4);
  auto shown = labels();
  ASSERT_EQ(shown.size(), 2u);
  // Newest first: the text, then the arrow.
  const Handle arrow = shown[1], text = shown[0];
  EXPECT_EQ(gfx::get(arrow, "String").toString(), "\\leftarrow");
  EXPECT_EQ(gfx::get(text, "String").toString(), "    A12");
  EXPECT_NEAR(position(text)(1), 30, 1e-9);
  EXPECT_NEAR(position(text)(2), 10, 1e-9);
  // Default look: yellow bold 13; the arrow red, upright, left aligned, centred.
  EXPECT_TRUE(rt::isequal(gfx::get(text, "Color"), Value::row({1, 1, 0})));
  EXPECT_EQ(gfx::get(text, "FontWeight").toString(), "bold");
  EXPECT_EQ(gfx::get(text, "FontSize").scalarValue(), 13);
  EXPECT_TRUE(rt::isequal(gfx::get(arrow, "Color"), Value::row({1, 0, 0})));
  EXPECT_EQ(gfx::get(arrow, "HorizontalAlignment").toString(), "left");
  EXPECT_EQ(gfx::get(arrow, "VerticalAlignment").toString(), "middle");
  EXPECT_EQ(gfx::get(arrow, "FontAngle").toString(), "normal");
  EXPECT_EQ(gfx::get(arrow, "Parent").scalarValue(), ax_);

  // A second click moves it (one label per object); beyond the end it sits on the end vertex.
  s_.pressAt(ax_, 50.1, 50.4);
  shown = labels();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NEAR(position(shown[0])(1), 50, 1e-9);
  EXPECT_NEAR(position(shown[0])(2), 50, 1e-9);
  gfx::runCallbackProperty(shown[0], "ButtonDownFcn");
  EXPECT_TRUE(labels().empty());
  EXPECT_TRUE(gfx::ishandle(line_));
}

TEST_F(LabelsTest, TextsPerObject) {
  const Handle b =
      gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value(1), Value("YData"), Value(1)});
  const Handle c =
      gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value(2), Value("YData"), Value(2)});
  const Value three = Value::row({line_, b, c});
  auto texts = [&] {
    std::vector<std::string> out;
    for (Handle t : labels()) out.push_back(gfx::get(t, "String").toString());
    std::sort(out.begin(), out.end());
    return out;
  };
  voklabel(three, Value::charMatrix({"one", "two", "six"}),
           {Value("show"), Value("on"), Value("mode"), Value("text")});
  EXPECT_EQ(texts(), (std::vector<std::string>{" one", " six", " two"}));
  voklabel(three, Value::cellRow({Value("x"), Value("y"), Value("z")}),
           {Value("show"), Value("on"), Value("mode"), Value("text")});
  EXPECT_EQ(texts(), (std::vector<std::string>{" x", " y", " z"}));
  voklabel(three, Value("same"), {Value("show"), Value("on"), Value("mode"), Value("text")});
  EXPECT_EQ(texts(), (std::vector<std::string>{" same", " same", " same"}));
}

TEST_F(LabelsTest, ModesAndTextProperties) {
  voklabel(Value(line_), Value("y=x"),
           {Value("show"), Value("on"), Value("mode"), Value("text"), Value("col"), Value("k")});
  auto shown = labels();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(rt::isequal(gfx::get(shown[0], "Color"), Value::row({0, 0, 0})));
  EXPECT_EQ(gfx::get(shown[0], "FontSize").scalarValue(), 10);  // the run-time's default
  EXPECT_EQ(position(shown[0])(3), 9999);
  EXPECT_EQ(gfx::get(shown[0], "String").toString(), " y=x");

  voklabel(Value(line_), Value("boxed"), {Value("show"), Value("on"), Value("mode"), Value("box")});
  shown = labels();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(gfx::get(shown[0], "String").toString(), "boxed");
  EXPECT_EQ(gfx::get(shown[0], "FontWeight").toString(), "normal");
  EXPECT_EQ(gfx::get(shown[0], "LineStyle").toString(), "-");
  EXPECT_EQ(gfx::get(shown[0], "VerticalAlignment").toString(), "top");
  EXPECT_TRUE(rt::isequal(gfx::get(shown[0], "EdgeColor"), gfx::get(shown[0], "Color")));

  voklabel(Value(line_), Value("a"), {Value("show"), Value("on"), Value("color"), Value("b")});
  shown = labels();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(rt::isequal(gfx::get(shown[1], "Color"), Value::row({1, 0, 0})));  // the arrow
  EXPECT_TRUE(rt::isequal(gfx::get(shown[0], "Color"), Value::row({0, 0, 1})));

  // A background box for the text leaves the arrow without one: it must not hide the line.
  voklabel(Value(line_), Value("a"),
           {Value("show"), Value("on"), Value("BackgroundColor"), Value::row({0, 0, 0})});
  shown = labels();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(rt::isequal(gfx::get(shown[0], "BackgroundColor"), Value::row({0, 0, 0})));
  EXPECT_EQ(gfx::get(shown[1], "BackgroundColor").toString(), "none");

  try {
    voklabel(Value(line_), Value("a"), {Value("show"), Value("on"), Value("mode"), Value("big")});
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "illegal value for parameter mode, use 'arrow' 'text' or 'box'");
  }
  EXPECT_TRUE(labels().empty());
}

TEST_F(LabelsTest, EmptyTextKeepsTheButtonDownCallback) {
  const Value own = Value("disp_something");
  gfx::set(line_, "ButtonDownFcn", own);
  voklabel(Value(line_), Value(""));
  EXPECT_TRUE(rt::isequal(gfx::get(line_, "ButtonDownFcn"), own));
  EXPECT_TRUE(labels().empty());
  voklabel(Value(line_), Value(""), {Value("show"), Value("on")});
  EXPECT_EQ(labels().size(), 2u);
  EXPECT_TRUE(rt::isequal(gfx::get(line_, "ButtonDownFcn"), own));
  EXPECT_TRUE(rt::isequal(gfx::getappdata(line_, "prevbuttond"), own));
  voklabel(Value(line_), Value("t"), {Value("buttond"), Value("off")});
  EXPECT_TRUE(rt::isequal(gfx::get(line_, "ButtonDownFcn"), own));
}

TEST_F(LabelsTest, DeletingTheObjectDeletesItsLabelAndRunsTheEarlierDeleteCallback) {
  int ran = 0;
  rt::ValueList args;
  const Value earlier =
      rt::functionRef("earlier", [&](const rt::ValueList& a, int) -> rt::ValueList {
        ++ran;
        args = a;
        return {};
      });
  gfx::set(line_, "DeleteFcn", earlier);
  voklabel(Value(line_), Value("L"), {Value("show"), Value("on")});
  EXPECT_EQ(rt::func2str(gfx::get(line_, "DeleteFcn")), "deletelabel");
  EXPECT_EQ(labels().size(), 2u);
  gfx::deleteObject(line_);
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(args.empty());  // a bare reference is called without arguments
}

TEST_F(LabelsTest, EarlierDeleteCallbackKinds) {
  int ran = 0;
  rt::ValueList args;
  rt::Registry::add("labelgone", -1, 0, [&](const rt::ValueList& a, int) -> rt::ValueList {
    ++ran;
    args = a;
    return {};
  });
  gfx::set(line_, "DeleteFcn", Value::cellRow({rt::functionRef("labelgone"), Value(5)}));
  voklabel(Value(line_), Value("L"), {Value("show"), Value("on")});
  gfx::deleteObject(line_);
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_TRUE(args[0].isEmpty());
  EXPECT_EQ(args[2].scalarValue(), 5);

  const Handle l2 =
      gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value(1), Value("YData"), Value(1)});
  gfx::set(l2, "DeleteFcn", Value("labelgone;"));
  voklabel(Value(l2), Value("L"), {Value("show"), Value("on")});
  gfx::deleteObject(l2);
  EXPECT_EQ(ran, 2);

  const Handle l3 =
      gfx::line({Value("Parent"), Value(ax_), Value("XData"), Value(1), Value("YData"), Value(1)});
  voklabel(Value(l3), Value("L"), {Value("show"), Value("on")});
  gfx::setappdata(l3, "prevdeletef", Value(3));
  gfx::deleteObject(l3);  // the dispatcher prints the error and goes on
  EXPECT_NE(s_.consoleText().find("illegal delete function"), std::string::npos);
  rt::Registry::remove("labelgone");
}

TEST_F(LabelsTest, LabellingTwiceAfterShowingStoresNoDeleteCallback) {
  voklabel(Value(line_), Value("L"), {Value("show"), Value("on")});
  voklabel(Value(line_), Value("M"));
  EXPECT_TRUE(labels().empty());  // the shown label went with the new labelling
  const Value prev = gfx::getappdata(line_, "prevdeletef");
  EXPECT_TRUE(prev.isEmpty());
  EXPECT_TRUE(prev.isChar());
}

TEST(LabelBackdrop, TheBackgroundWhereTheTextReadsOnItElseBlackOrWhite) {
  const Value black = Value::row({0, 0, 0}), white = Value::row({1, 1, 1});
  const struct {
    const char* what;
    Value text, back, want;
  } cases[] = {
      {"yellow on the black map", Value::row({1, 1, 0}), black, black},
      {"magenta on the black map", Value::row({1, 0, 1}), black, black},
      {"blue on the black map", Value::row({0, 0, 1}), black, white},
      {"black on the black map", black, black, white},
      {"white on a white map", white, white, black},
      {"blue on a white map", Value::row({0, 0, 1}), white, white},
      {"yellow on a grey map", Value::row({1, 1, 0}), Value::row({0.6, 0.6, 0.6}), black},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(rt::isequal(labelBackdrop(k.text, k.back), k.want));
  }
}

TEST_F(LabelsTest, PixelsToDataUnits) {
  const Handle f2 = gfx::figure({Value("Position"), Value::row({1, 1, 1000, 400})});
  gfx::axes({Value("Parent"), Value(f2), Value("Position"), Value::row({0, 0, 0.5, 1}),
             Value("XLim"), Value::row({0, 1000}), Value("YLim"), Value::row({0, 100})});
  const auto [X, Y] =
      pix2norm(Value::row({10, 20}), Value::row({0, 0}), Value::row({1, 3}), Value(4));
  EXPECT_TRUE(rt::isequal(X, Value::row({12, 26})));
  EXPECT_TRUE(rt::isequal(Y, Value::row({1, 1})));
  EXPECT_EQ(gfx::get(gfx::gca(), "Units").toString(), "normalized");
}

}  // namespace
