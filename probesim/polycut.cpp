#include "probesim/polycut.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "graphics/object.h"
#include "graphics/progress.h"
#include "graphics/waiting.h"
#include "network/area.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/table_view.h"
#include "probesim/kernel_util.h"
#include "probesim/origintree.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

using namespace probesim_detail;

namespace {

// The origin-based flows of the cut network, from the full network's origin trees.
rt::Value derive_obased(const rt::Value& newlnks, const rt::Value& neworigs,
                        const rt::Value& newdestis, const rt::Value& f_org_external,
                        const rt::Value& f_dst_external, const rt::Value& nds,
                        const rt::Value& lnks, const rt::Value& origs,
                        const rt::Value& ue_Origvolumes, const rt::Value& FWlinks) {
  const std::size_t L = lnks.rows(), Ln = newlnks.rows(), On = neworigs.numel();
  // Kept link rows of the full table, found by link number.
  std::map<double, std::size_t> rowOfNumber;
  for (std::size_t i = 0; i < L; ++i) rowOfNumber.emplace(lnks.numAt0(i), i);
  std::vector<std::size_t> new2old(Ln);
  for (std::size_t i = 0; i < Ln; ++i) {
    auto it = rowOfNumber.find(newlnks.numAt0(i));
    if (it == rowOfNumber.end())
      rt::raise("Link %d of the cut is not in the network", newlnks.numAt0(i));
    new2old[i] = it->second;
  }
  const std::vector<double> org = origs.toDoubles(), norg = neworigs.toDoubles();
  std::vector<std::size_t> new2oldOrig(On, 0);  // 1-based column, 0 for an entry node
  for (std::size_t i = 0; i < On; ++i)
    for (std::size_t o = 0; o < org.size(); ++o)
      if (org[o] == norg[i]) {
        new2oldOrig[i] = o + 1;
        break;
      }

  std::vector<double> orgExternal, dstExternal;
  for (std::size_t k = 0; k < f_org_external.numel(); ++k)
    orgExternal.push_back(norg.at(static_cast<std::size_t>(f_org_external.numAt0(k)) - 1));
  for (std::size_t k = 0; k < f_dst_external.numel(); ++k)
    dstExternal.push_back(newdestis.numAt0(static_cast<std::size_t>(f_dst_external.numAt0(k)) - 1));

  // The full network's links and stars, the origin flows and their forward orders, prepared once
  // for every pivot.
  const std::size_t N = nds.rows(), O = ue_Origvolumes.cols();
  requireMatrix(lnks, "The link table");
  if (lnks.cols() < LNKTO) rt::raise("The links table should at least have 3 columns");
  const TableView links(lnks, kLinkTable);
  const auto A = nodeRows(links, LNKFROM, N), B = nodeRows(links, LNKTO, N);
  const Star star = buildStar(N, A, B);
  const rt::Value vols = doubleMatrix(ue_Origvolumes, L, O, "The origin-based volumes");
  const double* f = vols.data<double>();
  const auto order = linkOrder(FWlinks, L, O, "FWlinks");
  const auto nodeOf = [&](double id, const char* what) {
    return static_cast<std::size_t>(nodeList(rt::Value(id), N, what)[0]);
  };
  std::vector<char> zoneStop(N, 0), entryStop(N, 0);  // stop nodes of a zone's and an entry's walk
  for (double d : dstExternal)
    zoneStop[nodeOf(d, "Stop node")] = entryStop[nodeOf(d, "Stop node")] = 1;
  for (double e : orgExternal) entryStop[nodeOf(e, "Stop node")] = 1;

  // Per origin, the from-nodes of its flow links in forward order, each node once (a node whose
  // links do not stand together in the order must not pass its flow on twice). Stopping a node
  // stops all of its links, so a walk with stop nodes visits this list without them: their links
  // carry nothing.
  std::vector<std::vector<std::int32_t>> anodes(O);
  std::vector<char> allNonNegative(O, 1);
  probesim_detail::forEachOrigin(O, [&](std::size_t o) {
    const double* col = f + o * L;
    std::vector<std::int32_t>& list = anodes[o];
    std::vector<char> listed(N, 0);
    for (std::size_t k = 0; k < L; ++k) {
      const auto l = static_cast<std::size_t>(order[o * L + k]);
      if (col[l] == 0 || listed[A[l]]) continue;
      listed[A[l]] = 1;
      list.push_back(A[l]);
    }
    for (std::size_t l = 0; l < L; ++l)
      if (!(col[l] >= 0)) allNonNegative[o] = 0;
  });

  // The flow of origin o that passes the pivot, passed on down o's tree from the pivot: every
  // link it reaches gets emit(link, flow). `stop` marks the stop nodes (the pivot never is one).
  struct Scratch {
    std::vector<double> asg;  // pivot flow arrived at each node so far
    std::vector<std::int32_t> touched;
  };
  auto walk = [&](std::size_t pivot, std::size_t o, const std::vector<char>& stop, Scratch& w,
                  auto&& emit) {
    const double* col = f + o * L;
    auto flow = [&](std::size_t l) {
      const auto a = static_cast<std::size_t>(A[l]);
      return stop[a] && a != pivot ? 0.0 : col[l];
    };
    auto outSum = [&](std::size_t n) {
      double sum = 0;
      for (auto k = star.fwStart[n]; k < star.fwStart[n + 1]; ++k)
        sum += flow(static_cast<std::size_t>(star.fwLink[static_cast<std::size_t>(k)]));
      return sum;
    };
    const double pivotOut = outSum(pivot);
    if (pivotOut == 0) return;
    // The column's total only decides whether there is any flow: with no negative entry, the
    // pivot's outflow shows there is.
    if (!allNonNegative[o]) {
      double total = 0;
      for (std::size_t l = 0; l < L; ++l) total += flow(l);
      if (total == 0) return;
    }
    const std::vector<std::int32_t>& list = anodes[o];
    const auto from = std::find(list.begin(), list.end(), static_cast<std::int32_t>(pivot));
    w.asg[pivot] = pivotOut;
    w.touched.push_back(static_cast<std::int32_t>(pivot));
    for (auto it = from; it != list.end(); ++it) {
      const auto n = static_cast<std::size_t>(*it);
      if (w.asg[n] == 0) continue;
      const double origsum = outSum(n);
      if (origsum == 0) continue;
      const double factor = w.asg[n] / origsum;
      for (auto k = star.fwStart[n]; k < star.fwStart[n + 1]; ++k) {
        const auto l = static_cast<std::size_t>(star.fwLink[static_cast<std::size_t>(k)]);
        const double thisflow = flow(l);
        if (thisflow == 0) continue;
        const double linkflow = factor * thisflow;
        emit(l, linkflow);
        const auto b = static_cast<std::size_t>(B[l]);
        if (w.asg[b] == 0) w.touched.push_back(static_cast<std::int32_t>(b));
        w.asg[b] += linkflow;
      }
    }
    for (std::int32_t n : w.touched) w.asg[static_cast<std::size_t>(n)] = 0;
    w.touched.clear();
  };

  // The kept links of each full-network link (a link number may stand twice in the cut).
  std::vector<std::int32_t> keptStart(L + 1, 0), kept(Ln);
  for (std::size_t k = 0; k < Ln; ++k) ++keptStart[new2old[k] + 1];
  for (std::size_t l = 0; l < L; ++l) keptStart[l + 1] += keptStart[l];
  {
    std::vector<std::int32_t> at(keptStart.begin(), keptStart.end() - 1);
    for (std::size_t k = 0; k < Ln; ++k)
      kept[static_cast<std::size_t>(at[new2old[k]]++)] = static_cast<std::int32_t>(k);
  }

  rt::Value out = rt::Value::zeros(Ln, On);
  double* po = out.mutableData<double>();

  // The progress window comes up only once the cut has run for five seconds; the calling thread
  // reports the pivots begun.
  gfx::ProgressOptions options;
  options.delay = 5;
  const auto bar = gfx::openProgress("Project OD matrix", options);
  std::atomic<std::size_t> begun{0};
  std::vector<Scratch> scratch(rt::parallelWorkers(On, 1));
  // Every pivot writes its own column; an entry node sums its origins in order.
  rt::parallelFor(On, 1, [&](std::size_t i, std::size_t worker) {
    const std::size_t k = begun.fetch_add(1) + 1;
    if (worker == 0) bar->update(static_cast<double>(k) / static_cast<double>(On));
    Scratch& w = scratch[worker];
    w.asg.assign(N, 0.0);
    double* column = po + i * Ln;
    const std::size_t pivot = nodeOf(norg[i], "Pivot node");
    if (new2oldOrig[i] != 0) {
      walk(pivot, new2oldOrig[i] - 1, zoneStop, w, [&](std::size_t l, double v) {
        for (auto j = keptStart[l]; j < keptStart[l + 1]; ++j)
          column[kept[static_cast<std::size_t>(j)]] = v;
      });
    } else {
      for (std::size_t o = 0; o < O; ++o)
        walk(pivot, o, entryStop, w, [&](std::size_t l, double v) {
          for (auto j = keptStart[l]; j < keptStart[l + 1]; ++j)
            column[kept[static_cast<std::size_t>(j)]] += v;
        });
    }
  });
  return out;
}

}  // namespace

PolygonCut project_od(const rt::Value& nds, const rt::Value& lnks, const rt::Value& origs,
                      const rt::Value& destis, const rt::Value& ue_Origvolumes,
                      const rt::Value& FWlinks, const rt::Value& xdata, const rt::Value& ydata) {
  requireMatrix(nds, "The node table");
  const std::vector<double> oldIDs = [&] {
    std::vector<double> ids(nds.rows());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = nds.numAt0(i);
    return ids;
  }();
  Renumbered r = renumber(nds, lnks, origs, destis);
  const std::size_t N = r.nds.rows();
  // Every node reference must be a row of the node table from here on.
  const TableView links(r.lnks, kLinkTable);
  nodeRows(links, LNKFROM, N);
  nodeRows(links, LNKTO, N);
  nodeList(r.origs, N, "Origin");
  nodeList(r.destis, N, "Destination");

  AreaCut cut = in_2d_area(r.nds, r.lnks, r.origs, r.destis, xdata, ydata);
  PolygonCut out;
  out.newOrigflows =
      derive_obased(cut.newlnks, cut.neworigs, cut.newdestis, cut.f_org_external,
                    cut.f_dst_external, r.nds, r.lnks, r.origs, ue_Origvolumes, FWlinks);
  out.newOD = obflows2odflows(cut.newlnks, cut.neworigs, cut.newdestis, out.newOrigflows);
  // The cut network's own assignment: volumes, factors and link orders from its flows.
  {
    const std::size_t Ln = cut.newlnks.rows(), On = out.newOrigflows.cols();
    std::vector<double> vol(Ln, 0.0);
    const double* f = out.newOrigflows.data<double>();
    for (std::size_t o = 0; o < On; ++o)
      for (std::size_t k = 0; k < Ln; ++k) vol[k] += f[o * Ln + k];
    out.ue_volumes = rt::Value::col(vol);
    out.ue_Origfactors = normflows(cut.newnds, cut.newlnks, out.newOrigflows);
    LinkOrders orders = fwbwlinks(cut.newnds, cut.newlnks, out.newOrigflows);
    out.FWlinks = orders.FWlinks;
    out.BWlinks = orders.BWlinks;
  }

  // Back to the node IDs of the full network.
  auto toIds = [&](rt::Value v, std::size_t first, std::size_t count) {
    if (!v.isDouble()) v = v.as(rt::ClassId::Double);
    double* d = v.mutableData<double>();
    for (std::size_t i = first; i < first + count; ++i)
      d[i] = oldIDs.at(static_cast<std::size_t>(d[i]) - 1);
    return v;
  };
  out.newnds = toIds(cut.newnds, 0, cut.newnds.rows());
  const std::size_t Ln = cut.newlnks.rows();
  out.newlnks = toIds(toIds(cut.newlnks, Ln, Ln), 2 * Ln, Ln);
  out.neworigs = toIds(cut.neworigs, 0, cut.neworigs.numel());
  out.newdestis = toIds(cut.newdestis, 0, cut.newdestis.numel());
  return out;
}

}  // namespace pelmora
