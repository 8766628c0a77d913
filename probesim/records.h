// The records of the probe pipeline: the simulation input record (the parameters of simulation,
// map matching and estimation), the simulation result record and the probe trip record.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "network/table_view.h"
#include "runtime/value.h"

namespace pelmora {

// The simulation input record `siminput` with its defaults, fields in this order: ODlambda,
// probGSM, mu_call, mu_idle, sigmaspeedfact, pollperiod, detectmethod, stdlocerr, maxlocerr,
// maxgap, minrelspeed, maxrelspeed, maxabsspeed, minrange, minsectors, minsample, simduration.
rt::Value emptysiminput();

// The bounds of the simulation parameters: what the stages can use and keep within memory.
struct SiminputBound {
  const char* name;
  double lo, hi;
  bool loOpen;  // the lower bound itself is refused
  bool whole;   // whole numbers only
};
const std::vector<SiminputBound>& siminputBounds();
// The most trips one simulated period may hold: the OD matrix's total and the sampled total
// (the sampling draws and sorts one number per trip).
inline constexpr double kMaxSimulatedTrips = 1e7;
// The most probe trips (detected trips, each with its route) one simulation may make.
inline constexpr double kMaxProbeTrips = 2e6;
// The most position reports one simulation may make, and call periods one trip may have.
inline constexpr double kMaxSimulatedReports = 2e7;
inline constexpr double kMaxCallPeriods = 1e6;

// Raises unless `s` is a simulation input record whose every field listed in the defaults holds
// what the stages can use: one finite number within its bound (siminputBounds), `detectmethod`
// one of "point_based", "area_based", "area_approx", and `mu_call` + `mu_idle` at least one
// second. The message begins with `what` and names the field: "%s: field siminput.%s must be a
// number from %g to %g". A field the record lacks is not checked (it gets its default).
void checksiminput(const rt::Value& s, const std::string& what);

// The simulation result record with its four fields simOD, simFlows, simTT, teletrips, all
// empty (a result that carries nothing is stored as [] instead).
rt::Value emptysimresult();

// Columns of the simulation result's `estimate` (one row per link): the number of matched trips
// that use the link and its estimated travel time in minutes.
inline constexpr std::size_t ESTCOUNT = 1;
inline constexpr std::size_t ESTTIME = 2;
inline constexpr std::size_t ESTCOLS = 2;
inline constexpr const char* kEstimateColumns[] = {"ESTCOUNT", "ESTTIME"};
inline constexpr TableKind kEstimateTable{"The estimate matrix", kEstimateColumns};

// Columns of a trip's `reports` (one row per position report): the time of the report, the true
// position on the route (x, y), the time the matching reads and the measured position (x, y).
inline constexpr std::size_t REPTIME = 1;
inline constexpr std::size_t REPTRUEX = 2;
inline constexpr std::size_t REPTRUEY = 3;
inline constexpr std::size_t REPMTIME = 4;
inline constexpr std::size_t REPX = 5;
inline constexpr std::size_t REPY = 6;
inline constexpr std::size_t REPCOLS = 6;

// Columns of a trip's `xy_match` (one row per matched report): the matched position (x, y), the
// ID of its link and its position lambda along the link.
inline constexpr std::size_t XYMX = 1;
inline constexpr std::size_t XYMY = 2;
inline constexpr std::size_t XYMLINK = 3;
inline constexpr std::size_t XYMLAMBDA = 4;
inline constexpr std::size_t XYMCOLS = 4;

// One probe trip record: tripID, route, cumTT, busy, reports, xy_match, R, all empty.
rt::Value emptyteletrip();
// A 1 x K array of empty probe trip records.
rt::Value emptyteletrips(std::size_t K);

// Field names in record order.
const std::vector<std::string>& siminputFields();
const std::vector<std::string>& simresultFields();
const std::vector<std::string>& teletripFields();

// The numeric parameters of the trip simulation, read from a simulation input record such as
// the simulation panels fill (a missing field raises the run-time's error; a field that is not
// one number raises "The simulation parameter %s must be a number"; a number outside its bound
// of siminputBounds raises "The simulation parameter %s (%g) must be a number from %g to %g",
// "above" for a bound that is itself refused). Two values the stages themselves answer are
// taken: a poll period of 0 (no reports: the simulation gives no result) and negative or
// undefined call times (the call stage's error names both).
struct SimParameters {
  double ODlambda = 1, probGSM = 0.8, mu_call = 2, mu_idle = 60, sigmaspeedfact = 0.1,
         pollperiod = 0.5, stdlocerr = 300, simduration = 60;
  static SimParameters fromRecord(const rt::Value& siminput);
};

}  // namespace pelmora
