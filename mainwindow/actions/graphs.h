// The Graphs menu: scatter graphs of estimated against simulated travel times and flows,
// network plots of accepted and rejected links and of road classes, and histograms of the
// probe data and the network. Every graph reads the workspace of the main window (global
// HPROBEMAINWIN) and changes nothing in it.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Deletes every window named `name`, opens a new one without the standard menu bar with the
// menu "Print" (the print dialog for the window) and makes it current.
gfx::Handle graphwindow(const std::string& name);

// Estimated against simulated link travel time; TEST 0 colours by matched-trip count class,
// otherwise by the acceptance test; CATEGORY 0 all links, 1 motorway, 2 main, 3 secondary,
// 4 other (classes by simulated flow).
void SIM_showlink(const rt::Value& source, const rt::Value& event, double TEST, double CATEGORY);
// Estimated against simulated route time for every origin-destination pair, along the
// shortest path by length.
void SIM_showroute(const rt::Value& source, const rt::Value& event);
// Estimated against simulated link flow.
void SIM_showlinkflow(const rt::Value& source, const rt::Value& event);
// The lines y = x and y = x ± sqrt(x/10) in the current axes.
void bglines();

// The network with bars for links without an estimate, rejected and accepted, after the
// travel-time graph coloured by acceptance.
void SIM_shownet(const rt::Value& source, const rt::Value& event);
// The network with bars by road class.
void SIM_showcat(const rt::Value& source, const rt::Value& event);

// Histogram of kind FIGMODE 1 to 7 (calls, call duration, true and reported location range,
// sector coverage, link flows, network density); ROADTYPE selects the class for 6 and 7.
void SIM_hist(const rt::Value& source, const rt::Value& event, double FIGMODE, double ROADTYPE = 0);

}  // namespace pelmora
