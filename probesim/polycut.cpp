#include "probesim/polycut.h"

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

  const rt::Value star = makestar(nds, lnks);
  std::vector<double> orgExternal, dstExternal;
  for (std::size_t k = 0; k < f_org_external.numel(); ++k)
    orgExternal.push_back(norg.at(static_cast<std::size_t>(f_org_external.numAt0(k)) - 1));
  for (std::size_t k = 0; k < f_dst_external.numel(); ++k)
    dstExternal.push_back(newdestis.numAt0(static_cast<std::size_t>(f_dst_external.numAt0(k)) - 1));

  rt::Value out = rt::Value::zeros(Ln, On);
  double* po = out.mutableData<double>();
  const std::size_t O = ue_Origvolumes.cols();
  const rt::Value vols = doubleMatrix(ue_Origvolumes, L, O, "The origin-based volumes");
  const rt::Value fw = FWlinks.isDouble() ? FWlinks : FWlinks.as(rt::ClassId::Double);

  // The progress window comes up only once the cut has run for five seconds.
  gfx::ProgressOptions options;
  options.delay = 5;
  const auto bar = gfx::openProgress("Project OD matrix", options);

  auto column = [](const rt::Value& m, std::size_t c) {
    std::vector<double> d(m.rows());
    for (std::size_t i = 0; i < m.rows(); ++i) d[i] = m.numAt0(c * m.rows() + i);
    return rt::Value::col(d);
  };
  for (std::size_t i = 0; i < On; ++i) {
    const double frac = static_cast<double>(i + 1) / static_cast<double>(On);
    bar->update(frac);
    const rt::Value pivot(norg[i]);
    if (new2oldOrig[i] != 0) {
      const std::size_t o = new2oldOrig[i] - 1;
      auto r = subtree(pivot, nds, lnks, rt::Value::col(dstExternal), column(vols, o),
                       column(fw, o), &star);
      const double* nf = r.NewFlows.data<double>();
      for (std::size_t k = 0; k < Ln; ++k) po[i * Ln + k] = nf[new2old[k]];
    } else {
      std::vector<double> stops = dstExternal;
      for (double e : orgExternal)
        if (e != norg[i]) stops.push_back(e);
      auto r = subtree(pivot, nds, lnks, rt::Value::col(stops), vols, fw, &star);
      const double* nf = r.NewFlows.data<double>();
      for (std::size_t o = 0; o < O; ++o)
        for (std::size_t k = 0; k < Ln; ++k) po[i * Ln + k] += nf[o * L + new2old[k]];
    }
  }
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
