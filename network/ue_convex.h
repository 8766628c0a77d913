// The user-equilibrium assignment and its multi-dimensional line search.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/progress.h"
#include "network/origin_flows.h"
#include "runtime/value.h"

namespace pelmora {

// The travel-time function handed to the assignment: link volumes and its data record in, the
// routing cost and the travel time per link out ({tt, ttsec}, as pelvo_ttfun returns them).
using SpeedFun = std::function<rt::ValueList(const rt::Value& volumes, const rt::Value& speeddat)>;

struct UeResult {
  rt::Value ue_solv;    // m x 1
  rt::Value ue_NdsCst;  // n x O
  rt::Value ff_NdsCst;  // n x O; empty unless asked for
  double BestDG = 0;
  double BestRDG = 0;
  int N = 0;
};

// ue_convex(Option, origs, nds, lnks, destis, OD, initflow, PLOT, speedfun, speeddat).
// When PLOT is 1 and the caller gives a progress window, the assignment shows its start
// (update 0), then before each iteration after the first the iteration's share of maxiter and
// the two gap curves ("Duality gap", "Rel. Duality gap" with their titles). A window the user
// has closed ends the run with the best iterate so far; the window is closed at the end.
// Without freeFlowCosts the free-flow node costs are not kept (ff_NdsCst stays empty): their
// buffer then serves the later iterations, one nodes x origins matrix less.
UeResult ue_convex(const rt::Value& Option, const rt::Value& origs, const rt::Value& nds,
                   const rt::Value& lnks, const rt::Value& destis, const rt::Value& OD,
                   const rt::Value& initflow, double PLOT, const SpeedFun& speedfun,
                   const rt::Value& speeddat, gfx::Progress* progress = nullptr,
                   bool freeFlowCosts = true);

struct CombineResult {
  Eigen::VectorXd V;
  int rejected = 0;
  double lastWeight = 0;
  // V's weights over the all-or-nothing solutions: those of the history's weights (its rows),
  // then y. All are >= 0 (within round-off): V is a flow the trip matrix can produce.
  Eigen::VectorXd weights;
  // V's volumes per origin, when the history's were given (along their supports).
  OriginFlowsPtr originFlows;
};

// Necessary conditions that every flow of the trips meets, tested beside the weights: the node
// balance (inflow minus outflow per node, the same for every flow of the trips) within `balanceTol`
// at every node, and the lower bounds proven by earlier iterates: at the routing costs c of an
// iterate, no flow of the trips costs less than that iterate's all-or-nothing solution (c . V >=
// c . y, the objective linearised at the iterate against the bound it proves).
struct CombineChecks {
  std::vector<std::int32_t> from, to;  // node rows of each link's ends
  Eigen::VectorXd balance;             // per node row
  double balanceTol = 0;
  struct Bound {
    Eigen::VectorXd cost;
    double least = 0;  // cost . y
  };
  std::vector<Bound> bounds;
  double boundTol = 0;  // relative to |least|
};

// True when V meets the checks.
bool meetsFlowChecks(const CombineChecks& checks, const Eigen::VectorXd& V);

// One "convex" or "affine" step: the history H (links x k, oldest first), the all-or-nothing
// volumes y, the iteration number N and the last weight. Hw (a x k) gives each history column
// as weights over a earlier all-or-nothing solutions; without it each history column is taken
// as a feasible flow of its own (Hw the identity). yRow >= 0 says that y is the solution of
// that row of Hw (met again), so that its weights add up; the returned weights then have 0 in
// their last place. originHashes ((a + 1) x O, row by row, y's last) fingerprints each
// solution's loading of each origin: weights of solutions that load an origin alike add up for
// that origin, and a combination whose sums are all >= 0 for every origin is a flow of the trips
// as well. originFlows (the volumes per origin of each history column, then y's, along common
// supports) makes the test exact: a combination whose volumes are >= 0 for every origin is a flow
// of the trips. A combination is accepted only when its weights over those solutions are all >= 0
// and bounded, so an "affine" step never leaves the set of flows that decompose into the trips; a
// step that would is treated as infeasible, and so is one that fails `checks`. suspects (origins
// whose volumes came out negative in earlier exact tests, the latest first) tells the exact test
// where to look first and gets the origins it refuses: it changes the work, never the answer.
CombineResult combine_solutions(const std::string& method, const Eigen::MatrixXd& H,
                                const Eigen::VectorXd& y, int N, double lastWeight,
                                const SpeedFun& speedfun, const rt::Value& speeddat,
                                const Eigen::MatrixXd* Hw = nullptr, Eigen::Index yRow = -1,
                                const std::vector<std::uint64_t>* originHashes = nullptr,
                                const std::vector<OriginFlowsPtr>* originFlows = nullptr,
                                const CombineChecks* checks = nullptr,
                                std::vector<std::size_t>* suspects = nullptr);

// The exact feasibility tests of combinations (the signs of their volumes per origin) since the
// process started: how many ran and the time spent in them, and the time spent keeping the
// volumes per origin that they read (those of each all-or-nothing solution, summed over the
// threads that keep them, and those of each step's result that no test has summed), for the
// benchmarks.
struct FeasibilityTestTotals {
  long long tests = 0;
  double seconds = 0;
  double keepingSeconds = 0;
};
FeasibilityTestTotals feasibilityTestTotals();

// The round-off allowed below 0 in a combination's weights over the all-or-nothing solutions,
// and the largest weight of one trial vector that a line-search solve may give.
constexpr double kFeasibleWeightTol = 1e-9;
constexpr double kMaxCombineWeight = 1e4;
// The round-off allowed below 0 in a combination's volumes of one origin (trips).
constexpr double kFeasibleFlowTol = 1e-6;

// Most smaller-step repetitions of one line search; then the search returns as when the trial
// vectors are within working precision.
constexpr int kMaxSmallerSteps = 50;

// Sets the icon of the window named hname from "rafo.ico" through the outside function `icon`;
// prints "File rafo.ico niet gevonden" when that fails.
void tolvaicon(const std::string& hname);

}  // namespace pelmora
