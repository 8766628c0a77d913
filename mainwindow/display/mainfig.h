// The main window of the viewer: the figure "Pelmora" with its GUI options store, the tree of
// layout frames (toolbar strip; control column with its scroll bar; map frame, legend strip and
// link properties panel), the menu bar of the edition, the map axes "KAART" with its zoom tool,
// and the legend of the load classes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"
#include "vokutils/options.h"

namespace pelmora {

// Builds the main window with hidden handles visible to searches during the build; the setting
// is restored afterwards, also when the build fails.
gfx::Handle create_fig(const rt::Value& C);
gfx::Handle create_fig1(const rt::Value& C);
// The control column in `hparent`: the panel stack with the panels of the edition and the
// scroll bar strip. Returns the column frame.
gfx::Handle define_controls(const rt::Value& C, gfx::Handle hparent);

void CreeerToolbar(const rt::Value& C, gfx::Handle hmainframe);
// The map frame and the map axes.
std::pair<gfx::Handle, gfx::Handle> define_kaart(gfx::Handle hmaparea, const rt::Value& C);
gfx::Handle define_legend(gfx::Handle hmaparea, const rt::Value& C);
}  // namespace pelmora
