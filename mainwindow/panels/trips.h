// The trip list, the trip details list and the trip overlay of the main window: one row per
// simulated trip, one row per route link of the first selected trip, and on the map the route,
// the stretches driven while calling, the true and measured positions with the matching's search
// areas and, after map matching, the matched route and points (all tagged "proberoutes").
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "mainwindow/display/refresh.h"
#include "runtime/value.h"

namespace pelmora {

// Where a vehicle is at time `t` (minutes from the trip start) on a route whose links end at the
// cumulative times `cumTT`: `seg` is the 1-based index of the first link with cumTT >= t and
// `lambda` the fraction of that link covered. A link that takes no time counts as covered
// (lambda 1), and a time beyond the last cumTT gives the last link with lambda 1. An empty
// route gives seg 0.
struct VehPos {
  std::size_t seg = 0;
  double lambda = 0;
};
VehPos getvehpos(double t, std::span<const double> cumTT);

// The stretches of the given trips (a structure array of probe trip records) driven during
// their call periods, as x and y coordinates, stretches separated by NaN; both empty when no
// trip has a call period.
std::pair<std::vector<double>, std::vector<double>> teletrace(const rt::Value& teletrips,
                                                              const rt::Value& nds,
                                                              const rt::Value& lnks);

// One separate segment per given link row: 3 x n matrices of the from-node coordinate, the
// to-node coordinate and NaN. A node that is not in the node table gives NaN coordinates.
std::pair<rt::Value, rt::Value> xy_route(const rt::Value& nds, const rt::Value& lnks);

// Block "triplist": the trip list and its header.
void showTripList(RefreshContext& ctx);
// Block "tripdetails": the details list of the first selected trip and the trip overlay.
void showTripDetails(RefreshContext& ctx);
// The trip overlay alone, from the current selection of the trip list ("tripdetails:map").
void drawTripOverlay(RefreshContext& ctx);
// Block "tripsegment": selects the route links of the selected details rows in the link list
// and asks for the link list's block.
void selectTripSegment(RefreshContext& ctx);

}  // namespace pelmora
