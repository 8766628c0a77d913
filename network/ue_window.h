// The progress window of the user-equilibrium assignment ("UE-assignment"): two plots of the
// duality gap per iteration and a button that ends the run with the best result so far.
#pragma once

#include <memory>

#include "graphics/progress.h"

namespace pelmora {

// The window (tag "uefig") as a progress window: its first update deletes earlier "uefig"
// windows and opens it, showCurves redraws both plots (gaps per iteration, element 0 being
// iteration 1, and their titles), and the user stops the run by deleting it. The assignment
// action opens it through gfx::openProgress("UE-assignment") with options.window set to this.
std::unique_ptr<gfx::Progress> make_ue_window();

}  // namespace pelmora
