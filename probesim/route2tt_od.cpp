#include "probesim/route2tt_od.h"

#include <vector>

#include "network/origin_view.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

rt::Value route2tt_od(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& destis, const rt::Value& weights, const rt::Value& fwlinks,
                      const rt::Value& linktt) {
  return route2tt_od(route2tt_prepare(origs, nds, lnks, destis, weights, fwlinks), linktt);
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
