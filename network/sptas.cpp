#include "network/sptas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "network/netconst.h"
#include "runtime/console.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kNone = -1;

std::vector<double> wholeNumbers(const rt::Value& v) {
  std::vector<double> out = v.isEmpty() ? std::vector<double>{} : v.toDoubles();
  for (double& d : out) d = std::trunc(d);
  return out;
}

// The node IDs (whole numbers) with the lookup of the first row holding an ID.
class NodeIds {
 public:
  explicit NodeIds(std::vector<double> ids) : ids_(std::move(ids)) {
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (!std::isnan(ids_[i])) sorted_.emplace_back(ids_[i], i);
    std::sort(sorted_.begin(), sorted_.end());
  }

  double id(std::size_t row) const { return ids_[row]; }

  // Rows holding the ID, ascending.
  std::pair<std::size_t, std::size_t> range(double id) const {
    const auto lo =
        std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(id, std::size_t{0}));
    auto hi = lo;
    while (hi != sorted_.end() && hi->first == id) ++hi;
    return {static_cast<std::size_t>(lo - sorted_.begin()),
            static_cast<std::size_t>(hi - sorted_.begin())};
  }
  std::size_t rowAt(std::size_t k) const { return sorted_[k].second; }

  // The first row holding the ID. An ID that no row holds is reported as the search has always
  // reported it, and then ends the call: there is no row to go on with.
  std::size_t find(double id) const {
    const auto [lo, hi] = range(id);
    if (lo != hi) return sorted_[lo].second;
    rt::Console::write(rt::format("Searching... %d", id));
    rt::Console::write("Index for not found.");
    rt::raise("Node %d not found in node table", id);
  }

 private:
  std::vector<double> ids_;
  std::vector<std::pair<double, std::size_t>> sorted_;
};

// Compressed map columns: the link rows and places of each column's entries, collected from
// the destination back to the origin.
struct MapBuilder {
  std::size_t rows = 0, cols = 0;
  std::vector<std::size_t> colStart{0};
  std::vector<std::size_t> ir;
  std::vector<double> pr;

  rt::Value finish() {
    rt::SparseData sp;
    sp.rows = rows;
    sp.cols = cols;
    sp.jc.assign(colStart.begin(), colStart.end());
    sp.ir.resize(ir.size());
    sp.pr.resize(pr.size());
    std::vector<std::pair<std::size_t, double>> col;
    for (std::size_t c = 0; c < cols; ++c) {
      col.clear();
      for (std::size_t e = colStart[c]; e < colStart[c + 1]; ++e) col.emplace_back(ir[e], pr[e]);
      std::sort(col.begin(), col.end());
      for (std::size_t e = 0; e < col.size(); ++e) {
        sp.ir[colStart[c] + e] = col[e].first;
        sp.pr[colStart[c] + e] = col[e].second;
      }
    }
    return rt::Value::sparse(std::move(sp));
  }
};

}  // namespace

SptasResult sptasfunc(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& destis, int Nout) {
  const std::size_t n = nds.rows(), m = lnks.rows();
  std::vector<double> ndIds;
  if (n > 0) {
    const rt::Value col1 = nds.isDouble() ? nds : nds.as(rt::ClassId::Double);
    ndIds.assign(col1.data<double>(), col1.data<double>() + n);
    for (double& d : ndIds) d = std::trunc(d);
  }
  const NodeIds ids(std::move(ndIds));
  if (m > 0 && lnks.cols() < RTECOST) throw rt::Error("Index exceeds matrix dimensions.");
  const rt::Value L =
      m == 0 ? rt::Value() : (lnks.isDouble() ? lnks : lnks.as(rt::ClassId::Double));
  const double* ln = m == 0 ? nullptr : L.data<double>();

  // Link records: to-node row and cost; outgoing chains per node in ascending link order, one
  // pass over the links (a from-node ID held by several rows chains the link at each of them).
  std::vector<std::size_t> linkTo(m);
  std::vector<double> linkCost(m);
  std::vector<std::size_t> outStart(n + 1, 0);
  for (std::size_t k = 0; k < m; ++k) {
    linkTo[k] = ids.find(std::trunc(ln[colStart(LNKTO, m) + k]));
    linkCost[k] = ln[colStart(RTECOST, m) + k];
    const auto [lo, hi] = ids.range(std::trunc(ln[colStart(LNKFROM, m) + k]));
    for (std::size_t e = lo; e < hi; ++e) ++outStart[ids.rowAt(e) + 1];
  }
  for (std::size_t i = 0; i < n; ++i) outStart[i + 1] += outStart[i];
  std::vector<std::size_t> outLink(outStart[n]);
  {
    std::vector<std::size_t> fill(outStart.begin(), outStart.end() - 1);
    for (std::size_t k = 0; k < m; ++k) {
      const auto [lo, hi] = ids.range(std::trunc(ln[colStart(LNKFROM, m) + k]));
      for (std::size_t e = lo; e < hi; ++e) outLink[fill[ids.rowAt(e)]++] = k;
    }
  }

  const std::vector<double> orig = wholeNumbers(origs);
  const std::vector<double> dest = wholeNumbers(destis);
  const std::size_t O = orig.size(), D = dest.size();
  const bool withMap = Nout > 1;
  std::vector<std::size_t> destRow;
  MapBuilder map;
  // The storage rule of the map: sized for paths of about 60 sqrt(m) links per pair and tripled
  // whenever a path could overflow it. Entries are kept in growing vectors; the rule is followed
  // only for its console line.
  double capacity = 0;
  if (withMap) {
    for (double d : dest) destRow.push_back(ids.find(d));
    capacity = std::ceil(60 * std::sqrt(static_cast<double>(m))) * static_cast<double>(O) *
                   static_cast<double>(D) +
               static_cast<double>(m);
    map.rows = m;
    map.cols = O * D;
  }

  SptasResult r;
  r.s = rt::Value::zeros(O, n);
  r.C = rt::Value::zeros(O, n);
  double* s = r.s.mutableData<double>();
  double* C = r.C.mutableData<double>();

  std::vector<double> label(n);
  std::vector<std::int64_t> pred(n), predLink(n), next(n);
  std::vector<std::size_t> depth(n);
  std::vector<char> queued(n);
  for (std::size_t o = 0; o < O; ++o) {
    std::fill(label.begin(), label.end(), kInf);
    std::fill(pred.begin(), pred.end(), kNone);
    std::fill(predLink.begin(), predLink.end(), kNone);
    std::fill(next.begin(), next.end(), kNone);
    std::fill(depth.begin(), depth.end(), 0);
    std::fill(queued.begin(), queued.end(), 0);
    const std::size_t origin = ids.find(orig[o]);
    label[origin] = 0;
    pred[origin] = static_cast<std::int64_t>(origin);
    std::int64_t head = static_cast<std::int64_t>(origin);
    queued[origin] = 1;

    // Label-correcting search; the queue is a list with the insertion walk this kernel has
    // always used, so that equal-cost ties resolve the same way.
    while (head != kNone) {
      const auto p = static_cast<std::size_t>(head);
      head = next[p];
      next[p] = kNone;
      queued[p] = 0;
      for (std::size_t e = outStart[p]; e < outStart[p + 1]; ++e) {
        const std::size_t k = outLink[e];
        const std::size_t v = linkTo[k];
        const double x = label[p] + linkCost[k];
        if (!(x < label[v])) continue;
        label[v] = x;
        pred[v] = static_cast<std::int64_t>(p);
        predLink[v] = static_cast<std::int64_t>(k);
        depth[v] = depth[p] + 1;
        // Without negative cycles a label is only lowered along a simple path; a path of n
        // links repeats a node, so the costs hold a negative cycle and would drop forever.
        if (depth[v] >= n) throw rt::Error("Negative cycle in link costs");
        if (queued[v]) continue;
        queued[v] = 1;
        const auto vi = static_cast<std::int64_t>(v);
        if (head == kNone) {
          head = vi;
        } else if (next[head] == kNone) {
          if (label[head] < x)
            next[head] = vi;
          else
            next[v] = head, head = vi;
        } else {
          std::int64_t before = head, at = next[head];
          while (at != kNone && label[at] < x) before = at, at = next[at];
          next[v] = at;
          next[before] = vi;
        }
      }
    }

    for (std::size_t j = 0; j < n; ++j) {
      const bool reached = pred[j] != kNone;
      s[j * O + o] = reached ? ids.id(static_cast<std::size_t>(pred[j]))
                             : std::numeric_limits<double>::quiet_NaN();
      C[j * O + o] = reached ? label[j] : kInf;
    }

    if (!withMap) continue;
    for (std::size_t d = 0; d < D; ++d) {
      if (static_cast<double>(map.ir.size()) + static_cast<double>(m) > capacity) {
        rt::Console::write(
            rt::format("Fill assignment map: Allocating extra memory, N=%ld...\n", capacity));
        capacity = std::ceil(3 * capacity);
      }
      std::size_t v = destRow[d];
      if (pred[v] != kNone) {
        while (v != origin) {
          map.ir.push_back(static_cast<std::size_t>(predLink[v]));
          map.pr.push_back(static_cast<double>(depth[v]));
          v = static_cast<std::size_t>(pred[v]);
        }
      }
      map.colStart.push_back(map.ir.size());
    }
  }
  if (withMap) r.A = map.finish();
  return r;
}

SptasResult sptas(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                  const rt::Value& destis, int nargout) {
  return sptasfunc(origs, nds, lnks, destis, nargout);
}

}  // namespace pelmora
