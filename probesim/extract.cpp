/*
 * Cuts an assigned network down to the area inside a contour and puts the result in place of the
 * workspace's network. The callback reads the network and the contours from the main window's user
 * data, checks both together with the list selection, and passes the chosen points on. The
 * computation itself uses no window state: it works from its arguments and returns a new record.
 */
#include "probesim/extract.h"

#include <cmath>

#include "graphics/dialogs.h"
#include "network/netconst.h"
#include "network/ttcompute.h"
#include "network/workspace_store.h"
#include "probesim/polycut.h"
#include "probesim/route2tt_od.h"
#include "runtime/errors.h"

namespace pelmora {

using rt::Value;

// The shorter coordinate list decides: 5 x values with 2 y values raise the error for 2 points.
Value extract_network(const Value& S, const Value& xdata, const Value& ydata) {
  // Two points or fewer enclose nothing; the crossing test would still keep every link that
  // crosses the line between them.
  if (xdata.numel() < 3 || ydata.numel() < 3)
    rt::raise("Contour of %d points: no area to extract",
              static_cast<double>(std::min(xdata.numel(), ydata.numel())));
  const PolygonCut cut =
      project_od(S.field("nds"), S.field("lnks"), S.field("origs"), S.field("destis"),
                 S.field("ue_Origvolumes"), S.field("FWlinks"), xdata, ydata);
  Value net = emptynetwork();
  net.setField("nds", cut.newnds);
  net.setField("lnks", cut.newlnks);
  net.setField("origs", cut.neworigs);
  net.setField("destis", cut.newdestis);
  net.setField("ue_Origvolumes", cut.newOrigflows);
  net.setField("OD", cut.newOD);
  net.setField("ue_volumes", cut.ue_volumes);
  net.setField("ue_Origfactors", cut.ue_Origfactors);
  net.setField("FWlinks", cut.FWlinks);
  net.setField("BWlinks", cut.BWlinks);
  net.setField("Option", S.field("Option"));
  net.setField("speedflow", S.field("speedflow"));
  // Links and volumes both come from the cut, so the times describe the reduced network rather
  // than S.
  const Value ttsec =
      ttcompute(tolvaconstantes(), cut.newlnks, S.field("speedflow"), cut.ue_volumes).at(1);
  net.setField("ue_ODcst", route2tt_od(cut.neworigs, cut.newnds, cut.newlnks, cut.newdestis,
                                       cut.ue_Origfactors, cut.FWlinks, ttsec));
  return net;
}

void nw_extract2(const Value&, const Value&, const Value& hlist) {
  const gfx::Handle hwin = mainwindow_handle();
  const Value ws = gfx::get(hwin, "UserData").field("ud").field("data");
  const Value S = ws.field("network");
  // The order matters: each test guards the field access in the next one.
  if (!S.isStruct() || !S.isField("ue_Origfactors") || S.field("ue_Origfactors").isEmpty()) {
    gfx::warndlg({Value("Extraction can not be made. Perform UE-assignment first"),
                  Value("Extract subnetwork")});
    return;
  }
  const Value cntr = ws.field("cntr");
  const Value sel = gfx::get(hlist.scalarValue(), "Value");
  // With 3 contours, 1, 2 and 3 pass, while 0, 4, 2.5, NaN, an empty or a multiple selection fail.
  // The cast to an index below relies on this.
  const bool selected = cntr.isStruct() && sel.isDenseNumberLike() && sel.numel() == 1 &&
                        sel.numAt0(0) >= 1 && sel.numAt0(0) <= static_cast<double>(cntr.numel()) &&
                        sel.numAt0(0) == std::floor(sel.numAt0(0));
  if (!selected) {
    gfx::warndlg(
        {Value("Extraction can not be made. No contour selected"), Value("Extract subnetwork")});
    return;
  }
  // The list value serves unchanged as the 1-based contour number.
  const Value linedata = cntr.field("linedata", static_cast<std::size_t>(sel.numAt0(0)));
  if (!linedata.isStruct() || !linedata.isField("xdata") || !linedata.isField("ydata"))
    throw rt::Error("The selected contour holds no points");
  // The extraction is evaluated as an argument, so an error in it leaves before store_network
  // runs.
  store_network(extract_network(S, linedata.field("xdata"), linedata.field("ydata")),
                "Import network from ASCII");
}

}  // namespace pelmora
