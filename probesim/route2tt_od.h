// The destinations' values of route2tt alone, for callers that need no value at the other nodes
// (the assignment's weighted path lengths, route2tt called for its first result): the weights
// and the link orders are read in place from the stored tables, and each worker carries one
// vector of node values instead of a nodes x origins matrix.
#pragma once

#include "probesim/origintree.h"
#include "runtime/value.h"

namespace pelmora {

// odtravtms of route2tt(origs, nds, lnks, destis, weights, fwlinks, linktt), bit for bit, with
// the same checks and messages.
rt::Value route2tt_od(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& destis, const rt::Value& weights, const rt::Value& fwlinks,
                      const rt::Value& linktt);

// The same over a network prepared once (route2tt_prepare), for callers that evaluate several
// vectors of link values: route2tt(net, linktt).odtravtms, bit for bit.
rt::Value route2tt_od(const Route2ttNetwork& net, const rt::Value& linktt);

}  // namespace pelmora
