#include "network/linkclass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "graphics/progress.h"
#include "network/area.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "runtime/geometry.h"
#include "runtime/parallel.h"
#include "vokutils/lists.h"

namespace pelmora {

namespace {

rt::Value asDouble(const rt::Value& v) {
  if (v.isDouble() || v.isEmpty()) return v.isEmpty() ? rt::Value() : v;
  return v.as(rt::ClassId::Double);
}

// ---- road density -------------------------------------------------------------------------

constexpr double RNG = 2000;   // half the side of the square around each end node (metres)
constexpr int TOT = 100;       // sample points on a partly covered link
constexpr int STEP = 50;       // links per progress step
constexpr double DELAY = 0.5;  // seconds before the progress window shows
constexpr double KM2 = 1000000;

struct Net {
  std::size_t N = 0, L = 0;
  std::vector<double> x, y;           // per node row
  std::vector<std::size_t> from, to;  // per link, 0-based node rows
  std::vector<double> len;
};

std::size_t nodeRow(double v, std::size_t N) {
  if (!(v >= 1) || v != std::floor(v))
    throw rt::Error("Index must be a positive integer or logical.");
  if (v > static_cast<double>(N)) throw rt::Error("Index exceeds matrix dimensions.");
  return static_cast<std::size_t>(v) - 1;
}

Net readNet(const rt::Value& nds, const rt::Value& lnks) {
  Net n;
  n.N = nds.rows();
  n.L = lnks.rows();
  if (n.L == 0) return n;
  if (nds.cols() < NDSY || lnks.cols() < LNKLEN)
    throw rt::Error("Index exceeds matrix dimensions.");
  const double* nd = nds.data<double>();
  const double* ln = lnks.data<double>();
  n.x.assign(nd + colStart(NDSX, n.N), nd + colStart(NDSX, n.N) + n.N);
  n.y.assign(nd + colStart(NDSY, n.N), nd + colStart(NDSY, n.N) + n.N);
  n.from.resize(n.L);
  n.to.resize(n.L);
  for (std::size_t k = 0; k < n.L; ++k) {
    n.from[k] = nodeRow(ln[colStart(LNKFROM, n.L) + k], n.N);
    n.to[k] = nodeRow(ln[colStart(LNKTO, n.L) + k], n.N);
  }
  n.len.assign(ln + colStart(LNKLEN, n.L), ln + colStart(LNKLEN, n.L) + n.L);
  return n;
}

// The share of a link's length inside the ring, from the midpoints of TOT equal pieces.
double partLength(const Net& n, std::size_t k, const netdetail::Ring& ring) {
  const double x1 = n.x[n.from[k]], y1 = n.y[n.from[k]];
  const double x2 = n.x[n.to[k]], y2 = n.y[n.to[k]];
  int count = 0;
  for (int j = 1; j <= TOT; ++j) {
    const double t = (j - 0.5) / TOT;
    if (rt::inpolygon(x1 + t * (x2 - x1), y1 + t * (y2 - y1), ring.x, ring.y)) ++count;
  }
  return n.len[k] * count / TOT;
}

// The point-in-polygon test of a convex, counter-clockwise ring for points clear of its
// boundary: a point farther than a small tolerance from every edge line is decided by the signs
// of its edge cross products; a point near the boundary goes to the general test. The
// tolerance (a micrometre, more for very large coordinates) lies far above the rounding of
// either test, so both decide every point alike.
class ConvexTest {
 public:
  explicit ConvexTest(const netdetail::Ring& ring) : ring_(ring) {
    const std::size_t n = ring.x.size();
    convex_ = n >= 4 && rt::signedPolygonArea(ring.x, ring.y) > 0;
    double scale = 0;
    for (std::size_t k = 0; k < n; ++k)
      scale = std::max({scale, std::fabs(ring.x[k]), std::fabs(ring.y[k])});
    const double tol = 1e-6 + 1e-12 * scale;
    for (std::size_t k = 0; convex_ && k + 1 < n; ++k) {
      const double dx = ring.x[k + 1] - ring.x[k], dy = ring.y[k + 1] - ring.y[k];
      edges_.push_back({ring.x[k], ring.y[k], dx, dy, tol * std::hypot(dx, dy)});
    }
  }

  bool inside(double x, double y) const {
    if (convex_) {
      bool clearInside = true;
      for (const Edge& e : edges_) {
        const double c = e.dx * (y - e.ay) - e.dy * (x - e.ax);
        if (c < -e.tol) return false;
        if (c <= e.tol) clearInside = false;
      }
      if (clearInside) return true;
    }
    return rt::inpolygon(x, y, ring_.x, ring_.y);
  }

 private:
  struct Edge {
    double ax, ay, dx, dy, tol;
  };
  const netdetail::Ring& ring_;
  bool convex_ = false;
  std::vector<Edge> edges_;
};

double partLength(const Net& n, std::size_t k, const ConvexTest& test) {
  const double x1 = n.x[n.from[k]], y1 = n.y[n.from[k]];
  const double x2 = n.x[n.to[k]], y2 = n.y[n.to[k]];
  int count = 0;
  for (int j = 1; j <= TOT; ++j) {
    const double t = (j - 0.5) / TOT;
    if (test.inside(x1 + t * (x2 - x1), y1 + t * (y2 - y1))) ++count;
  }
  return n.len[k] * count / TOT;
}

// Sums in ascending link order over the given lists; partly covered links sampled either by the
// general point-in-polygon test or by the convex-ring test.
template <class Part>
double densityOf(const Net& n, const netdetail::Ring& ring, const std::vector<std::size_t>& fall,
                 const std::vector<std::size_t>& fpart, const Part& part) {
  double totlen = 0;
  for (std::size_t k : fall) totlen += n.len[k];
  for (std::size_t k : fpart) totlen += part(k);
  return KM2 * totlen / rt::polygonArea(ring.x, ring.y);
}

netdetail::Ring contourOf(const Net& n, std::size_t i) {
  const double px[2] = {n.x[n.from[i]], n.x[n.to[i]]};
  const double py[2] = {n.y[n.from[i]], n.y[n.to[i]]};
  return netdetail::squareHull(px, py, RNG);
}

// The whole network tested against every contour, through the area selection itself.
class BruteForce {
 public:
  BruteForce(const Net& n, const rt::Value& nds, const rt::Value& lnks)
      : n_(n), nds_(nds), lnks_(lnks) {}

  double density(std::size_t i) const {
    const netdetail::Ring ring = contourOf(n_, i);
    const LinkInArea a = link_inarea(nds_, lnks_, rt::Value::col(std::span<const double>(ring.x)),
                                     rt::Value::col(std::span<const double>(ring.y)), 3);
    return densityOf(n_, ring, rows0(a.f_all), rows0(a.f_part),
                     [&](std::size_t k) { return partLength(n_, k, ring); });
  }

 private:
  static std::vector<std::size_t> rows0(const rt::Value& v) {
    std::vector<std::size_t> r;
    for (double d : netdetail::numbers(v)) r.push_back(static_cast<std::size_t>(d) - 1);
    return r;
  }
  const Net& n_;
  const rt::Value &nds_, &lnks_;
};

// Nodes and links bucketed on a grid of square cells, so that a contour looks only at the cells
// its bounding box covers. Links whose box spans many cells are kept aside and tested always.
class GridIndex {
 public:
  explicit GridIndex(const Net& n) : n_(n) {
    x0_ = *std::min_element(n.x.begin(), n.x.end());
    y0_ = *std::min_element(n.y.begin(), n.y.end());
    const double ex = *std::max_element(n.x.begin(), n.x.end()) - x0_;
    const double ey = *std::max_element(n.y.begin(), n.y.end()) - y0_;
    cell_ = std::max({2 * RNG, ex / kMaxCells, ey / kMaxCells});
    nx_ = cellOf(ex + x0_, x0_) + 1;
    ny_ = cellOf(ey + y0_, y0_) + 1;

    std::vector<std::size_t> nodeCell(n.N);
    for (std::size_t i = 0; i < n.N; ++i) nodeCell[i] = cx(n.x[i]) * ny_ + cy(n.y[i]);
    bucket(nodeStart_, nodeItems_, n.N, [&](std::size_t i, auto add) { add(nodeCell[i], i); });

    std::vector<std::size_t> cells;
    bucket(linkStart_, linkItems_, n.L, [&](std::size_t k, auto add) {
      const Box b = linkBox(k);
      const std::size_t a0 = cx(b.x0), a1 = cx(b.x1), b0 = cy(b.y0), b1 = cy(b.y1);
      if ((a1 - a0 + 1) * (b1 - b0 + 1) > kLongLink) return;
      for (std::size_t a = a0; a <= a1; ++a)
        for (std::size_t c = b0; c <= b1; ++c) add(a * ny_ + c, k);
    });
    for (std::size_t k = 0; k < n.L; ++k) {
      const Box b = linkBox(k);
      if ((cx(b.x1) - cx(b.x0) + 1) * (cy(b.y1) - cy(b.y0) + 1) > kLongLink) long_.push_back(k);
    }

    // Links at each node, ascending.
    bucket(
        incStart_, incItems_, n.L,
        [&](std::size_t k, auto add) {
          add(n.from[k], k);
          if (n.to[k] != n.from[k]) add(n.to[k], k);
        },
        n.N);
  }

  // Per-thread search state: stamps mark the nodes inside and the links seen for one contour.
  struct Scratch {
    explicit Scratch(const Net& n) : inside_(n.N, 0), linkSeen_(n.L, 0) {}
    std::vector<std::uint32_t> inside_, linkSeen_;
    std::uint32_t stamp_ = 0;
    std::vector<std::size_t> insideList_, fall_, fpart_;
  };

  double density(std::size_t i, Scratch& w) const {
    auto& inside_ = w.inside_;
    auto& linkSeen_ = w.linkSeen_;
    auto& insideList_ = w.insideList_;
    auto& fall_ = w.fall_;
    auto& fpart_ = w.fpart_;
    const netdetail::Ring ring = contourOf(n_, i);
    Box q{*std::min_element(ring.x.begin(), ring.x.end()),
          *std::max_element(ring.x.begin(), ring.x.end()),
          *std::min_element(ring.y.begin(), ring.y.end()),
          *std::max_element(ring.y.begin(), ring.y.end())};
    const std::uint32_t stamp_ = ++w.stamp_;
    const std::size_t a0 = cx(q.x0), a1 = cx(q.x1), b0 = cy(q.y0), b1 = cy(q.y1);

    // Inside nodes: only nodes within the contour's box can be inside or on it.
    insideList_.clear();
    for (std::size_t a = a0; a <= a1; ++a)
      for (std::size_t c = b0; c <= b1; ++c)
        for (std::size_t e = nodeStart_[a * ny_ + c]; e < nodeStart_[a * ny_ + c + 1]; ++e) {
          const std::size_t v = nodeItems_[e];
          const double x = n_.x[v], y = n_.y[v];
          if (x < q.x0 || x > q.x1 || y < q.y0 || y > q.y1) continue;
          if (rt::inpolygon(x, y, ring.x, ring.y)) {
            inside_[v] = stamp_;
            insideList_.push_back(v);
          }
        }

    // Links with an end inside, then links with both ends outside that cross the boundary.
    fall_.clear();
    fpart_.clear();
    for (std::size_t v : insideList_)
      for (std::size_t e = incStart_[v]; e < incStart_[v + 1]; ++e) {
        const std::size_t k = incItems_[e];
        if (linkSeen_[k] == stamp_) continue;
        linkSeen_[k] = stamp_;
        const bool f = inside_[n_.from[k]] == stamp_, t = inside_[n_.to[k]] == stamp_;
        (f && t ? fall_ : fpart_).push_back(k);
      }
    const auto tryCross = [&](std::size_t k) {
      if (linkSeen_[k] == stamp_) return;
      linkSeen_[k] = stamp_;
      const double x1 = n_.x[n_.from[k]], y1 = n_.y[n_.from[k]];
      const double x2 = n_.x[n_.to[k]], y2 = n_.y[n_.to[k]];
      if (std::max(x1, x2) < q.x0 || std::min(x1, x2) > q.x1) return;
      if (std::max(y1, y2) < q.y0 || std::min(y1, y2) > q.y1) return;
      if (netdetail::crossesEdges(x1, y1, x2, y2, ring.x, ring.y)) fpart_.push_back(k);
    };
    for (std::size_t a = a0; a <= a1; ++a)
      for (std::size_t c = b0; c <= b1; ++c)
        for (std::size_t e = linkStart_[a * ny_ + c]; e < linkStart_[a * ny_ + c + 1]; ++e)
          tryCross(linkItems_[e]);
    for (std::size_t k : long_) tryCross(k);

    // Sums run in ascending link order, as over the whole table.
    std::sort(fall_.begin(), fall_.end());
    std::sort(fpart_.begin(), fpart_.end());
    const ConvexTest test(ring);
    return densityOf(n_, ring, fall_, fpart_,
                     [&](std::size_t k) { return partLength(n_, k, test); });
  }

 private:
  static constexpr double kMaxCells = 1024;  // cells per axis at most
  static constexpr std::size_t kLongLink = 64;

  struct Box {
    double x0, x1, y0, y1;
  };
  Box linkBox(std::size_t k) const {
    const double x1 = n_.x[n_.from[k]], y1 = n_.y[n_.from[k]];
    const double x2 = n_.x[n_.to[k]], y2 = n_.y[n_.to[k]];
    return {std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
  }
  std::size_t cellOf(double v, double origin) const {
    const double c = std::floor((v - origin) / cell_);
    return c <= 0 ? 0 : static_cast<std::size_t>(c);
  }
  std::size_t cx(double x) const { return std::min(cellOf(x, x0_), nx_ - 1); }
  std::size_t cy(double y) const { return std::min(cellOf(y, y0_), ny_ - 1); }

  // Compressed buckets: items of bucket b are items[start[b] .. start[b+1]-1], in the order added.
  template <class Each>
  void bucket(std::vector<std::size_t>& start, std::vector<std::size_t>& items, std::size_t count,
              Each each, std::size_t buckets = 0) {
    if (buckets == 0) buckets = nx_ * ny_;
    start.assign(buckets + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
      each(i, [&](std::size_t b, std::size_t) { ++start[b + 1]; });
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    items.resize(start[buckets]);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
      each(i, [&](std::size_t b, std::size_t v) { items[fill[b]++] = v; });
  }

  const Net& n_;
  double x0_ = 0, y0_ = 0, cell_ = 1;
  std::size_t nx_ = 1, ny_ = 1;
  std::vector<std::size_t> nodeStart_, nodeItems_, linkStart_, linkItems_, incStart_, incItems_;
  std::vector<std::size_t> long_;
};

bool allFinite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

}  // namespace

LinkTypes getlinktype(const rt::Value& lnks_, const rt::Value& flows_) {
  const rt::Value lnks = asDouble(lnks_);
  const std::size_t m = lnks.rows();
  const int LNKCAT = NetConstants{}.LNKCAT;
  // Road type -> class; types missing from the table are class 4.
  static const double lnktype2roadtype[8][2] = {{1, 1}, {2, 1}, {4, 1}, {5, 2},
                                                {6, 3}, {7, 3}, {8, 4}, {9, 4}};
  std::vector<double> types, classOf;
  for (const auto& r : lnktype2roadtype) types.push_back(r[0]), classOf.push_back(r[1]);
  std::vector<double> cat(m, 4);
  if (m > 0) {
    if (lnks.cols() < static_cast<std::size_t>(LNKCAT))
      throw rt::Error("Index exceeds matrix dimensions.");
    const std::vector<std::size_t> pos =
        is_in(std::span<const double>(lnks.data<double>() + (LNKCAT - 1) * m, m), types);
    for (std::size_t k = 0; k < m; ++k)
      if (pos[k]) cat[k] = classOf[pos[k] - 1];
  }
  const std::vector<double> flows = netdetail::numbers(flows_);
  const bool withFlows = !flows.empty();
  if (withFlows && flows.size() < m) throw rt::Error("Index exceeds matrix dimensions.");
  std::vector<std::size_t> motor, main, sec, other, all;
  for (std::size_t k = 0; k < m; ++k) {
    all.push_back(k);
    if (cat[k] == 1 && (!withFlows || flows[k] > 1500))
      motor.push_back(k);
    else if (cat[k] == 2 && (!withFlows || flows[k] > 500))
      main.push_back(k);
    else if (cat[k] == 3)
      sec.push_back(k);
    else
      other.push_back(k);
  }
  return {netdetail::positionsColumn(motor), netdetail::positionsColumn(main),
          netdetail::positionsColumn(sec), netdetail::positionsColumn(other),
          netdetail::positionsColumn(all)};
}

rt::Value road_density(const rt::Value& nds_, const rt::Value& lnks_, DensitySearch how) {
  const auto start = std::chrono::steady_clock::now();
  const Renumbered r = renumber(asDouble(nds_), asDouble(lnks_));
  const rt::Value nds = asDouble(r.nds), lnks = asDouble(r.lnks);
  const std::size_t m = lnks.rows();
  rt::Value dens = rt::Value::zeros(m, 1);
  if (m == 0) return dens;
  const Net net = readNet(nds, lnks);
  const bool indexed =
      how == DensitySearch::Indexed && allFinite(net.x) && allFinite(net.y) && net.N > 0;
  BruteForce brute(net, nds, lnks);
  std::optional<GridIndex> grid;
  if (indexed) grid.emplace(net);
  double* out = dens.mutableData<double>();
  // Links are computed in waves, each split over the threads; every density depends on its own
  // link only, so the result is the same for any number of threads. The progress steps of a
  // wave's links are taken before the wave, so a closed window stops the work at once.
  const int threads = indexed ? network_threads() : 1;
  const std::size_t wave = indexed ? static_cast<std::size_t>(threads) * 16 * STEP : STEP;
  std::vector<GridIndex::Scratch> scratch;
  if (indexed)
    for (int t = 0; t < threads; ++t) scratch.emplace_back(net);
  gfx::ProgressOptions options;
  options.delay = DELAY;
  options.elapsed = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const auto bar = gfx::openProgress("Compute road density", options);
  for (std::size_t a = 1; a <= m; a += wave) {
    const std::size_t b = std::min(m, a + wave - 1);
    for (std::size_t i = (a + STEP - 1) / STEP * STEP; i <= b; i += STEP)
      bar->update(static_cast<double>(i) / m);
    if (!indexed) {
      for (std::size_t i = a; i <= b; ++i) out[i - 1] = brute.density(i - 1);
      continue;
    }
    if (threads == 1 || b - a < 2 * STEP) {
      for (std::size_t i = a; i <= b; ++i) out[i - 1] = grid->density(i - 1, scratch[0]);
      continue;
    }
    rt::parallelFor(b - a + 1, STEP, [&](std::size_t k, std::size_t worker) {
      out[a + k - 1] = grid->density(a + k - 1, scratch[worker]);
    });
  }
  return dens;
}

}  // namespace pelmora
