// The user-equilibrium assignment and its multi-dimensional line search.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <string>
#include <vector>

#include "graphics/progress.h"
#include "runtime/value.h"

namespace pelmora {

// The travel-time function handed to the assignment: link volumes and its data record in, the
// routing cost and the travel time per link out ({tt, ttsec}, as pelvo_ttfun returns them).
using SpeedFun = std::function<rt::ValueList(const rt::Value& volumes, const rt::Value& speeddat)>;

struct UeResult {
  rt::Value ue_solv;    // m x 1
  rt::Value ue_NdsCst;  // n x O
  rt::Value ff_NdsCst;  // n x O
  double BestDG = 0;
  double BestRDG = 0;
  int N = 0;
};

// ue_convex(Option, origs, nds, lnks, destis, OD, initflow, PLOT, speedfun, speeddat).
// When PLOT is 1 and the caller gives a progress window, the assignment shows its start
// (update 0), then before each iteration after the first the iteration's share of maxiter and
// the two gap curves ("Duality gap", "Rel. Duality gap" with their titles). A window the user
// has closed ends the run with the best iterate so far; the window is closed at the end.
UeResult ue_convex(const rt::Value& Option, const rt::Value& origs, const rt::Value& nds,
                   const rt::Value& lnks, const rt::Value& destis, const rt::Value& OD,
                   const rt::Value& initflow, double PLOT, const SpeedFun& speedfun,
                   const rt::Value& speeddat, gfx::Progress* progress = nullptr);

struct CombineResult {
  Eigen::VectorXd V;
  int rejected = 0;
  double lastWeight = 0;
};

// One "convex" or "affine" step: the history H (links x k, oldest first), the all-or-nothing
// volumes y, the iteration number N and the last weight.
CombineResult combine_solutions(const std::string& method, const Eigen::MatrixXd& H,
                                const Eigen::VectorXd& y, int N, double lastWeight,
                                const SpeedFun& speedfun, const rt::Value& speeddat);

// Most smaller-step repetitions of one line search; then the search returns as when the trial
// vectors are within working precision.
constexpr int kMaxSmallerSteps = 50;

// Sets the icon of the window named hname from "rafo.ico" through the outside function `icon`;
// prints "File rafo.ico niet gevonden" when that fails.
void tolvaicon(const std::string& hname);

}  // namespace pelmora
