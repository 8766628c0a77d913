/*
 * Runs the assignment chain on a network record and stores each result in a field of it. The
 * equilibrium assignment comes first; its volumes, link times and node costs feed the calibration
 * per origin, whose flows are then normalised into factors. The path lengths come after the
 * factors and the link orders because they read both.
 */
#include "probesim/assign_network.h"

#include "network/netconst.h"
#include "network/odcost.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "probesim/calibration.h"
#include "probesim/origintree.h"
#include "probesim/route2tt_od.h"

namespace pelmora {

using rt::Value;

Value assignNetwork(Value net) {
  const Value C = tolvaconstantes();
  const Value nds = net.field("nds"), lnks = net.field("lnks");
  const Value origs = net.field("origs"), destis = net.field("destis");
  const Value Option = net.field("Option");
  Value od = net.field("OD");
  double* o = od.mutableData<double>();
  // Later steps therefore get no cell that is exactly zero. The changed matrix is not written back
  // to the record.
  for (std::size_t i = 0; i < od.numel(); ++i)
    if (o[i] == 0) o[i] = 1e-7;
  const Value speeddat = Value::record({{"C", C},
                                        {"lnks", lnks},
                                        {"speedflow", net.field("speedflow")},
                                        {"Speedfactvec", Value()},
                                        {"Delayvec", Value()}});
  const UeResult ue = ue_convex(Option, origs, nds, lnks, destis, od, Value(), 0, pelvo_ttfun,
                                speeddat, nullptr, false);
  net.setField("ue_volumes", ue.ue_solv);
  // The same speeddat as in the assignment is used, so these times follow from the same
  // travel-time function and settings.
  const Value uelinktime = pelvo_ttfun(ue.ue_solv, speeddat)[0];
  const CalibrationResult cal =
      cmp_origflows(Option.field("maxboomiter").numAt0(0), origs, nds, lnks, destis, od, ue.ue_solv,
                    uelinktime, ue.ue_NdsCst);
  net.setField("ue_Origvolumes", cal.OBflows);
  net.setField("ue_Origfactors", normflows(nds, lnks, cal.OBflows));
  const rt::ValueList orders = sortlinks(nds, lnks, ue.ue_NdsCst);
  net.setField("FWlinks", orders[0]);
  net.setField("BWlinks", orders[1]);
  Value length = Value::zeros(lnks.rows(), 1);
  // Copies the length column: colStart gives its start in the column-wise storage and l walks down
  // the rows.
  for (std::size_t l = 0; l < lnks.rows(); ++l)
    length.mutableData<double>()[l] = lnks.numAt0(colStart(LNKLEN, lnks.rows()) + l);
  net.setField("ue_ODdst", route2tt_od(origs, nds, lnks, destis, net.field("ue_Origfactors"),
                                       orders[0], length));
  net.setField("ue_ODcst", viewer_odcost(C, ue.ue_NdsCst, origs, nds, lnks, destis));
  return net;
}

}  // namespace pelmora
