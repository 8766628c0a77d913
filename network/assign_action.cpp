#include "network/assign_action.h"

#include "graphics/progress.h"
#include "network/netconst.h"
#include "network/odcost.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "network/ue_window.h"
#include "network/workspace_store.h"
#include "runtime/registry.h"
#include "vokutils/console_log.h"
#include "vokutils/lists.h"
#include "vokutils/suspend.h"

namespace pelmora {

using rt::Value;

Value assignment_od(Value OD) {
  if (OD.isEmpty()) return OD;
  if (!OD.isDouble()) OD = OD.as(rt::ClassId::Double);
  double* d = OD.mutableData<double>();
  for (std::size_t i = 0; i < OD.numel(); ++i)
    if (d[i] == 0) d[i] = 1e-7;
  return OD;
}

void nw_assign(const Value&, const Value&) {
  Value network = workspace_network();
  const Value Option = network.field("Option");
  const Value nds = network.field("nds"), lnks = network.field("lnks");
  const Value origs = network.field("origs"), destis = network.field("destis");
  {
    SuspendedWindows suspended;
    const Value& out = Option.field("outputpelvo");
    if (!out.isEmpty()) {
      const Value OD = assignment_od(network.field("OD"));
      const Value speeddat = Value::record({{"C", tolvaconstantes()},
                                            {"lnks", lnks},
                                            {"speedflow", network.field("speedflow")},
                                            {"Speedfactvec", Value()},
                                            {"Delayvec", Value()}});
      gfx::ProgressOptions plots;
      plots.window = make_ue_window;
      const auto window = gfx::openProgress("UE-assignment", plots);
      const UeResult ue = ue_convex(Option, origs, nds, lnks, destis, OD, Value(), 1, &pelvo_ttfun,
                                    speeddat, window.get(), false);
      network.setField("ue_volumes", ue.ue_solv);
      const Value uelinktime = pelvo_ttfun(ue.ue_solv, speeddat).at(0);
      const Value obflows = rt::Registry::feval("cmp_origflows",
                                                {Option.field("maxboomiter"), origs, nds, lnks,
                                                 destis, OD, ue.ue_solv, uelinktime, ue.ue_NdsCst},
                                                1)
                                .at(0);
      network.setField("ue_Origvolumes", obflows);
      dispdump("Normalize assignment tree");
      const Value factors = rt::Registry::feval("normflows", {nds, lnks, obflows}, 1).at(0);
      network.setField("ue_Origfactors", factors);
      dispdump("Sort links in assignment tree");
      const rt::ValueList orders = sortlinks(nds, lnks, ue.ue_NdsCst, 2);
      network.setField("FWlinks", orders.at(0));
      network.setField("BWlinks", orders.at(1));
      dispdump("Compute weighted path lengths");
      const Value dst =
          rt::Registry::feval(
              "route2tt", {origs, nds, lnks, destis, factors, orders.at(0), column(lnks, LNKLEN)},
              1)
              .at(0);
      network.setField("ue_ODdst", dst);
      network.setField("ue_ODcst",
                       viewer_odcost(tolvaconstantes(), ue.ue_NdsCst, origs, nds, lnks, destis));
    }
    suspended.restore();
  }
  store_network(network, "DO UE_assignment");
}

}  // namespace pelmora
