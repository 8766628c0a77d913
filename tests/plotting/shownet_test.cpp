#include "plotting/shownet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/error_text.h"
#include "runtime/format.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::Handle;
using rt::Value;

std::vector<double> nums(Handle h, const char* p) {
  return gfx::get(h, p).toDoubles();
}
std::string prop(Handle h, const char* p) {
  return gfx::get(h, p).toString();
}
std::vector<Handle> tagged(const std::string& t) {
  return gfx::findByTag(t, 0, true);
}

Value nodes() {
  return Value::matrix({{7, 0, 0}, {1234, 100, 0}, {20, 0, 100}, {21, 100, 100}});
}
Value links() {
  return Value::matrix({{1, 7, 1234}, {2, 1234, 21}, {3, 20, 7}});
}

void expectSame(const std::vector<double>& a, const std::vector<double>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(b[i]))
      EXPECT_TRUE(std::isnan(a[i])) << i;
    else
      EXPECT_EQ(a[i], b[i]) << i;
  }
}

class ShownetTest : public ::testing::Test {
 protected:
  gfxkit::Session s;
  Handle ax = gfx::gca();
};

TEST_F(ShownetTest, FourObjectsWithTheirStyles) {
  pelmora::shownet(nodes(), links(), Value(20), Value::row({21, 7}));
  const Handle n = tagged("NODES").front(), l = tagged("LINES").front();
  const Handle o = tagged("ORIGS").front(), d = tagged("DESTIS").front();
  for (Handle h : {n, l, o, d}) {
    EXPECT_EQ(prop(h, "HitTest"), "off");
    EXPECT_EQ(gfx::axesOf(h), ax);
  }
  EXPECT_EQ(nums(n, "XData"), (std::vector<double>{0, 100, 0, 100}));
  EXPECT_EQ(prop(n, "Marker"), ".");
  EXPECT_EQ(prop(n, "LineStyle"), "none");
  EXPECT_EQ(gfx::get(n, "MarkerSize").scalarValue(), 20);
  EXPECT_EQ(prop(n, "EraseMode"), "normal");
  const double nan = std::nan("");
  // Link k is points 3k-2 and 3k-1.
  expectSame(nums(l, "XData"), {0, 100, nan, 100, 100, nan, 0, 0, nan});
  expectSame(nums(l, "YData"), {0, 0, nan, 0, 100, nan, 100, 0, nan});
  EXPECT_EQ(prop(l, "LineStyle"), "-");
  const auto lc = nums(l, "Color");
  EXPECT_NEAR(lc[0], 0.694, 1e-12);
  EXPECT_EQ(nums(o, "YData"), std::vector<double>{100});
  EXPECT_EQ(gfx::get(o, "MarkerSize").scalarValue(), 15);
  EXPECT_EQ(nums(d, "XData"), (std::vector<double>{100, 0}));
  EXPECT_EQ(prop(d, "Marker"), "o");
  EXPECT_EQ(gfx::get(d, "MarkerSize").scalarValue(), 10);
  const auto dc = nums(d, "Color");
  EXPECT_NEAR(dc[1], 1, 1e-12);
  EXPECT_NEAR(dc[0], 0.4, 1e-12);
}

TEST_F(ShownetTest, SameSuffixReplacesOtherSuffixCoexists) {
  pelmora::shownet(nodes(), links(), Value(20), Value(21));
  pelmora::shownet(nodes(), Value::matrix({{1, 7, 1234}}), Value(20), Value(21));
  EXPECT_EQ(tagged("LINES").size(), 1u);
  EXPECT_EQ(nums(tagged("LINES").front(), "XData").size(), 3u);
  EXPECT_EQ(tagged("NODES").size(), 1u);
  pelmora::shownet(nodes(), links(), Value(), Value(), "b");
  EXPECT_EQ(tagged("LINES").size(), 1u);
  EXPECT_EQ(tagged("LINESb").size(), 1u);
  EXPECT_EQ(tagged("ORIGS").size(), 1u);
  EXPECT_TRUE(tagged("ORIGSb").empty());  // no origins, no origin object
  EXPECT_TRUE(tagged("DESTISb").empty());
}

TEST_F(ShownetTest, EmptyNodeTableOnlyDeletes) {
  pelmora::shownet(nodes(), links(), Value(20), Value(21));
  pelmora::shownet(Value(), Value(), Value(20), Value(21));
  for (const char* t : {"NODES", "LINES", "ORIGS", "DESTIS"}) EXPECT_TRUE(tagged(t).empty()) << t;
}

TEST_F(ShownetTest, UnknownIdRaisesAndKeepsThePreviousDrawing) {
  pelmora::shownet(nodes(), links(), Value(20), Value(21));
  const struct {
    Value lnks, origs, destis;
    const char* message;
  } cases[] = {
      {Value::matrix({{1, 7, 99}}), Value(20), Value(21),
       "shownet: node ID 99 is not in the node table"},
      {links(), Value(55), Value(21), "shownet: zone ID 55 is not in the node table"},
      {links(), Value(20), Value(66), "shownet: zone ID 66 is not in the node table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(testkit::errorOf([&] { pelmora::shownet(nodes(), c.lnks, c.origs, c.destis); }),
              c.message);
    EXPECT_EQ(nums(tagged("LINES").front(), "XData").size(), 9u);
    EXPECT_EQ(tagged("ORIGS").size(), 1u);
  }
  EXPECT_EQ(testkit::errorOf([&] { pelmora::shownet(Value(), links()); }),
            "shownet: node ID 7 is not in the node table");
  EXPECT_EQ(tagged("NODES").size(), 1u);
}

TEST_F(ShownetTest, SparseAndFractionalIdsAreLookedUpToo) {
  // IDs far apart (and one not whole) take the hashed look-up instead of the direct table.
  const Value nds = Value::matrix({{1e9, 0, 0}, {-2.5, 10, 0}, {7, 10, 10}, {1e9, 99, 99}});
  pelmora::shownet(nds, Value::matrix({{1, 1e9, -2.5}, {2, 7, 1e9}}), Value(-2.5), Value(7));
  const double nan = std::nan("");
  expectSame(nums(tagged("LINES").front(), "XData"), {0, 10, nan, 10, 0, nan});
  EXPECT_EQ(nums(tagged("ORIGS").front(), "XData"), std::vector<double>{10});
  EXPECT_EQ(testkit::errorOf([&] {
              pelmora::shownet(nds, Value::matrix({{1, 1e9, 8}}));
            }),
            "shownet: node ID 8 is not in the node table");
  // Whole IDs: the direct table, with a gap and a duplicate (the first row wins).
  const Value dense = Value::matrix({{5, 0, 0}, {9, 1, 1}, {5, 2, 2}});
  pelmora::shownet(dense, Value::matrix({{1, 9, 5}}));
  expectSame(nums(tagged("LINES").front(), "XData"), {1, 0, nan});
  EXPECT_EQ(testkit::errorOf([&] {
              pelmora::shownet(dense, Value::matrix({{1, 6, 5}}));
            }),
            "shownet: node ID 6 is not in the node table");
}

TEST_F(ShownetTest, LinelabelMarksEverySegmentAlongItsDirection) {
  const Handle l = gfx::line({Value("XData"), Value::row({0, 10, 10}), Value("YData"),
                              Value::row({0, 0, 10}), Value("Color"), Value::row({1, 0, 0})});
  pelmora::linelabel(Value(l), {Value("tag"), Value("linkindic")});
  auto texts = tagged("linkindic");
  ASSERT_EQ(texts.size(), 2u);
  const Handle first = texts[1], second = texts[0];
  EXPECT_EQ(nums(first, "Position"), (std::vector<double>{5, 0, 0}));
  EXPECT_EQ(gfx::get(first, "Rotation").scalarValue(), 0);
  EXPECT_EQ(nums(second, "Position"), (std::vector<double>{10, 5, 0}));
  EXPECT_EQ(gfx::get(second, "Rotation").scalarValue(), 90);
  EXPECT_EQ(prop(first, "String"), "\\rightarrow");
  EXPECT_EQ(prop(first, "VerticalAlignment"), "top");
  EXPECT_EQ(prop(first, "HorizontalAlignment"), "center");
  EXPECT_EQ(nums(first, "Color"), (std::vector<double>{1, 0, 0}));
}

TEST_F(ShownetTest, LinelabelSkipsBreaksAndTakesTheFirstColour) {
  const double nan = std::nan("");
  const Handle a =
      gfx::line({Value("XData"), Value::row({0, 1, nan, 3, 4}), Value("YData"),
                 Value::row({0, 0, nan, 0, 0}), Value("Color"), Value::row({0, 1, 0})});
  const Handle b = gfx::line(
      {Value("XData"), Value(5), Value("YData"), Value(5), Value("Color"), Value::row({0, 0, 1})});
  const Handle c = gfx::line({Value("XData"), Value::row({0, 0}), Value("YData"),
                              Value::row({0, -2}), Value("Color"), Value::row({0, 0, 1})});
  const std::string label = rt::sprintf("%d \\\\rightarrow", {Value(7)});
  pelmora::linelabel(Value::row({a, b, c}), {Value("str"), Value(label), Value("Tag"), Value("t"),
                                             Value("rot"), Value(45)});
  const auto texts = tagged("t");
  ASSERT_EQ(texts.size(), 3u);  // two of the broken line, none of the single point, one more
  for (Handle t : texts) {
    EXPECT_EQ(prop(t, "String"), "7 \\rightarrow");
    EXPECT_EQ(nums(t, "Color"), (std::vector<double>{0, 1, 0}));
  }
  EXPECT_EQ(gfx::get(texts[0], "Rotation").scalarValue(), -90);
  EXPECT_EQ(gfx::get(texts[1], "Rotation").scalarValue(), 0);
}

TEST_F(ShownetTest, LinelabelOptionErrors) {
  const Handle l =
      gfx::line({Value("XData"), Value::row({0, 1}), Value("YData"), Value::row({0, 1})});
  const std::size_t before = gfx::findall({Value("Type"), Value("text")}).size();
  const struct {
    rt::ValueList opts;
    const char* message;
  } cases[] = {{{Value("colr"), Value("r")}, "Invalid attribute: colr"},
               {{Value("f"), Value(8)}, "Ambiguous attribute value: f"},
               {{Value("Color")}, "Invalid parameter/value pair arguments."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(testkit::errorOf([&] { pelmora::linelabel(Value(l), c.opts); }), c.message);
  }
  EXPECT_EQ(gfx::findall({Value("Type"), Value("text")}).size(), before);
}

}  // namespace
