// The panels of the main window's control column and the link properties panel under the map.
// The panels hold no data: the refresh finds their controls by tag and writes into them, and
// their callbacks (bound by name) write edited values back into the workspace or the options.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

void define_mapcontrol(const rt::Value& C, gfx::Handle h_parent);
void define_mapcontrol1(const rt::Value& C, gfx::Handle hparent);
void define_mapcontrol2(const rt::Value& C, gfx::Handle hparent);
void define_trips(const rt::Value& C, gfx::Handle h_parent);
void define_selector(const rt::Value& C, gfx::Handle h_parent);
void define_editor(const rt::Value& C, gfx::Handle h_parent);
void define_uepars(const rt::Value& C, gfx::Handle h_parent);
void define_simpars(const rt::Value& C, gfx::Handle h_parent);
void define_estpars(const rt::Value& C, gfx::Handle h_parent);
void define_toppars(const rt::Value& C, gfx::Handle h_parent);
// Stores the seventeen value texts as application data "uihandles" of the window.
void define_linkprops(const rt::Value& C, gfx::Handle h_parent);

// The typed field records of the panels' input fields.
rt::Value fieldIntFrom0();
rt::Value fieldRealFrom0();
rt::Value fieldReal2Decimals();
rt::Value fieldIntFrom1();
rt::Value fieldPeriod();
rt::Value fieldTopFile();

}  // namespace pelmora
