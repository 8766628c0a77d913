// Scenes of the network plot window and of the zoom tool's fixed-aspect drag.
#include "render/scenes/plotting_scenes.h"

#include <vector>

#include "graphics/events.h"
#include "graphics/geometry.h"
#include "network/register.h"
#include "network/shiftlnk.h"
#include "plotting/register.h"
#include "plotting/zoomtool.h"
#include "plotting/zoomtool_detail.h"
#include "render/scenes/scene.h"
#include "runtime/registry.h"
#include "testdata/layers.h"

using gfx::Handle;
using rt::Value;

namespace plotscenes {

void registerPlotting() {
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();
}

Handle plotFigure(double width, double height) {
  return gfx::figure({Value("Name"), Value("Network plot"), Value("NumberTitle"), Value("off"),
                      Value("Units"), Value("pixels"), Value("Position"),
                      Value::row({100, 100, width, height}), Value("Color"),
                      Value::row({0.9, 0.9, 0.9})});
}

// The values are laid out column by column: n node numbers from 1, then n x values, then n y
// values. In a 4 by 3 grid, i = 1 and j = 2 give r = 9, which is node 10 at (10, 20).
Value gridNodes(int nx, int ny) {
  std::vector<double> v;
  const int n = nx * ny;
  v.resize(3 * n);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int r = j * nx + i;
      v[r] = r + 1;
      v[n + r] = 10.0 * i;
      v[2 * n + r] = 10.0 * j;
    }
  return Value::matrix(n, 3, v);
}

Value gridLinks(int nx, int ny) {
  std::vector<std::vector<double>> rows;
  // Takes node indices from 0 and stores node numbers from 1, one row for each direction. The
  // first call, add(0, 1), gives link 1 from node 1 to 2 and link 2 from node 2 to 1.
  auto add = [&](int a, int b) {
    rows.push_back({double(rows.size() + 1), double(a + 1), double(b + 1), 1});
    rows.push_back({double(rows.size() + 1), double(b + 1), double(a + 1), 1});
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // Looking only towards higher i and higher j meets each pair of neighbours once. A 4 by 3
      // grid has 9 + 8 = 17 pairs and so 34 links.
      if (i + 1 < nx) add(j * nx + i, j * nx + i + 1);
      if (j + 1 < ny) add(j * nx + i, (j + 1) * nx + i);
    }
  std::vector<double> v(4 * rows.size());
  // Turns the list of rows into the column-by-column order that the matrix is built from.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 4; ++c) v[c * rows.size() + r] = rows[r][c];
  return Value::matrix(rows.size(), 4, v);
}

}  // namespace plotscenes

PELMORA_SCENE("network-plot") {
  plotscenes::registerPlotting();
  const Handle fig = plotscenes::plotFigure(640, 480);
  const Value lnks = plotscenes::gridLinks(4, 3);
  const std::size_t m = lnks.rows();
  // Three flow columns per link, different on every link.
  std::vector<double> f(3 * m);
  // The columns cycle with different periods or offsets, so the flows vary along the network: link
  // k = 0 gets 1, 2 and 2.5, link k = 1 gets 2, 3 and 0.5.
  for (std::size_t k = 0; k < m; ++k) {
    f[k] = 1 + double(k % 3);
    f[m + k] = 1 + double((k + 1) % 4);
    f[2 * m + k] = 0.5 + double((k + 2) % 3);
  }
  rt::Registry::feval("plot_net",
                      {plotscenes::gridNodes(4, 3), lnks, Value::matrix(m, 3, f),
                       Value::matrix({{0.85, 0.3, 0.25}, {0.3, 0.6, 0.9}, {0.95, 0.8, 0.2}}),
                       Value::record({{"MAXPATCHFACT", Value(0.04)}})},
                      0);
  return {fig};
}

PELMORA_SCENE("zoom-drag") {
  plotscenes::registerPlotting();
  const Handle fig = plotscenes::plotFigure(640, 480);
  rt::Registry::feval("plot_net", {plotscenes::gridNodes(4, 3), plotscenes::gridLinks(4, 3)}, 0);
  // The figure starts without axes, so this relies on plot_net having made the current ones.
  const Handle ax = gfx::gca();
  // Mid-drag: the dragged rectangle from (3, 2) to the pointer over (17, 9), and the box of the
  // axes' aspect around it.
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, 17, 9, px, py);
  gfx::moveMouse(fig, px, py);
  const Value zm = pelmora::getzoomdata(Value(ax));
  const auto [l1, l2] = pelmora::zoomdetail::boxLines(ax, zm.field("boxcolor"));
  const gfx::Rect r = gfx::pixelPosition(ax);
  // The aspect is height over width in pixels, not in data units, so the box follows the shape of
  // the axes on screen.
  pelmora::zoomdetail::drawBoxLines(ax, 3, 2, r.h / r.w, l1, l2);
  return {fig};
}
