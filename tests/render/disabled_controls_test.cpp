// Disabled controls rendered offscreen: their texts are drawn greyed against their own
// background, whatever text colour the control is given.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <algorithm>

#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "runtime/value.h"

namespace {

using rt::Value;
using DisabledControlsRender = qtkit::QtTest;

// The darkest grey level (0 black .. 255 white) inside the control's rectangle of the image,
// leaving out a margin of 4 pixels where the field's border lies.
int darkest(const QImage& img, const Value& pos) {
  const int x0 = int(pos.numAt0(0)), w = int(pos.numAt0(2)), h = int(pos.numAt0(3));
  const int y0 = img.height() - int(pos.numAt0(1)) - h;
  int least = 255;
  for (int y = y0 + 4; y < y0 + h - 4; ++y)
    for (int x = x0 + 4; x < x0 + w - 4; ++x) least = std::min(least, qGray(img.pixel(x, y)));
  return least;
}

TEST_F(DisabledControlsRender, ADisabledFieldDrawsItsTextLighter) {
  const gfx::Handle fig =
      gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                   Value::row({50, 50, 260, 120}), Value("Color"), Value::row({0.8, 0.8, 0.8})});
  const struct {
    const char* style;
    double y;
  } kinds[] = {{"edit", 70}, {"text", 20}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.style);
    gfx::Handle h[2];
    for (int i = 0; i < 2; ++i)
      h[i] = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value(k.style),
                             Value("Units"), Value("pixels"), Value("String"), Value("300.00"),
                             Value("Position"), Value::row({10.0 + 125 * i, k.y, 110, 30}),
                             Value("BackgroundColor"), Value::row({1, 1, 1}),
                             Value("ForegroundColor"), Value::row({0, 0, 0}), Value("FontSize"),
                             Value(12), Value("Enable"), Value(i == 0 ? "on" : "off")});
    qtkit::settle();
    const QImage img = gfx::qt::renderFigure(fig);
    const int on = darkest(img, gfx::get(h[0], "Position"));
    const int off = darkest(img, gfx::get(h[1], "Position"));
    // Both draw their text; the disabled one clearly lighter, yet still readable on white.
    EXPECT_LT(on, 80);
    EXPECT_GT(off, on + 60);
    EXPECT_LT(off, 230);
  }
}

// Qt keeps the focus away from a disabled widget.
TEST_F(DisabledControlsRender, TheWidgetFollowsTheEnableState) {
  const gfx::Handle fig = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({50, 50, 200, 80})});
  const gfx::Handle h = gfx::uicontrol(
      {Value("Parent"), Value(fig), Value("Style"), Value("edit"), Value("Units"), Value("pixels"),
       Value("Position"), Value::row({10, 20, 100, 30}), Value("Enable"), Value("off")});
  qtkit::settle();
  QWidget* w = gfx::qt::controlWidget(h);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isEnabled());
  gfx::set(h, "Enable", Value("on"));
  qtkit::settle();
  EXPECT_TRUE(w->isEnabled());
}

}  // namespace
