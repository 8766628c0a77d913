// The Simulation menu: the three stages of the probe pipeline run on the main window's
// workspace, each result stored as one undoable step, the reset of the simulated data, and two
// console listings of the Graphs menu.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// Runs `maketrips` and stores the simulation result ("Simulate trips").
void SIM_maketrips(const rt::Value& source, const rt::Value& event);
// Runs `matchtrips` and stores the matched trips ("Map matching").
void SIM_match(const rt::Value& source, const rt::Value& event);
// Runs `estimateflow` and stores the estimate ("Estimate speed and flow").
void SIM_est(const rt::Value& source, const rt::Value& event);
// Clears the simulation result ("Reset simulated data"); nothing when there is none.
void SIM_reset(const rt::Value& source, const rt::Value& event);
// Lists the trips matched to the links selected in the link list (through the refresh).
void SIM_findlink(const rt::Value& source, const rt::Value& event);
// Prints the simulation input record.
void SIM_display(const rt::Value& source, const rt::Value& event);

}  // namespace pelmora
