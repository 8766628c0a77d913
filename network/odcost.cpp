#include "network/odcost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/table_view.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

namespace {

rt::Value asDoubleValue(const rt::Value& v) {
  return v.isDouble() ? v : v.as(rt::ClassId::Double);
}

// Penalty per zone: LARGETIME when the zone has links at its end `endColumn` and all of them
// are of `kind`, 0 when one is of another kind; raises `message` for a zone without links.
std::vector<double> zonePenalties(const std::vector<double>& zones, const rt::Value& lnks,
                                  std::size_t endColumn, double kind, double largetime,
                                  const char* message) {
  netdetail::IdIndex index(zones);
  std::vector<int> count(zones.size(), 0);
  std::vector<char> allOfKind(zones.size(), 1);
  if (!lnks.isEmpty()) {
    const TableView links(lnks, kLinkTable);
    auto ends = links.col(endColumn);
    auto kinds = links.col(LNKKIND);
    for (std::size_t l = 0; l < ends.size(); ++l) {
      const std::size_t z = index.find(ends[l]);
      if (z == 0) continue;
      ++count[z - 1];
      if (kinds[l] != kind) allOfKind[z - 1] = 0;
    }
  }
  std::vector<double> penalty(zones.size());
  for (std::size_t i = 0; i < zones.size(); ++i) {
    const std::size_t z = index.find(zones[i]);
    if (z == 0 || count[z - 1] == 0) rt::raise(message, zones[i]);
    penalty[i] = allOfKind[z - 1] ? largetime : 0.0;
  }
  return penalty;
}

}  // namespace

rt::Value viewer_odcost(const rt::Value& C, const rt::Value& NdsCstIn, const rt::Value& origsIn,
                        const rt::Value& ndsIn, const rt::Value& lnksIn,
                        const rt::Value& destisIn) {
  const double ACCESS = C.field("ACCESS").scalarValue();
  const double EGRESS = C.field("EGRESS").scalarValue();
  const double LARGETIME = C.field("LARGETIME").scalarValue();
  const rt::Value NdsCst = asDoubleValue(NdsCstIn), nds = asDoubleValue(ndsIn),
                  lnks = asDoubleValue(lnksIn);
  const std::vector<double> origs = asDoubleValue(origsIn).toDoubles();
  const std::vector<double> destis = asDoubleValue(destisIn).toDoubles();
  if (!lnks.isEmpty() && lnks.cols() < LNKKIND) throw rt::Error("Index exceeds matrix dimensions.");

  const std::vector<double> po =
      zonePenalties(origs, lnks, LNKFROM, ACCESS, LARGETIME, "Origin %d not connected to network");
  const std::vector<double> pd = zonePenalties(destis, lnks, LNKTO, EGRESS, LARGETIME,
                                               "Destination %d not connected to network");

  const std::size_t n = nds.rows(), O = origs.size(), D = destis.size();
  if (NdsCst.cols() != O || NdsCst.rows() != n) throw rt::Error("Index exceeds matrix dimensions.");
  const TableView nodes(nds, kNodeTable);
  netdetail::IdIndex index(n ? nodes.col(NDSID) : std::span<const double>{});
  rt::Value out = rt::Value::zeros(D, O);
  double* p = out.mutableData<double>();
  const double* c = NdsCst.isEmpty() ? nullptr : NdsCst.data<double>();
  for (std::size_t d = 0; d < D; ++d) {
    const std::size_t row = index.find(destis[d]);
    // A destination zone that is not a node of the table cannot be reached either.
    if (row == 0) rt::raise("Destination %d not connected to network", destis[d]);
    for (std::size_t o = 0; o < O; ++o) {
      const double v = c[o * n + row - 1];
      p[o * D + d] = v != 0 ? v - (pd[d] + po[o]) : v;
    }
  }
  return out;
}

namespace {

// Permutations of the links by the key of their node, ascending, NaN last, ties by link number.
// Each origin sorts its nodes once, numbers the groups of equal keys in that order and then
// distributes the links over the groups in link order: the same permutation as sorting the links
// by key and link number, in work proportional to the links.
template <class Out>
void sortColumns(const std::vector<std::int32_t>& nodeRow, const double* keys, std::size_t n,
                 std::size_t O, bool negate, Out* out) {
  const std::size_t m = nodeRow.size();
  if (m == 0 || O == 0) return;
  struct Buffers {
    std::vector<std::pair<double, std::int32_t>> nodes;
    std::vector<std::int32_t> group, next;
  };
  std::vector<Buffers> buffers(rt::parallelWorkers(O, 1));
  auto before = [](double a, double b) {
    const bool an = std::isnan(a), bn = std::isnan(b);
    if (an != bn) return bn;
    return !an && a < b;
  };
  rt::parallelFor(O, 1, [&](std::size_t o, std::size_t worker) {
    Buffers& buf = buffers[worker];
    const double* k = keys + o * n;
    buf.nodes.resize(n);
    for (std::size_t v = 0; v < n; ++v)
      buf.nodes[v] = {negate ? -k[v] : k[v], static_cast<std::int32_t>(v)};
    std::sort(buf.nodes.begin(), buf.nodes.end(), [&](const auto& a, const auto& b) {
      if (before(a.first, b.first)) return true;
      if (before(b.first, a.first)) return false;
      return a.second < b.second;
    });
    // Group number of every node: nodes of equal keys (NaN with NaN) share one.
    buf.group.resize(n);
    std::size_t groups = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && before(buf.nodes[i - 1].first, buf.nodes[i].first)) ++groups;
      buf.group[static_cast<std::size_t>(buf.nodes[i].second)] = static_cast<std::int32_t>(groups);
    }
    // Counting sort of the links by group, stable: equal keys keep ascending link order.
    buf.next.assign(groups + 2, 0);
    for (std::size_t l = 0; l < m; ++l)
      ++buf.next[static_cast<std::size_t>(buf.group[nodeRow[l]]) + 1];
    for (std::size_t g = 0; g + 1 < buf.next.size(); ++g) buf.next[g + 1] += buf.next[g];
    Out* col = out + o * m;
    for (std::size_t l = 0; l < m; ++l)
      col[buf.next[static_cast<std::size_t>(buf.group[nodeRow[l]])]++] = static_cast<Out>(l + 1);
  });
}

rt::Value linkOrder(const std::vector<std::int32_t>& nodeRow, const rt::Value& keys, bool negate) {
  const std::size_t m = nodeRow.size(), O = keys.cols(), n = keys.rows();
  const bool narrow = m > 0 && O > 0 && m <= 65535;
  rt::Value out =
      rt::Value::zeros(narrow ? rt::ClassId::UInt16 : rt::ClassId::UInt32, rt::Dims(m, O));
  if (m == 0 || O == 0) return out;
  if (narrow)
    sortColumns(nodeRow, keys.data<double>(), n, O, negate, out.mutableData<std::uint16_t>());
  else
    sortColumns(nodeRow, keys.data<double>(), n, O, negate, out.mutableData<std::uint32_t>());
  return out;
}

std::vector<std::int32_t> endRows(const rt::Value& lnks, std::size_t column,
                                  const netdetail::IdIndex& index, std::size_t n, const char* end) {
  std::vector<std::int32_t> rows;
  if (lnks.isEmpty()) return rows;
  const TableView links(lnks, kLinkTable);
  auto ids = links.col(column);
  rows.resize(ids.size());
  for (std::size_t l = 0; l < ids.size(); ++l) {
    const std::size_t r = index.find(ids[l]);
    if (r == 0 || r > n)
      rt::raise("Link %d: %s %d does not occur in the node table", l + 1, end, ids[l]);
    rows[l] = static_cast<std::int32_t>(r - 1);
  }
  return rows;
}

}  // namespace

rt::ValueList sortlinks(const rt::Value& ndsIn, const rt::Value& lnksIn, const rt::Value& OrigcstIn,
                        int nargout) {
  const rt::Value nds = asDoubleValue(ndsIn), lnks = asDoubleValue(lnksIn),
                  keys = asDoubleValue(OrigcstIn);
  const std::size_t n = nds.rows();
  const TableView nodes(nds, kNodeTable);
  netdetail::IdIndex index(n ? nodes.col(NDSID) : std::span<const double>{});
  // Every link end must have a row of keys.
  const std::size_t keyRows = keys.isEmpty() ? n : keys.rows();
  if (!keys.isEmpty() && keyRows != n) throw rt::Error("Index exceeds matrix dimensions.");
  rt::ValueList out;
  out.push_back(linkOrder(endRows(lnks, LNKFROM, index, n, "from-node"), keys, false));
  if (nargout >= 2) out.push_back(linkOrder(endRows(lnks, LNKTO, index, n, "to-node"), keys, true));
  return out;
}

}  // namespace pelmora
