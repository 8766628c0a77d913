#include "probesim/route2tt_od.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "network/netconst.h"
#include "network/origin_view.h"
#include "network/renumber.h"
#include "network/table_view.h"
#include "probesim/kernel_util.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

using namespace probesim_detail;

rt::Value route2tt_od(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& destis, const rt::Value& weights, const rt::Value& fwlinks,
                      const rt::Value& linktt) {
  Renumbered r = renumber(nds, lnks, origs, destis);
  const std::size_t N = r.nds.rows(), L = r.lnks.rows(), O = r.origs.numel();
  const TableView links(r.lnks, kLinkTable);
  const std::vector<std::int32_t> A = nodeRows(links, LNKFROM, N), B = nodeRows(links, LNKTO, N);
  const std::vector<std::int32_t> dest = nodeList(r.destis, N, "Destination");
  const std::size_t D = dest.size();
  const rt::Value W = doubleMatrix(weights, L, O, "The weights");
  const char* what = "FWlinks";
  requireMatrix(fwlinks, what);
  if (fwlinks.rows() != L || fwlinks.cols() < O)
    rt::raise("%s must have one row per link and one column per origin", what);
  const OriginTableView order(fwlinks, L, what);
  if (linktt.numel() != L) rt::raise("The link values must have one entry per link");
  const std::vector<double> t = linktt.toDoubles();
  const double* w = W.data<double>();

  rt::Value odt = rt::Value::zeros(D, O);
  double* ov = odt.mutableData<double>();
  std::vector<std::vector<double>> values(rt::parallelWorkers(O, 1));
  rt::parallelFor(O, 1, [&](std::size_t o, std::size_t worker) {
    std::vector<double>& col = values[worker];
    col.assign(N, 0.0);
    const double* wo = w + o * L;
    order.visit([&](const auto* d) {
      const auto* ord = d + o * L;
      for (std::size_t k = 0; k < L; ++k) {
        const auto x = ord[k];
        if (!(x >= 1 && static_cast<double>(x) <= static_cast<double>(L)) ||
            static_cast<double>(x) != std::floor(static_cast<double>(x)))
          rt::raise("%s holds %g, which is not a link of the network", what,
                    static_cast<double>(x));
        const auto l = static_cast<std::size_t>(x) - 1;
        const double wl = wo[l];
        if (wl > 0) col[B[l]] += wl * (col[A[l]] + t[l]);
      }
    });
    for (std::size_t d = 0; d < D; ++d) ov[o * D + d] = col[dest[d]];
  });
  return odt;
}

rt::Value route2tt_od(const Route2ttNetwork& net, const rt::Value& linktt) {
  const std::size_t N = net.N, L = net.L, O = net.O, D = net.dest.size();
  if (linktt.numel() != L) rt::raise("The link values must have one entry per link");
  const std::vector<double> t = linktt.toDoubles();
  const double* w = net.W.data<double>();
  const OriginTableView order(net.order, L, "FWlinks");  // checked by route2tt_prepare
  rt::Value odt = rt::Value::zeros(D, O);
  double* ov = odt.mutableData<double>();
  std::vector<std::vector<double>> values(rt::parallelWorkers(O, 1));
  rt::parallelFor(O, 1, [&](std::size_t o, std::size_t worker) {
    std::vector<double>& col = values[worker];
    col.assign(N, 0.0);
    const double* wo = w + o * L;
    order.visit([&](const auto* d) {
      const auto* ord = d + o * L;
      for (std::size_t k = 0; k < L; ++k) {
        const auto l = static_cast<std::size_t>(ord[k]) - 1;
        const double wl = wo[l];
        if (wl > 0) col[net.B[l]] += wl * (col[net.A[l]] + t[l]);
      }
    });
    for (std::size_t d = 0; d < D; ++d) ov[o * D + d] = col[net.dest[d]];
  });
  return odt;
}

}  // namespace pelmora
