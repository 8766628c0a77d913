/*
 * Works on link flows, factors and orders stored per origin as the columns of L x O matrices, so
 * origin o starts at offset o * L. Flows lead to the link orders through fwbwlinks, which ranks
 * nodes with sortnodes, and to origin factors through normflows. hb2flows then walks a backward
 * order to load demand, while route2tt and subtree walk a forward order to carry values or flow
 * downstream. These walks are single passes without iteration, so they depend on the order being
 * right for the flows. Star holds the links at each node for the steps that go by node. Parallel
 * loops give each origin its own output column or buffer, so no locking is needed.
 */
#include "probesim/origintree.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/object.h"
#include "graphics/progress.h"
#include "network/netconst.h"
#include "network/odcost.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/table_view.h"
#include "probesim/kernel_util.h"
#include "runtime/format.h"

namespace pelmora {

using namespace probesim_detail;

// ---- node lists ---------------------------------------------------------------------------------

Star buildStar(std::size_t nodes, std::span<const std::int32_t> from,
               std::span<const std::int32_t> to) {
  Star s;
  // A counting sort that runs once on from-nodes and once on to-nodes. With 3 nodes and node = {0,
  // 2, 0} the starts become {0, 2, 2, 3} and the links {0, 2, 1}: node 0 has links 0 and 2, node 1
  // has none, node 2 has link 1.
  auto fill = [nodes](std::span<const std::int32_t> node, std::vector<std::int32_t>& start,
                      std::vector<std::int32_t>& link) {
    start.assign(nodes + 1, 0);
    // Counts go one slot to the right, so that the running sum below turns slot n into the start
    // of node n and slot n + 1 into its end.
    for (auto n : node) ++start[static_cast<std::size_t>(n) + 1];
    for (std::size_t n = 0; n < nodes; ++n) start[n + 1] += start[n];
    link.resize(node.size());
    // A separate write cursor per node, because start must stay intact for the readers. Links are
    // placed in ascending i, which keeps each node's list ascending.
    std::vector<std::int32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < node.size(); ++i)
      link[static_cast<std::size_t>(next[static_cast<std::size_t>(node[i])]++)] =
          static_cast<std::int32_t>(i);
  };
  fill(from, s.fwStart, s.fwLink);
  fill(to, s.bwStart, s.bwLink);
  return s;
}

rt::Value starToValue(const Star& s) {
  std::size_t N = s.nodes();
  rt::Value out = rt::Value::structArray(rt::Dims(N, 1), {"fw", "bw"});
  // Cuts one node's slice out of the CSR arrays and shifts the links from 0-based to the 1-based
  // rows of the record form.
  auto list = [](const std::vector<std::int32_t>& start, const std::vector<std::int32_t>& link,
                 std::size_t n) {
    std::size_t a = static_cast<std::size_t>(start[n]), b = static_cast<std::size_t>(start[n + 1]);
    // A node without links gets a default-constructed value, not a 1 x 0 row.
    if (a == b) return rt::Value();
    rt::Value r = rt::Value::zeros(1, b - a);
    double* d = r.mutableData<double>();
    for (std::size_t k = a; k < b; ++k) d[k - a] = link[k] + 1;
    return r;
  };
  for (std::size_t n = 0; n < N; ++n) {
    out.fieldAt0Mut(n, 0) = list(s.fwStart, s.fwLink, n);
    out.fieldAt0Mut(n, 1) = list(s.bwStart, s.bwLink, n);
  }
  return out;
}

// Rebuilds the CSR arrays from the record form by appending the lists node by node, so the order
// inside each list is kept as stored. The parameter links is the row count of the link table and
// bounds the entries.
Star starFromValue(const rt::Value& star, std::size_t links) {
  if (!star.isStruct() || star.fieldIndex("fw") < 0 || star.fieldIndex("bw") < 0)
    rt::raise("The node lists must be a structure array with fields fw and bw");
  std::size_t N = star.numel();
  auto fw = static_cast<std::size_t>(star.fieldIndex("fw"));
  auto bw = static_cast<std::size_t>(star.fieldIndex("bw"));
  Star s;
  auto fill = [&](std::size_t f, std::vector<std::int32_t>& start,
                  std::vector<std::int32_t>& link) {
    start.assign(N + 1, 0);
    for (std::size_t n = 0; n < N; ++n) {
      const rt::Value& l = star.fieldAt0(n, f);
      for (std::size_t k = 0; k < l.numel(); ++k) {
        double x = l.numAt0(k);
        // The range test is written as a negation so that NaN fails it too. It also comes before
        // the cast, which would be undefined for values outside the int32 range.
        if (!(x >= 1 && x <= static_cast<double>(links)) || x != std::floor(x))
          rt::raise("The node lists refer to link %g, which is not in the link table", x);
        link.push_back(static_cast<std::int32_t>(x) - 1);
      }
      // The length after node n is the start of node n + 1; an empty field adds nothing and leaves
      // both starts equal.
      start[n + 1] = static_cast<std::int32_t>(link.size());
    }
  };
  fill(fw, s.fwStart, s.fwLink);
  fill(bw, s.bwStart, s.bwLink);
  return s;
}

rt::Value makestar(const rt::Value& nds, const rt::Value& lnks) {
  // Only the row count of nds is used, since the link columns hold node rows and no IDs need
  // looking up.
  std::size_t N = nds.rows();
  requireMatrix(lnks, "The link table");
  if (lnks.cols() < LNKTO) rt::raise("The links table should at least have 3 columns");
  const TableView links(lnks, kLinkTable);
  return starToValue(buildStar(N, nodeRows(links, LNKFROM, N), nodeRows(links, LNKTO, N)));
}

// ---- backward loading and forward times ---------------------------------------------------------

rt::Value hb2flows(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                   const rt::Value& destis, const rt::Value& OD, const rt::Value& factors,
                   const rt::Value& BWlinks) {
  // For each origin, demand is placed at the destinations and then pushed link by link toward the
  // origin, split by the factors. With demand 10 at a node entered by two links with factors 0.6
  // and 0.4, the links load 6 and 4, and these amounts are added to what waits at their
  // from-nodes.
  Renumbered r = renumber(nds, lnks, origs, destis);
  const std::size_t N = r.nds.rows(), L = r.lnks.rows(), O = factors.cols();
  const TableView links(r.lnks, kLinkTable);
  const auto A = nodeRows(links, LNKFROM, N), B = nodeRows(links, LNKTO, N);
  const auto dest = nodeList(r.destis, N, "Destination");
  const std::size_t D = dest.size();
  // Both tables are read where they are stored (uint16, uint32 or double), one origin at a time.
  const OriginTableView F(checkedFactors(factors, L, O, "The origin factors"), L,
                          "The origin factors");
  const OriginTableView order(checkedLinkOrder(BWlinks, L, O, "BWlinks"), L, "BWlinks");
  requireMatrix(OD, "The OD matrix");
  // Extra OD columns are tolerated and ignored, because the number of origins comes from the
  // factors. The rows must match exactly, as D is the stride used to read od.
  if (OD.rows() != D || OD.cols() < O)
    rt::raise("Size of OD matrix does not match with origins and/or destinations");
  // The converted copy is held in odv because od points into its data.
  rt::Value odv = OD.isDouble() ? OD : OD.as(rt::ClassId::Double);
  const double* od = odv.data<double>();

  // Each origin's load of a link is one number (every link is passed once per origin), so the
  // per-origin loads are computed in parallel in blocks and added in origin order: the sums are
  // the same for any number of threads.
  rt::Value flows = rt::Value::zeros(L, 1);
  double* out = flows.mutableData<double>();
  // One block holds as many origins as there are threads, at least one, so the buffers need block
  // * (L + N) numbers instead of growing with O.
  const std::size_t block = std::max<std::size_t>(1, static_cast<std::size_t>(network_threads()));
  std::vector<double> loads(block * L), waiting(block * N);
  for (std::size_t o0 = 0; o0 < O; o0 += block) {
    std::size_t nb = std::min(block, O - o0);
    forEachOrigin(nb, [&](std::size_t b) {
      std::size_t o = o0 + b;
      double* v = waiting.data() + b * N;
      double* x = loads.data() + b * L;
      // The buffers are reused by the next block, and links that are skipped write nothing, so old
      // loads would be added again without this reset.
      std::fill(v, v + N, 0.0);
      std::fill(x, x + L, 0.0);
      for (std::size_t d = 0; d < D; ++d) v[dest[d]] = od[o * D + d];
      order.visit([&](const auto* bw) {
        F.visit([&](const auto* f) {
          const auto* ord = bw + o * L;
          const auto* fo = f + o * L;
          // A link may be passed only after all flow-carrying links leaving its to-node, since
          // v[B[l]] must be complete when it is read. BWlinks provides that order; a load that
          // reached the node later would not be passed on.
          for (std::size_t k = 0; k < L; ++k) {
            const auto l = static_cast<std::size_t>(ord[k]) - 1;
            const double vb = v[B[l]], fl = static_cast<double>(fo[l]);
            // Zero, negative and NaN values fail the comparison, so such links carry no load and
            // leave their from-node unchanged.
            if (vb > 0 && fl > 0) {
              const double load = vb * fl;
              x[l] = load;
              v[A[l]] += load;
            }
          }
        });
      });
    });
    // This sum runs on one thread in ascending origin order, because floating-point addition gives
    // results that depend on the order.
    for (std::size_t b = 0; b < nb; ++b) {
      const double* x = loads.data() + b * L;
      for (std::size_t l = 0; l < L; ++l) out[l] += x[l];
    }
  }
  return flows;
}

Route2ttNetwork route2tt_prepare(const rt::Value& origs, const rt::Value& nds,
                                 const rt::Value& lnks, const rt::Value& destis,
                                 const rt::Value& weights, const rt::Value& fwlinks) {
  // Origins and destinations are renumbered together with the tables, so all rows in the result
  // refer to the same node numbering. The result depends on no link values and can be reused for
  // many linktt vectors.
  Renumbered r = renumber(nds, lnks, origs, destis);
  Route2ttNetwork net;
  net.N = r.nds.rows();
  net.L = r.lnks.rows();
  net.O = r.origs.numel();
  const TableView links(r.lnks, kLinkTable);
  net.A = nodeRows(links, LNKFROM, net.N);
  net.B = nodeRows(links, LNKTO, net.N);
  net.dest = nodeList(r.destis, net.N, "Destination");
  net.W = doubleMatrix(weights, net.L, net.O, "The weights");
  // The link order stays as stored (checked once here); route2tt reads it in place.
  net.order = checkedLinkOrder(fwlinks, net.L, net.O, "FWlinks");
  return net;
}

Route2ttResult route2tt(const Route2ttNetwork& net, const rt::Value& linktt) {
  const std::size_t N = net.N, L = net.L, O = net.O;
  const auto& A = net.A;
  const auto& B = net.B;
  const auto& dest = net.dest;
  // Only the number of entries counts, so row and column vectors are both accepted.
  if (linktt.numel() != L) rt::raise("The link values must have one entry per link");
  const std::vector<double> t = linktt.toDoubles();
  const double* w = net.W.data<double>();

  // Starting from zero matters: the origin's node keeps 0 when no weighted link enters it, and
  // nodes that are not reached also read 0.
  rt::Value T = rt::Value::zeros(N, O);
  double* tv = T.mutableData<double>();
  const OriginTableView order(net.order, L, "FWlinks");
  forEachOrigin(O, [&](std::size_t o) {
    double* col = tv + o * N;
    const double* wo = w + o * L;
    order.visit([&](const auto* fw) {
      const auto* ord = fw + o * L;
      // Each link adds its weighted share to its to-node. With weights 0.25 and 0.75, from-node
      // values 10 and 12 and link values 4 and 8, the node gets 0.25 * 14 + 0.75 * 20 = 18.5. This
      // is a mean only if the weights into a node sum to 1, as the factors of normflows do. Links
      // into a node must precede the links leaving it, or col[A[l]] is read half summed.
      for (std::size_t k = 0; k < L; ++k) {
        const auto l = static_cast<std::size_t>(ord[k]) - 1;
        const double wl = wo[l];
        // Skipping links without weight also keeps an infinite link value from turning the sum
        // into NaN through 0 * infinity.
        if (wl > 0) col[B[l]] += wl * (col[A[l]] + t[l]);
      }
    });
  });

  // The destination rows are picked from the full N x O result, in the order of dest.
  rt::Value odt = rt::Value::zeros(dest.size(), O);
  double* ov = odt.mutableData<double>();
  for (std::size_t o = 0; o < O; ++o)
    for (std::size_t d = 0; d < dest.size(); ++d) ov[o * dest.size() + d] = tv[o * N + dest[d]];
  return {odt, T};
}

Route2ttResult route2tt(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                        const rt::Value& destis, const rt::Value& weights, const rt::Value& fwlinks,
                        const rt::Value& linktt) {
  return route2tt(route2tt_prepare(origs, nds, lnks, destis, weights, fwlinks), linktt);
}

// ---- origin factors and OD flows ----------------------------------------------------------------

rt::Value normflows(const rt::Value& nds, const rt::Value& lnks, const rt::Value& OrigVolumes) {
  requireMatrix(OrigVolumes, "The origin-based volumes");
  const std::size_t L = OrigVolumes.rows(), O = OrigVolumes.cols();
  // Only networks of more than 100000 links show the progress window.
  std::unique_ptr<gfx::Progress> bar;
  // Once L is above 100000, the second test only rules out a matrix without origins.
  if (L > 100000 && L * O > 100000) bar = gfx::openProgress("Normalize flows in assignment tree");

  Renumbered r = renumber(nds, lnks);
  const std::size_t N = r.nds.rows();
  // V is indexed with the renumbered link table, so both must have the same number of rows.
  if (r.lnks.rows() != L) rt::raise("The origin-based volumes must have one row per link");
  const auto B = nodeRows(TableView(r.lnks, kLinkTable), LNKTO, N);
  rt::Value V = doubleMatrix(OrigVolumes, L, O, "The origin-based volumes");
  const double* v = V.data<double>();
  rt::Value F = rt::Value::zeros(L, O);
  double* f = F.mutableData<double>();
  // Origins in blocks: the columns of a block in parallel (each writes its own), the progress
  // window moved between blocks.
  const std::size_t block = bar ? 4 * static_cast<std::size_t>(network_threads()) : O;
  for (std::size_t k0 = 0; k0 < O; k0 += block) {
    const std::size_t nb = std::min(block, O - k0);
    forEachOrigin(nb, [&](std::size_t b) {
      const std::size_t k = k0 + b;
      const double* vk = v + k * L;
      double* fk = f + k * L;
      std::vector<double> inflow(N, 0.0);
      // The inflow of every node has to be complete before the first division, hence two passes.
      // Volumes of 30 and 10 into one node give factors 0.75 and 0.25.
      for (std::size_t i = 0; i < L; ++i) inflow[B[i]] += vk[i];
      for (std::size_t i = 0; i < L; ++i)
        if (inflow[B[i]] != 0) fk[i] = vk[i] / inflow[B[i]];
    });
    if (bar) bar->update(static_cast<double>(k0 + nb) / static_cast<double>(O));
  }
  return F;
}

rt::Value obflows2odflows(const rt::Value& lnks, const rt::Value& origs, const rt::Value& destis,
                          const rt::Value& Origflows) {
  requireMatrix(lnks, "The link table");
  requireMatrix(Origflows, "The origin-based flows");
  if (lnks.cols() < LNKTO) rt::raise("The links table should at least have 3 columns");
  // The tables are not renumbered here: destinations, origins and link ends are compared by value,
  // so they must use the same node numbers.
  const std::size_t L = lnks.rows(), O = Origflows.cols(), D = destis.numel();
  if (Origflows.rows() != L) rt::raise("The origin-based flows must have one row per link");
  rt::Value Fv = Origflows.isDouble() ? Origflows : Origflows.as(rt::ClassId::Double);
  const double* fl = Fv.data<double>();
  const std::vector<double> dst = destis.toDoubles(), org = origs.toDoubles();
  const TableView links(lnks, kLinkTable);
  const std::span<const double> from = links.col(LNKFROM), to = links.col(LNKTO);
  rt::Value OD = rt::Value::zeros(D, O);
  double* od = OD.mutableData<double>();
  std::vector<double> in(O), through(O);
  // For each destination one scan of the links sums, per origin, what enters and what leaves the
  // node. An inflow of 50 and an outflow of 35 leave 15 as the flow that ends there.
  for (std::size_t d = 0; d < D; ++d) {
    std::fill(in.begin(), in.end(), 0.0);
    std::fill(through.begin(), through.end(), 0.0);
    for (std::size_t i = 0; i < L; ++i) {
      if (to[i] == dst[d])
        for (std::size_t o = 0; o < O; ++o) in[o] += fl[o * L + i];
      if (from[i] == dst[d])
        for (std::size_t o = 0; o < O; ++o) through[o] += fl[o * L + i];
    }
    // Flow leaving the origin's own node starts there and is not through traffic, so it is not
    // subtracted. The extra bound allows fewer origins than flow columns.
    for (std::size_t o = 0; o < O && o < org.size(); ++o)
      if (org[o] == dst[d]) through[o] = 0;
    for (std::size_t o = 0; o < O; ++o) od[o * D + d] = in[o] - through[o];
  }
  return OD;
}

// ---- link orders from flows ---------------------------------------------------------------------

std::vector<double> sortnodes(std::span<const double> flows, std::span<const std::int32_t> from,
                              std::span<const std::int32_t> to, std::size_t nodes,
                              std::size_t origin) {
  // From here on only the end nodes of links with flow matter, and positions in an and bn are no
  // longer link rows.
  std::vector<std::int32_t> an, bn;
  for (std::size_t i = 0; i < flows.size(); ++i) {
    if (flows[i] != 0) {  // negative flows count; NaN counts as non-zero too
      an.push_back(from[i]);
      bn.push_back(to[i]);
    }
  }
  std::vector<char> isFlowNode(nodes, 0);
  for (std::size_t i = 0; i < an.size(); ++i) isFlowNode[an[i]] = isFlowNode[bn[i]] = 1;
  std::size_t K = 0;
  for (char c : isFlowNode) K += c;

  // The exchange passes settle only when the flow links form no directed cycle: check first
  // (Kahn's algorithm over the flow nodes), so that cyclic flows give an error, not an endless
  // loop.
  {
    std::vector<std::int32_t> indeg(nodes, 0);
    for (auto b : bn) ++indeg[b];
    // The star is built over the flow links alone, so its link numbers are positions in an and bn.
    Star s = buildStar(nodes, an, bn);
    std::vector<std::int32_t> ready;
    for (std::size_t n = 0; n < nodes; ++n)
      if (isFlowNode[n] && indeg[n] == 0) ready.push_back(static_cast<std::int32_t>(n));
    std::size_t seen = 0;
    while (!ready.empty()) {
      // Taking nodes from the back is fine, since only the number of nodes reached counts, not
      // their order.
      auto n = static_cast<std::size_t>(ready.back());
      ready.pop_back();
      ++seen;
      for (auto k = s.fwStart[n]; k < s.fwStart[n + 1]; ++k) {
        auto b = bn[static_cast<std::size_t>(s.fwLink[static_cast<std::size_t>(k)])];
        if (--indeg[b] == 0) ready.push_back(b);
      }
    }
    // Nodes on a cycle, or downstream of one, never get down to zero open incoming links and stay
    // uncounted. A flow link from a node to itself is caught this way too.
    if (seen != K)
      rt::raise("The origin-based flows of origin %d form a cycle: no link order exists",
                origin + 1);
  }

  std::vector<double> prior(nodes);
  // Nodes without flow rank behind all flow nodes, which use 1 to K. With K = 2, the node at index
  // 3 gets 4 + 2 + 1000 = 1006.
  for (std::size_t n = 0; n < nodes; ++n) prior[n] = static_cast<double>(n + 1 + K + 1000);
  std::size_t k = 0;
  for (std::size_t n = 0; n < nodes; ++n)
    if (isFlowNode[n]) prior[n] = static_cast<double>(++k);
  bool swapped = true;
  // Flow nodes start ranked by row, and each link that runs from a higher to a lower rank swaps
  // its two ends until a full pass changes nothing. For links 3->1 and 1->2, ranks 1, 2, 3 first
  // become 3, 2, 1 and then 2, 3, 1, so node 3 comes first. Swapping keeps the ranks distinct.
  while (swapped) {
    swapped = false;
    for (std::size_t i = 0; i < an.size(); ++i) {
      double& pa = prior[an[i]];
      double& pb = prior[bn[i]];
      if (pa >= pb) {
        std::swap(pa, pb);
        swapped = true;
      }
    }
  }
  return prior;
}

LinkOrders fwbwlinks(const rt::Value& nds, const rt::Value& lnks, const rt::Value& OrigFlows) {
  requireMatrix(OrigFlows, "The origin-based flows");
  const std::size_t O = OrigFlows.cols();
  if (O == 0) rt::raise("No origin-based flows given: link orders need at least one origin");
  Renumbered r = renumber(nds, lnks);
  const std::size_t N = r.nds.rows(), L = r.lnks.rows();
  const TableView links(r.lnks, kLinkTable);
  const auto A = nodeRows(links, LNKFROM, N), B = nodeRows(links, LNKTO, N);
  rt::Value F = doubleMatrix(OrigFlows, L, O, "The origin-based flows");
  const double* f = F.data<double>();
  rt::Value prior = rt::Value::zeros(N, O);
  double* p = prior.mutableData<double>();
  // Each origin gets its own ranking, written to its own column, as the links that carry flow
  // differ between origins.
  forEachOrigin(O, [&](std::size_t o) {
    auto col = sortnodes(std::span<const double>(f + o * L, L), A, B, N, o);
    std::copy(col.begin(), col.end(), p + o * N);
  });
  rt::ValueList orders = sortlinks(r.nds, r.lnks, prior, 2);
  return {orders.at(0), orders.at(1)};
}

// ---- subtrees -----------------------------------------------------------------------------------

SubtreeResult subtree(const rt::Value& orig, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& destis, const rt::Value& OrigFlows, const rt::Value& FWlinks,
                      const rt::Value* starIn) {
  // These start as the caller's values and are replaced only when no star is given; with a star
  // they are taken as node rows, and the star's length sets the node count.
  rt::Value lk = lnks, pv = orig, ds = destis;
  std::size_t N;
  if (!starIn) {
    Renumbered r = renumber(nds, lnks, orig, destis);
    lk = r.lnks;
    pv = r.origs;
    ds = r.destis;
    N = r.nds.rows();
  } else {
    N = starIn->numel();
  }
  requireMatrix(OrigFlows, "The origin-based flows");
  const std::size_t L = lk.rows(), O = OrigFlows.cols();
  requireMatrix(lk, "The link table");
  if (lk.cols() < LNKTO) rt::raise("The links table should at least have 3 columns");
  const TableView links(lk, kLinkTable);
  const auto A = nodeRows(links, LNKFROM, N), B = nodeRows(links, LNKTO, N);
  Star star = starIn ? starFromValue(*starIn, L) : buildStar(N, A, B);
  if (pv.numel() != 1) rt::raise("The pivot must be one node");
  const auto pivot = static_cast<std::size_t>(nodeList(pv, N, "Pivot node")[0]);
  const auto stops = nodeList(ds, N, "Stop node");
  // The entries are used directly as 0-based link rows below, unlike the 1-based ones that
  // hb2flows and route2tt read in place.
  const auto order = linkOrder(FWlinks, L, O, "FWlinks");
  const rt::Value F = doubleMatrix(OrigFlows, L, O, "The origin-based flows");
  const double* f = F.data<double>();

  // Stop nodes pass nothing on (the pivot itself is never a stop node): the links leaving them
  // count as carrying no flow, without copying the flows.
  std::vector<char> stopped(L, 0);
  for (auto s : stops) {
    if (static_cast<std::size_t>(s) == pivot) continue;
    for (auto k = star.fwStart[s]; k < star.fwStart[s + 1]; ++k)
      stopped[static_cast<std::size_t>(star.fwLink[static_cast<std::size_t>(k)])] = 1;
  }

  rt::Value NewFlows = rt::Value::zeros(L, O);
  double* nf = NewFlows.mutableData<double>();
  forEachOrigin(O, [&](std::size_t o) {
    const double* col = f + o * L;
    // All reads of the origin's flow go through this function, so that links leaving stop nodes
    // count as empty everywhere, in the sums as well as in the spreading.
    auto flow = [&](std::size_t l) { return stopped[l] ? 0.0 : col[l]; };
    std::span<double> out(nf + o * L, L);
    std::vector<double> asg(N, 0.0);  // pivot flow arrived at each node so far
    std::span<const std::int32_t> fw(order.data() + o * L, L);
    auto outSum = [&](std::size_t n) {
      double s = 0;
      for (auto k = star.fwStart[n]; k < star.fwStart[n + 1]; ++k)
        s += flow(static_cast<std::size_t>(star.fwLink[static_cast<std::size_t>(k)]));
      return s;
    };
    // The pivot's outflow first: when it is zero the origin's column need not be summed.
    asg[pivot] = outSum(pivot);
    // Returning early leaves the origin's column at zero, as NewFlows was created with zeros.
    if (asg[pivot] == 0) return;
    double total = 0;
    for (std::size_t l = 0; l < L; ++l) total += flow(l);
    if (total == 0) return;
    // From-nodes of the flow links in forward order, each node once: a node whose links do not
    // stand together in the order (equal ranks) must not pass its flow on twice.
    std::vector<std::int32_t> anodes;
    std::vector<char> listed(N, 0);
    for (auto l : fw) {
      auto li = static_cast<std::size_t>(l);
      if (flow(li) == 0 || listed[A[li]]) continue;
      listed[A[li]] = 1;
      anodes.push_back(A[li]);
    }
    // Nodes listed before the pivot cannot lie downstream of it in a valid forward order, so the
    // walk starts at the pivot.
    auto start = std::find(anodes.begin(), anodes.end(), static_cast<std::int32_t>(pivot));
    for (auto it = start; it != anodes.end(); ++it) {
      auto n = static_cast<std::size_t>(*it);
      double origsum = outSum(n);
      // Skips nodes the pivot's flow has not reached, and nodes with no outflow, where the flow
      // ends and a division by zero would follow.
      if (asg[n] == 0 || origsum == 0) continue;
      // The arrived pivot flow is split in proportion to the origin's own flows. If 20 arrived and
      // the links out carry 30 and 10, the factor is 0.5 and they get 15 and 5. At the pivot the
      // factor is 1 when nothing flows back into it, so its links keep their full flow.
      double factor = asg[n] / origsum;
      for (auto k = star.fwStart[n]; k < star.fwStart[n + 1]; ++k) {
        auto l = static_cast<std::size_t>(star.fwLink[static_cast<std::size_t>(k)]);
        double thisflow = flow(l);
        if (thisflow == 0) continue;
        double linkflow = factor * thisflow;
        out[l] = linkflow;
        // The to-node must come later in anodes than this node, or the amount added here would not
        // be passed on.
        asg[B[l]] += linkflow;
      }
    }
  });
  // Returning the star lets a caller hand it to the next call and skip the renumbering, provided
  // that call's links, pivot and stop nodes are given as rows.
  return {NewFlows, starIn ? *starIn : starToValue(star)};
}

}  // namespace pelmora
