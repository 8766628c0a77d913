// What the painter does for large drawings: dense batches of wide lines drawn one pixel wide,
// markers of large lines stamped, and list boxes that paint only the rows in view.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPicture>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "runtime/value.h"

namespace {

using LargeBatches = qtkit::QtTest;
using rt::Value;

// Rows of column x that are not white.
int inkRows(const QImage& img, int x) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) n += img.pixel(x, y) != qRgb(255, 255, 255);
  return n;
}

// A figure of 400 x 300 pixels whose axes map x and y 1:1 to pixels, holding horizontal segments
// of `len` pixels side by side at y = 150 (one per `len`, NaN-broken), width 2 points.
gfx::Handle segments(std::size_t count, double len) {
  const gfx::Handle fig =
      gfx::figure({Value("Units"), Value("pixels"), Value("Position"), Value::row({1, 1, 400, 300}),
                   Value("Color"), Value::row({1, 1, 1}), Value("Visible"), Value("off")});
  gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("normalized"), Value("Position"),
             Value::row({0, 0, 1, 1}), Value("XLim"), Value::row({0, 400}), Value("YLim"),
             Value::row({0, 300}), Value("Visible"), Value("off")});
  std::vector<double> x, y;
  for (std::size_t k = 0; k < count; ++k) {
    const double x0 = std::fmod(double(k) * len, 380) + 10;
    x.insert(x.end(), {x0, x0 + len * 0.9, NAN});
    y.insert(y.end(), {150, 150, NAN});
  }
  gfx::line({Value("XData"), Value::row(x), Value("YData"), Value::row(y), Value("LineWidth"),
             Value(2), Value("Color"), Value::row({0, 0, 0})});
  return fig;
}

TEST_F(LargeBatches, DenseWideLinesAreDrawnOnePixelWide) {
  const struct {
    const char* name;
    std::size_t count;
    double len;
    bool thin;
  } cases[] = {{"few long segments", 10, 38, false},
               {"many long segments", 30000, 38, false},
               {"many short segments", 30000, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::resetModel();
    const gfx::Handle fig = segments(c.count, c.len);
    const QImage img = gfx::qt::renderFigure(fig);
    // 2 points are 2.67 pixels: three rows of ink, or one when thinned.
    const int rows = inkRows(img, 200);
    if (c.thin)
      EXPECT_EQ(rows, 1);
    else
      EXPECT_GE(rows, 2);
  }
}

// Markers of a line of more than 20,000 points (drawn without antialiasing) go straight into
// the image where they lie inside the clip: the pixels are those the painter draws when it
// blends the same stamps itself, which it does on a recorded picture played back on an image.
// The markers cover a filled band and the axes' clip edges, in three shapes and colours.
TEST_F(LargeBatches, LargeMarkerLinesDrawTheStampsThePainterDraws) {
  const struct {
    const char* marker;
    double r, g, b;
  } cases[] = {{".", 0.4, 0.694, 0.4}, {"o", 0.4, 1, 0.4}, {"s", 0.2, 0.3, 0.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    gfx::resetModel();
    const gfx::Handle fig = gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                                         Value::row({1, 1, 400, 300}), Value("Color"),
                                         Value::row({1, 1, 1}), Value("Visible"), Value("off")});
    gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("pixels"), Value("Position"),
               Value::row({20, 30, 350, 240}), Value("XLim"), Value::row({0, 100}), Value("YLim"),
               Value::row({0, 100}), Value("Visible"), Value("off")});
    gfx::rectangle({Value("Position"), Value::row({-10, 40, 120, 30}), Value("FaceColor"),
                    Value::row({0.9, 0.1, 0.1}), Value("EdgeColor"), Value("none")});
    std::vector<double> x, y;
    for (int k = 0; k < 25000; ++k) {
      x.push_back(-3 + 106 * std::fmod(k * 0.6180339887, 1.0));
      y.push_back(-3 + 106 * std::fmod(k * 0.7548776662, 1.0));
    }
    gfx::line({Value("XData"), Value::row(x), Value("YData"), Value::row(y), Value("LineStyle"),
               Value("none"), Value("Marker"), Value(c.marker), Value("MarkerSize"), Value(6),
               Value("Color"), Value::row({c.r, c.g, c.b})});
    const QImage direct = gfx::qt::renderFigure(fig);
    QPicture picture;
    {
      QPainter p(&picture);
      gfx::qt::paintFigurePicture(p, fig);
    }
    QImage played(direct.size(), QImage::Format_ARGB32_Premultiplied);
    played.fill(Qt::white);
    {
      QPainter p(&played);
      p.drawPicture(0, 0, picture);
    }
    EXPECT_TRUE(played.convertToFormat(QImage::Format_RGB32) == direct);
  }
}

TEST_F(LargeBatches, AListBoxPaintsTheRowsFromItsTop) {
  gfx::resetModel();
  const gfx::Handle fig =
      gfx::figure({Value("Units"), Value("pixels"), Value("Position"), Value::row({1, 1, 200, 120}),
                   Value("Visible"), Value("off")});
  std::vector<std::string> rows;
  for (int k = 1; k <= 100000; ++k) rows.push_back(std::to_string(k));
  const gfx::Handle list =
      gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox"), Value("Units"),
                      Value("pixels"), Value("Position"), Value::row({10, 10, 180, 100}),
                      Value("String"), Value::charMatrix(rows), Value("Max"), Value(2)});
  gfx::qt::RenderOptions plain;
  plain.nativeControls = false;
  // Ink inside the box (its border left out): the last two rows from top 99999, none past
  // the end.
  auto ink = [&](double top) {
    gfx::set(list, "ListboxTop", Value(top));
    const QImage img = gfx::qt::renderFigure(fig, plain);
    int n = 0;
    for (int y = 14; y < 106; ++y)
      for (int x = 14; x < 150; ++x) n += img.pixel(x, y) != qRgb(255, 255, 255);
    return n;
  };
  EXPECT_GT(ink(99999), 0);
  EXPECT_EQ(ink(100001), 0);
}

}  // namespace
