// Computations on the origin-tree representation of an assigned network: per origin one column
// of origin-based link volumes, origin factors and the two link orders FWlinks (away from the
// origin) and BWlinks (toward it).
//
// All indices are 1-based row numbers of the node and link tables, as the records hold them.
// Functions that take a network in node IDs renumber it first. Every index read from a record is
// checked once per call: the records come from files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// Lists of the links that leave (fw) and enter (bw) each node, in ascending link order.
struct Star {
  std::vector<std::int32_t> fwStart, fwLink;  // CSR: links leaving node n (0-based n)
  std::vector<std::int32_t> bwStart, bwLink;  // CSR: links entering node n
  std::size_t nodes() const { return fwStart.empty() ? 0 : fwStart.size() - 1; }
};

// Builds the lists from 0-based from/to node rows.
Star buildStar(std::size_t nodes, std::span<const std::int32_t> from,
               std::span<const std::int32_t> to);
// The record form: an N x 1 struct array with fields fw and bw (1-based link rows, rows of
// ascending numbers, 0x0 where none), and back.
rt::Value starToValue(const Star& s);
Star starFromValue(const rt::Value& star, std::size_t links);

// makestar(nds, lnks): columns 2 and 3 of lnks must hold node rows already.
rt::Value makestar(const rt::Value& nds, const rt::Value& lnks);

// hb2flows(origs, nds, lnks, destis, OD, ue_Origfactors, BWlinks): the OD matrix loaded backward
// over every origin's tree; L x 1 link flows.
rt::Value hb2flows(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                   const rt::Value& destis, const rt::Value& OD, const rt::Value& factors,
                   const rt::Value& BWlinks);

// route2tt(origs, nds, lnks, destis, weights, fwlinks, linktt): flow-weighted mean arrival values
// per origin at every node (travtms, N x O) and at the destinations (odtravtms, D x O).
struct Route2ttResult {
  rt::Value odtravtms, travtms;
};
Route2ttResult route2tt(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                        const rt::Value& destis, const rt::Value& weights, const rt::Value& fwlinks,
                        const rt::Value& linktt);
// The same in two steps, for callers that evaluate several link values on one network: the
// network, origins, destinations, weights and link orders converted and checked once, then
// route2tt for each vector of link values.
struct Route2ttNetwork {
  std::size_t N = 0, L = 0, O = 0;
  std::vector<std::int32_t> A, B, dest;
  rt::Value order;  // the link orders (1-based rows) as stored: uint16, uint32 or double, checked
  rt::Value W;
};
Route2ttNetwork route2tt_prepare(const rt::Value& origs, const rt::Value& nds,
                                 const rt::Value& lnks, const rt::Value& destis,
                                 const rt::Value& weights, const rt::Value& fwlinks);
Route2ttResult route2tt(const Route2ttNetwork& net, const rt::Value& linktt);

// normflows(nds, lnks, OrigVolumes): the origin factors, per origin the share of the flow into a
// link's to-node that arrives over the link (0 where nothing arrives).
rt::Value normflows(const rt::Value& nds, const rt::Value& lnks, const rt::Value& OrigVolumes);

// obflows2odflows(lnks, origs, destis, Origflows): per destination and origin, the origin's flow
// into the destination node minus its flow out of it (except out of the origin's own node).
rt::Value obflows2odflows(const rt::Value& lnks, const rt::Value& origs, const rt::Value& destis,
                          const rt::Value& Origflows);

// fwbwlinks(nds, lnks, OrigFlows): link orders from node ranks that make every flow link run from
// a lower to a higher rank. Raises when an origin's flow links form a cycle.
struct LinkOrders {
  rt::Value FWlinks, BWlinks;
};
LinkOrders fwbwlinks(const rt::Value& nds, const rt::Value& lnks, const rt::Value& OrigFlows);

// Ranks of one origin's flow nodes (1-based node ranks for nodes 0..n-1); exposed for tests.
std::vector<double> sortnodes(std::span<const double> flows, std::span<const std::int32_t> from,
                              std::span<const std::int32_t> to, std::size_t nodes,
                              std::size_t origin);

// subtree(orig, nds, lnks, destis, OrigFlows, FWlinks[, star]): per origin the flow passing the
// pivot node, followed downstream to the stop nodes. Without star the network is renumbered and
// the star built (and returned); with star, lnks, orig and destis hold node rows already.
struct SubtreeResult {
  rt::Value NewFlows, star;
};
SubtreeResult subtree(const rt::Value& orig, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& destis, const rt::Value& OrigFlows, const rt::Value& FWlinks,
                      const rt::Value* star = nullptr);

}  // namespace pelmora
