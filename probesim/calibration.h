// Calibration of origin-based flows: per origin a column of link volumes that carries the
// origin's trips only away from it (along links where the origin's equilibrium cost strictly
// rises) and whose sum over the origins approaches the equilibrium link volumes. Shown while it
// runs in the window "Calibrate Origin Based Flows", whose button ends it with the current result.
#pragma once

#include "runtime/value.h"

namespace pelmora {

struct CalibrationResult {
  rt::Value OBflows;  // links x origins
  double stddif = 0;  // root mean square of summed flows minus ue_volumes
  double reldif = 0;  // relative deviation in percent
};

// cmp_origflows(maxboomiter, origs, nds, lnks, destis, OD, ue_volumes, uelinktime, ue_NdsCst).
// Console lines go to the console and the log text.
CalibrationResult cmp_origflows(double maxboomiter, const rt::Value& origs, const rt::Value& nds,
                                const rt::Value& lnks, const rt::Value& destis, const rt::Value& OD,
                                const rt::Value& ue_volumes, const rt::Value& uelinktime,
                                const rt::Value& ue_NdsCst);

// The calibration window's functions (exposed for tests).
namespace calibration_window {
void initfig(double button);
void plotfig(const rt::Value& flws, const rt::Value& ue_volumes, double N, const std::string& hdr,
             const rt::Value& lnks, const rt::Value& lnks_orig, const rt::Value& uelinktime);
// Whether the window is gone (the user ended the calibration); says so on the console.
bool stop();
}  // namespace calibration_window

}  // namespace pelmora
