// Scenes of the network plot window's layers: the hand-built plot window of the plotting tests
// with labels on and a highlighted link, its "Link Info" window, a flow-bar label and the range
// selector in the middle of a drag.
#include "graphics/events.h"
#include "graphics/object.h"
#include "plotting/linkinfo.h"
#include "plotting/rbline.h"
#include "plotting/register.h"
#include "render/scenes/scene.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "testdata/netplot_window.h"

using gfx::Handle;
using rt::Value;

namespace {

// The plotting names, and a window placement that leaves windows where they are (the main
// window layer is not part of these scenes).
void plottingNames() {
  testkit::registerLayersUpTo<testkit::Layer::Plotting>();
  for (const char* n : {"popuplocation", "nettest_invert"})
    rt::Registry::add(n, -1, 0, [](const rt::ValueList&, int) { return rt::ValueList{}; });
}

// The plot window on a dark background, so that the white highlights show.
netplot::Window darkPlot() {
  plottingNames();
  netplot::Window w = netplot::build();
  gfx::set(w.ax, "Color", Value::row({0.05, 0.1, 0.05}));
  return w;
}

void pressAt(Handle ax, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  gfx::pressMouse(gfx::figureOf(ax), px, py);
}

}  // namespace

PELMORA_SCENE("network-plot-layers") {
  const netplot::Window w = darkPlot();
  for (const char* t : {"NODEID", "LINKLEN"}) gfx::set(w.item(t), "Checked", Value("on"));
  Value rec = w.record();
  rec.setField("selectlnks", Value(5));
  rec.setField("selectnds", Value(2));
  w.setRecord(rec);
  netplot::drawAll(w);
  return {w.fig};
}

PELMORA_SCENE("network-plot-linkinfo") {
  const netplot::Window w = darkPlot();
  netplot::drawAll(w);
  // Link 3, from 1234 up to 21, where the separation has moved it.
  double x = 100;
  for (Handle h : gfx::findByTag("NETWLINK", w.fig, true))
    if (gfx::get(h, "UserData").numAt0(0) == 3) x = gfx::get(h, "XData").numAt0(0);
  pressAt(w.ax, x, 40);
  Handle info = 0;
  for (Handle h : gfx::findByTag("PLOTNETLINKINFOWIN", 0, true)) info = h;
  gfx::set(info,
           {Value("Units"), Value("pixels"), Value("Position"), Value::row({720, 300, 260, 230})});
  return {info, w.fig};
}

PELMORA_SCENE("network-plot-bar-label") {
  const netplot::Window w = darkPlot();
  netplot::drawAll(w);
  pressAt(w.ax, 16, 50);  // the first of the two overlapping bars
  return {w.fig};
}

PELMORA_SCENE("network-plot-range-selector") {
  const netplot::Window w = darkPlot();
  netplot::drawAll(w);
  gfx::figure(w.fig);
  gfx::axes(w.ax);
  pelmora::rbline({Value("hor"), Value("")});
  pressAt(w.ax, 30, -10);  // on the selector's lower edge
  double px = 0, py = 0;
  gfx::dataToFigurePixels(w.ax, 80, 40, px, py);
  gfx::moveMouse(w.fig, px, py);
  return {w.fig};
}
