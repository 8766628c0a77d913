// The main window with its workspace locked, the control column scrolled half-way down: the
// editing panels' controls are greyed out, the geography panel stays enabled.
#include "graphics/events.h"
#include "graphics/object.h"
#include "render/scenes/scene.h"
#include "runtime/value.h"

PELMORA_SCENE("mainwindow-locked") {
  const gfx::Handle fig = scenes::all().at("mainwindow-empty")().at(0);
  gfx::click(gfx::findByTag("LOCK", fig, true).at(0));
  for (gfx::Handle h : gfx::findobj({rt::Value(fig), rt::Value("Style"), rt::Value("slider")}))
    gfx::moveSlider(h, gfx::get(h, "Max").scalarValue() / 2);
  return {fig};
}
