// The checked reading of a stored workspace record: the variable `ud` of workspace and job files
// and the variable `data` of the autosave file. Every path that takes a workspace record in from
// a file checks it here before it replaces anything.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// Raises unless `ud` is a workspace record the programs can use: a 1x1 record whose fields, when
// present, hold what the windows and the stages read:
//   timeofchange  one finite date number from 0 to the end of year 9999
//   locked        0 or 1
//   network       a network record: the import's checks (shapes of nds, lnks, origs, destis, OD,
//                 FWlinks, BWlinks), then finite node rows with unique IDs, links whose LNKID,
//                 LNKFROM, LNKTO and LNKLEN are finite and whose end nodes are in the node table,
//                 zones that are nodes, an OD matrix of finite trip counts from 0 with at most
//                 kMaxSimulatedTrips in all, a speed-flow table of three columns, a simulation
//                 result that is empty or a record as the stages write it: simOD finite trip
//                 counts from 0, simFlows finite, simTT without NaN, estimate two columns with
//                 finite counts from 0, teletrips a row of trip records (tripID one finite number,
//                 route whole rows of the link table, cumTT one time per route link, busy two
//                 finite columns, reports six finite columns, xy_match four columns, R whole link
//                 numbers); a text in place of one of these results is kept as it is
//   siminput      the simulation parameters within their bounds (checksiminput)
//   cntr          empty, or contour records whose linedata holds xdata and ydata of equal size
//   dxf_config    a text
//   antennadata   an antenna table (AntennaTableView)
// The message begins with `kind` and the file ("Workspace file F", "Job file F") and names the
// field: "Workspace file F: field network.OD must hold finite trip counts from 0".
void checkworkspace(const rt::Value& ud, const std::string& kind, const std::string& file);

}  // namespace pelmora
