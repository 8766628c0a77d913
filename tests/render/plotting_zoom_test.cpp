// What the network plot and the zoom tool's drag put on the screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "graphics/events.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "plotting/zoomtool.h"
#include "render/scenes/plotting_scenes.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using rt::Value;

using PlotNetRender = qtkit::QtTest;

// Reads the colour drawn at a data point. The flip is needed because the figure's pixel rows count
// from the bottom and the image's from the top: in a 400 high image, py = 0 reads row 399.
QColor pixelAt(const QImage& img, Handle ax, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  return img.pixelColor(int(px), img.height() - 1 - int(py));
}

TEST_F(PlotNetRender, BarsLieOnTheSideTheNormalsPointTo) {
  plotscenes::registerPlotting();
  const Handle fig = plotscenes::plotFigure(400, 400);
  // Link 1 west to east along y = 0 (normal south), link 2 south to north along x = 20 (east).
  rt::Registry::feval(
      "plot_net",
      {Value::matrix({{1, 0, 0}, {2, 20, 0}, {3, 20, 20}}),
       Value::matrix({{1, 1, 2, 1}, {2, 2, 3, 1}}), Value::col({1, 1}), Value::row({1, 0, 0})},
      0);
  qtkit::settle();
  const Handle ax = gfx::gca();
  const QImage img = gfx::qt::renderFigure(fig);
  // The nodes span 20 by 20, a diagonal of sqrt(800), about 28.3, so w is about 2.55 data units
  // and the probes sit about 1.27 from the link.
  const double w = 0.09 * std::sqrt(800.0);  // the widest bar
  const QColor red(255, 0, 0);
  EXPECT_TRUE(qtkit::near(pixelAt(img, ax, 10, -w / 2), red));
  // The mirrored probe rules out a bar centred on its link, which would pass the check above.
  EXPECT_FALSE(qtkit::near(pixelAt(img, ax, 10, w / 2), red));
  EXPECT_TRUE(qtkit::near(pixelAt(img, ax, 20 + w / 2, 10), red));
  EXPECT_FALSE(qtkit::near(pixelAt(img, ax, 20 - w / 2, 10), red));
}

TEST_F(PlotNetRender, FixedAspectDragDrawsOnTheOverlayOnly) {
  plotscenes::registerPlotting();
  const Handle fig = plotscenes::plotFigure(400, 300);
  rt::Registry::feval("plot_net", {plotscenes::gridNodes(3, 3), plotscenes::gridLinks(3, 3)}, 0);
  const Handle ax = gfx::gca();
  qtkit::settle();
  QWidget* canvas = gfx::qt::figureCanvas(fig);
  ASSERT_NE(canvas, nullptr);
  double px = 0, py = 0, qx = 0, qy = 0, rx = 0, ry = 0;
  gfx::dataToFigurePixels(ax, 2, 2, px, py);
  gfx::dataToFigurePixels(ax, 12, 8, qx, qy);
  gfx::dataToFigurePixels(ax, 16, 14, rx, ry);
  // Paints what is still pending before the count is taken, so that a later rise can only come
  // from the drag.
  canvas->repaint();
  const int before = gfx::qt::sceneRepaints(fig);
  int first = -1, second = -1;
  QImage a, b;
  // Queued before the press because the checks follow pressMouse directly: the moves and the
  // release must have run by the time it returns. If they never ran, first would stay at -1.
  QTimer::singleShot(0, [&] {
    gfx::moveMouse(fig, qx, qy);
    qtkit::settle();
    canvas->repaint();
    a = canvas->grab().toImage();
    first = gfx::qt::sceneRepaints(fig);
    gfx::moveMouse(fig, rx, ry);
    qtkit::settle();
    canvas->repaint();
    b = canvas->grab().toImage();
    second = gfx::qt::sceneRepaints(fig);
    gfx::releaseMouse(fig, rx, ry);
  });
  gfx::pressMouse(fig, px, py, "normal");
  // Neither the press (units, pointer, callbacks) nor the moves repaint the map.
  EXPECT_EQ(first, before);
  EXPECT_EQ(second, first);
  // Equal counts alone would also fit a drag that draws nothing; the two differing grabs show that
  // the picture did follow the pointer.
  EXPECT_NE(a, b);
  // The drag ended in a zoom.
  EXPECT_EQ(pelmora::getzoomdata(Value(ax)).field("ZmHistory").rows(), 2u);
}

}  // namespace
