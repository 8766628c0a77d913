#include "network/renumber.h"

#include <algorithm>
#include <cmath>

#include "network/netconst.h"
#include "network/table_view.h"

namespace pelmora {

namespace netdetail {

IdIndex::IdIndex(std::span<const double> ids) {
  sorted_.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (!std::isnan(ids[i])) sorted_.emplace_back(ids[i], i + 1);
  std::sort(sorted_.begin(), sorted_.end());
}

std::size_t IdIndex::find(double id) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(id, std::size_t{0}));
  if (it != sorted_.end() && it->first == id) return it->second;
  return 0;
}

bool isOneToN(std::span<const double> ids) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != static_cast<double>(i + 1)) return false;
  return true;
}

}  // namespace netdetail

namespace {

rt::Value asDouble(const rt::Value& v) {
  return v.isDouble() ? v : v.as(rt::ClassId::Double);
}

rt::Value translated(const rt::Value& v, const netdetail::IdIndex& index) {
  rt::Value out = asDouble(v);
  if (out.isEmpty()) return out;
  out.reshape(rt::Dims(out.numel(), 1));
  double* p = out.mutableData<double>();
  for (std::size_t i = 0; i < out.numel(); ++i) p[i] = static_cast<double>(index.find(p[i]));
  return out;
}

}  // namespace

Renumbered renumber(const rt::Value& nds, const rt::Value& lnks, const rt::Value& origs,
                    const rt::Value& destis) {
  if (nds.isEmpty()) return {nds, lnks, origs, destis};
  rt::Value n = asDouble(nds);
  const TableView nodes(n, kNodeTable);
  auto ids = nodes.col(NDSID);
  if (netdetail::isOneToN(ids)) return {nds, lnks, origs, destis};
  netdetail::IdIndex index(ids);

  rt::Value l = asDouble(lnks);
  if (!l.isEmpty()) {
    if (l.cols() < LNKTO) throw rt::Error("Index exceeds matrix dimensions.");
    double* p = l.mutableData<double>();
    const std::size_t m = l.rows();
    for (const std::size_t c : {LNKFROM, LNKTO})
      for (std::size_t i = 0; i < m; ++i) {
        double& id = p[colStart(c, m) + i];
        id = static_cast<double>(index.find(id));
      }
  }
  Renumbered r{n, l, translated(origs, index), translated(destis, index)};
  double* p = r.nds.mutableData<double>();
  for (std::size_t i = 0; i < r.nds.rows(); ++i) p[i] = static_cast<double>(i + 1);
  return r;
}

}  // namespace pelmora
