// The extraction of the study-area network inside a contour: the action behind the contour
// panel's Extract button and the computation it stores.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// The network record of the part of the assigned network `S` inside the polygon (xdata, ydata):
// the polygon cut with its own assignment derived from the origin-based flows of `S`, the
// options and speed-flow curves of `S`, and the flow-weighted OD travel times (`ue_ODcst`, in
// minutes, from the bare link times at the cut's volumes). The fields come in the order nds,
// lnks, origs, destis, simresult, networkdens (both empty), ue_Origvolumes, OD, ue_volumes,
// ue_Origfactors, FWlinks, BWlinks, Option, speedflow, ue_ODcst; the kept links keep their link
// numbers. A polygon of fewer than three vertices bounds no area and raises "Contour of %d
// points: no area to extract"; errors of the cut and of the travel times pass on.
rt::Value extract_network(const rt::Value& S, const rt::Value& xdata, const rt::Value& ydata);

// The Extract button's callback, called as nw_extract2(source, event, hlist) with the contour
// list; only `hlist` is used. Without assignment results in the workspace's network, or without
// a selected contour (a selection that names none of the contours counts as none), a warning
// titled "Extract subnetwork" that is not waited for, and nothing changes. Otherwise the network
// is replaced by the extracted one as one undoable step "Import network from ASCII"; an error of
// the computation stores nothing.
void nw_extract2(const rt::Value& source, const rt::Value& event, const rt::Value& hlist);

}  // namespace pelmora
