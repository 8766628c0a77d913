// The feedback of the main window's black map: a box zoom being dragged, and a contour just
// made in the contour editor.
#include <QTimer>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "plotting/zoomtool.h"
#include "plotting/zoomtool_detail.h"
#include "render/scenes/mainmap_scene.h"
#include "render/scenes/map_feedback_scene.h"
#include "render/scenes/scene.h"
#include "runtime/value.h"

namespace scenes {

namespace {

using gfx::Handle;
using rt::Value;

Handle mapOf(Handle fig) {
  return gfx::findByTag("KAART", fig, true).at(0);
}

// A press, and its release, at a map point as the mouse gives them.
void clickMap(Handle fig, Handle ax, double x, double y) {
  double px = 0, py = 0;
  gfx::dataToFigurePixels(ax, x, y, px, py);
  gfx::moveMouse(fig, px, py);
  gfx::pressMouse(fig, px, py, "normal");
  gfx::releaseMouse(fig, px, py);
}

}  // namespace

ZoomDragScene buildZoomDragScene() {
  ZoomDragScene s;
  s.fig = sampleMainWindow("network + flows", false);
  s.ax = mapOf(s.fig);
  const Value zm = pelmora::zoomtool({Value(18), Value("axes"), Value(s.ax)});
  s.sx = 101300;
  s.sy = 401200;
  s.tx = 104600;
  s.ty = 403700;
  double px = 0, py = 0;
  gfx::dataToFigurePixels(s.ax, s.tx, s.ty, px, py);
  gfx::moveMouse(s.fig, px, py);
  const Value pos = gfx::get(s.ax, "Position");
  const auto [box, drag] = pelmora::zoomdetail::boxLines(s.ax, zm.field("boxcolor"));
  s.box = box;
  s.drag = drag;
  pelmora::zoomdetail::drawBoxLines(s.ax, s.sx, s.sy, pos.numAt0(3) / pos.numAt0(2), box, drag);
  return s;
}

FreshContourScene buildFreshContourScene() {
  FreshContourScene s;
  s.fig = sampleMainWindow("network + flows", false);
  s.ax = mapOf(s.fig);
  const std::vector<std::pair<double, double>> points = {
      {101500, 401500}, {105300, 401200}, {106000, 404300}, {103600, 406000}, {101200, 404600}};
  s.xy = Value::zeros(points.size() + 1, 2);
  for (std::size_t i = 0; i <= points.size(); ++i) {
    const auto& p = points[i % points.size()];
    s.xy.setNumAt0(i, p.first);
    s.xy.setNumAt0(points.size() + 1 + i, p.second);
  }
  // Inside the editor's wait: the points clicked on the map, then "Contour sluiten en
  // toepassen" from its context menu.
  QTimer::singleShot(0, [&s, points] {
    for (const auto& [x, y] : points) clickMap(s.fig, s.ax, x, y);
    for (Handle m : gfx::findall({Value(s.fig), "Type", "uimenu"}))
      if (gfx::get(m, "Label").toString() == "Contour sluiten en toepassen")
        gfx::runCallbackProperty(m, "Callback");
  });
  for (Handle b : gfx::findall({Value(s.fig), "Type", "uicontrol", "String", "Add"}))
    if (gfx::get(b, "TooltipString").toString() == "Add new contour") gfx::click(b);
  return s;
}

}  // namespace scenes

PELMORA_SCENE("mainwindow-zoom-drag") {
  return {scenes::buildZoomDragScene().fig};
}

PELMORA_SCENE("mainwindow-fresh-contour") {
  return {scenes::buildFreshContourScene().fig};
}
