#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "network/area.h"
#include "network/netconst.h"
#include "probesim/kernel_util.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/geometry.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const char* const kOutOfScope = "Reported position out of scope";

// The hypothesis network of one trip as it is built: per node its candidate (-1 for the source
// and the sink), per link its ends (0-based node rows) and cost.
struct Hyp {
  std::vector<std::int32_t> cand{-1};
  std::vector<std::int32_t> from, to;
  std::vector<double> cost;
  std::size_t lastLo = 0, lastHi = 1;  // node rows of the last layer

  void addLink(std::size_t a, std::int32_t b, double c) {
    from.push_back(static_cast<std::int32_t>(a));
    to.push_back(b);
    cost.push_back(c);
  }
  // The candidates of the last layer's nodes.
  std::span<const std::int32_t> lastLayer() const {
    return std::span(cand).subspan(lastLo, lastHi - lastLo);
  }
  // The nodes from `first` on are the new last layer; false when there are none.
  bool closeLayer(std::size_t first) {
    if (cand.size() == first) return false;
    lastLo = first;
    lastHi = cand.size();
    return true;
  }

  // Adds a layer: `feasible(a, b)` for previous-layer node a and candidate b; candidates b in
  // ascending order with their entry cost. Returns false when no candidate is reached.
  template <class Feasible, class Cost>
  bool addLayer(std::span<const std::int32_t> cands, Feasible feasible, Cost entryCost) {
    const std::size_t lo = lastLo, hi = lastHi, first = cand.size();
    for (std::int32_t b : cands) {
      bool any = false;
      const std::int32_t node = static_cast<std::int32_t>(cand.size());
      for (std::size_t a = lo; a < hi; ++a) {
        if (!feasible(static_cast<std::int32_t>(a), b)) continue;
        any = true;
        addLink(a, node, entryCost(b));
      }
      if (any) cand.push_back(b);
    }
    return closeLayer(first);
  }

  // The same layer, with the previous layer's nodes taken in runs that share one map value with
  // each candidate's link: `value(run, b)` gives it, and a run whose value is +Inf is skipped
  // whole (no move over an infinite map value is feasible: its time is +Inf or NaN). The runs
  // left open are found once for consecutive candidates on one link (`link(b)`).
  // `feasible(a, b, m)` decides one pair with the run's value m. Nodes and links come out as
  // addLayer makes them.
  template <class Link, class Value, class Feasible, class Cost>
  bool addLayerByRuns(std::span<const std::int32_t> cands, std::span<const std::size_t> runEnds,
                      Link link, Value value, Feasible feasible, Cost entryCost) {
    const std::size_t lo = lastLo, first = cand.size();
    std::vector<std::pair<std::size_t, double>>& open = openRuns();
    open.clear();
    std::int32_t openLink = -1;  // no link row
    for (std::int32_t b : cands) {
      if (link(b) != openLink) {
        openLink = link(b);
        open.clear();
        for (std::size_t run = 0; run < runEnds.size(); ++run) {
          const double m = value(run, b);
          if (m != kInf) open.emplace_back(run, m);
        }
      }
      bool any = false;
      const std::int32_t node = static_cast<std::int32_t>(cand.size());
      for (const auto& [run, m] : open) {
        const std::size_t a1 = lo + runEnds[run];
        for (std::size_t a = run ? lo + runEnds[run - 1] : lo; a < a1; ++a) {
          if (!feasible(static_cast<std::int32_t>(a), b, m)) continue;
          any = true;
          addLink(a, node, entryCost(b));
        }
      }
      if (any) cand.push_back(b);
    }
    return closeLayer(first);
  }

  static std::vector<std::pair<std::size_t, double>>& openRuns() {
    thread_local std::vector<std::pair<std::size_t, double>> v;
    return v;
  }

  // The sink behind the last layer, then the least-cost path's candidates, one per layer.
  std::vector<std::int32_t> solve() {
    const std::int32_t sink = static_cast<std::int32_t>(cand.size());
    for (std::size_t a = lastLo; a < lastHi; ++a) {
      from.push_back(static_cast<std::int32_t>(a));
      to.push_back(sink);
      cost.push_back(0);
    }
    cand.push_back(-1);
    const SptNetwork net(cand.size(), from, to, cost);
    SptSearch search(cand.size());
    search.run(net, 0, sink);
    std::vector<std::int32_t> path;
    for (std::int32_t v = from[search.pred(sink)]; v != 0; v = from[search.pred(v)])
      path.push_back(cand[v]);
    std::reverse(path.begin(), path.end());
    return path;
  }
};

// The moves one layer transition admits, dt minutes after the previous report: a move's time T
// below maxrelspeed x dt, and above minrelspeed x dt when that bound is set.
struct MoveWindow {
  MoveWindow(const MatchParams& p, double dt)
      : up(p.maxrelspeed * dt), down(p.minrelspeed * dt), lower(p.minrelspeed > 0) {}
  bool admits(double T) const { return T < up && (!lower || T > down); }
  double up, down;
  bool lower;
};

// The map values of one layer transition with the bound hi = maxrelspeed x dt: the dense map's
// entries, or with the bounded form the block of the previous layer's links x the candidates'
// links, gathered from the table (or beyond its bound computed) once for the transition.
class TransitionTimes {
 public:
  explicit TransitionTimes(const MatchNetwork& net) : net_(net) {}
  ~TransitionTimes() { clearSlots(); }
  TransitionTimes(const TransitionTimes&) = delete;
  TransitionTimes& operator=(const TransitionTimes&) = delete;

  // prev: the candidates of the previous layer's nodes lo .. hi-1; cands: the new candidates.
  template <class PrevRow, class CandRow>
  void begin(double hi, std::size_t prevCount, PrevRow prevRow, std::span<const std::int32_t> cands,
             CandRow candRow) {
    // Runs of consecutive previous nodes on one link (the candidates of a link stand together).
    runEnds_.clear();
    runRows_.clear();
    for (std::size_t a = 0; a < prevCount; ++a) {
      const std::int32_t r = prevRow(a);
      if (runRows_.empty() || runRows_.back() != r) {
        if (!runRows_.empty()) runEnds_.push_back(a);
        runRows_.push_back(r);
      }
    }
    if (prevCount) runEnds_.push_back(prevCount);
    if (!net_.bounded) return;
    clearSlots();
    std::vector<std::int32_t>& rs = rowSlot();
    std::vector<std::int32_t>& cs = colSlot();
    if (rs.size() != net_.L) rs.assign(net_.L, -1), cs.assign(net_.L, -1);
    for (std::size_t a = 0; a < prevCount; ++a) {
      const std::int32_t r = prevRow(a);
      if (rs[r] < 0) rs[r] = static_cast<std::int32_t>(I_.size()), I_.push_back(r);
    }
    for (std::int32_t c : cands) {
      const std::int32_t r = candRow(c);
      if (cs[r] < 0) cs[r] = static_cast<std::int32_t>(J_.size()), J_.push_back(r);
    }
    net_.bounded->block(I_, J_, hi, values_);
    for (std::int32_t& r : runRows_) r = rs[r];
  }
  // The same for the previous layer's candidates `prev` and the new ones, rows of `pnts`.
  void beginLayer(double hi, const std::vector<CandPoint>& pnts, std::span<const std::int32_t> prev,
                  std::span<const std::int32_t> cands) {
    begin(
        hi, prev.size(), [&](std::size_t a) { return pnts[prev[a]].row; }, cands,
        [&](std::int32_t c) { return pnts[c].row; });
  }
  // The ends of the runs (counted from the first previous node) and the map value from the link
  // of run `run` to link j.
  std::span<const std::size_t> runEnds() const { return runEnds_; }
  double runValue(std::size_t run, std::int32_t j) const {
    if (!net_.bounded) return net_.All2All.at(runRows_[run], j);
    return values_[static_cast<std::size_t>(runRows_[run]) * J_.size() +
                   static_cast<std::size_t>(colSlot()[j])];
  }

 private:
  static std::vector<std::int32_t>& rowSlot() {
    thread_local std::vector<std::int32_t> v;
    return v;
  }
  static std::vector<std::int32_t>& colSlot() {
    thread_local std::vector<std::int32_t> v;
    return v;
  }
  void clearSlots() {
    for (std::int32_t r : I_) rowSlot()[r] = -1;
    for (std::int32_t r : J_) colSlot()[r] = -1;
    I_.clear();
    J_.clear();
  }

  const MatchNetwork& net_;
  std::vector<std::int32_t> I_, J_;
  std::vector<double> values_;
  std::vector<std::size_t> runEnds_;
  std::vector<std::int32_t> runRows_;  // per run its link (dense) or its row of the block
};

enum class LayerPath { Found, OutOfScope, Tie };

// The least-cost path of the point matcher's hypothesis network found layer by layer, without
// the network: a node's cost is the least cost of its feasible predecessors plus its entry cost,
// summed as the network's search sums them. Where one predecessor is strictly cheapest, the
// search's tree enters the node from it too, so the path is the search's path unless some node
// on it (or the sink) has two predecessors of equal cost: then Tie, and the caller builds the
// network. Within a run of previous nodes on one link the candidates rise in time from the link's
// start, so a move's time falls along the run and the moves below the upper bound are a tail of
// it: the cheapest two of every tail are kept, and a tail's start only moves on along the run
// while the candidates of one link rise in time.
template <class CandidatesOf, class Cost>
LayerPath leastCostLayers(const std::vector<CandPoint>& pnts, std::span<const double> t,
                          const MatchParams& p, TransitionTimes& times, CandidatesOf candidatesOf,
                          const std::vector<std::int32_t>& cands, Cost cost,
                          std::vector<std::int32_t>& path) {
  const std::size_t k = t.size();
  thread_local std::vector<std::int32_t> cand, pred;
  thread_local std::vector<double> label, best, second;
  thread_local std::vector<std::int32_t> bestAt;
  thread_local std::vector<char> tie, rising;
  cand.clear(), pred.clear(), label.clear(), tie.clear();
  candidatesOf(0);
  if (cands.empty()) return LayerPath::OutOfScope;
  for (std::int32_t b : cands) {
    cand.push_back(b);
    pred.push_back(-1);
    label.push_back(0.0 + cost(b));
    tie.push_back(0);
  }
  std::size_t lo = 0, hi = cand.size();
  // A run left open for the candidates of one link: its map value to the link and its first
  // node that may be feasible.
  struct OpenRun {
    std::size_t run;
    double m;
    std::size_t first;
  };
  std::vector<OpenRun> open;
  for (std::size_t r = 1; r < k; ++r) {
    const MoveWindow move(p, t[r] - t[r - 1]);
    candidatesOf(r);
    times.beginLayer(move.up, pnts, std::span(cand).subspan(lo, hi - lo), cands);
    const std::span<const std::size_t> ends = times.runEnds();
    // Per previous node the cheapest two of the rest of its run, and per run whether its times
    // rise along it.
    const std::size_t P = hi - lo;
    best.resize(P), second.resize(P), bestAt.resize(P), rising.assign(ends.size(), 1);
    for (std::size_t run = 0; run < ends.size(); ++run) {
      const std::size_t a0 = run ? ends[run - 1] : 0, a1 = ends[run];
      for (std::size_t a = a1; a-- > a0;) {
        const double v = label[lo + a];
        if (a + 1 == a1) {
          best[a] = v, bestAt[a] = static_cast<std::int32_t>(a), second[a] = kInf;
        } else if (v < best[a + 1]) {
          best[a] = v, bestAt[a] = static_cast<std::int32_t>(a), second[a] = best[a + 1];
        } else {
          best[a] = best[a + 1], bestAt[a] = bestAt[a + 1];
          second[a] = std::min(second[a + 1], v);
        }
        if (a + 1 < a1 && !(pnts[cand[lo + a]].tt <= pnts[cand[lo + a + 1]].tt)) rising[run] = 0;
      }
    }
    const std::size_t first = cand.size();
    std::int32_t openLink = -1;
    double lastTt = -kInf;
    for (std::int32_t b : cands) {
      const CandPoint& pb = pnts[b];
      if (pb.row != openLink) {
        openLink = pb.row;
        open.clear();
        for (std::size_t run = 0; run < ends.size(); ++run) {
          const double m = times.runValue(run, pb.row);
          if (m != kInf) open.push_back({run, m, run ? ends[run - 1] : 0});
        }
      } else if (!(pb.tt >= lastTt)) {
        for (OpenRun& o : open) o.first = o.run ? ends[o.run - 1] : 0;
      }
      lastTt = pb.tt;
      double b1 = kInf, b2 = kInf;
      std::int32_t at = -1;
      auto take = [&](double v1, std::int32_t a, double v2) {
        if (v1 < b1) {
          b2 = std::min(b1, v2);
          b1 = v1;
          at = a;
        } else {
          b2 = std::min(b2, v1);
        }
      };
      for (OpenRun& o : open) {
        const std::size_t run = o.run, a0 = run ? ends[run - 1] : 0, a1 = ends[run];
        const double m = o.m;
        auto feasible = [&](std::size_t a) {
          return move.admits(pointTime(pnts[cand[lo + a]], pb, m));
        };
        if (!move.lower && rising[run] && pnts[cand[lo + a0]].row != pb.row) {
          // The first feasible node of the run: no earlier than for the candidate before on
          // this link, whose time from the link's start was not larger.
          std::size_t f = o.first;
          while (f < a1 && !feasible(f)) ++f;
          o.first = f;
          if (f < a1) take(best[f], bestAt[f], second[f]);
        } else {
          for (std::size_t a = a0; a < a1; ++a)
            if (feasible(a)) take(label[lo + a], static_cast<std::int32_t>(a), kInf);
        }
      }
      if (at < 0) continue;
      const double c = cost(b), v = b1 + c;
      cand.push_back(b);
      pred.push_back(static_cast<std::int32_t>(lo) + at);
      label.push_back(v);
      tie.push_back(b2 + c == v);
    }
    if (cand.size() == first) return LayerPath::OutOfScope;
    lo = first, hi = cand.size();
  }
  // The sink: entered from the last layer at no cost.
  std::size_t end = lo;
  bool tied = false;
  for (std::size_t a = lo + 1; a < hi; ++a) {
    if (label[a] < label[end]) {
      end = a, tied = false;
    } else if (label[a] == label[end]) {
      tied = true;
    }
  }
  if (tied) return LayerPath::Tie;
  path.clear();
  for (std::int32_t v = static_cast<std::int32_t>(end); v >= 0; v = pred[v]) {
    if (tie[v]) return LayerPath::Tie;
    path.push_back(cand[v]);
  }
  std::reverse(path.begin(), path.end());
  return LayerPath::Found;
}

// False only when link l lies farther than maxlocerr from every report by a margin far above the
// rounding of the points placed along it: none of its points can then be a candidate.
bool mayHaveCandidates(const MatchNetwork& net, std::int32_t l, std::span<const double> rx,
                       std::span<const double> ry, double maxlocerr) {
  if (!(maxlocerr > 0) || !std::isfinite(maxlocerr)) return true;
  const double ax = net.x[net.from[l]], ay = net.y[net.from[l]];
  const double bx = net.x[net.to[l]], by = net.y[net.to[l]];
  const double ux = bx - ax, uy = by - ay, uu = ux * ux + uy * uy;
  const double scale = std::fabs(ax) + std::fabs(ay) + std::fabs(bx) + std::fabs(by);
  for (std::size_t r = 0; r < rx.size(); ++r) {
    double s = uu > 0 ? ((rx[r] - ax) * ux + (ry[r] - ay) * uy) / uu : 0;
    s = std::min(1.0, std::max(0.0, s));
    const double dx = ax + s * ux - rx[r], dy = ay + s * uy - ry[r];
    const double d = std::sqrt(dx * dx + dy * dy);
    const double margin = 1e-9 * (maxlocerr + scale + std::fabs(rx[r]) + std::fabs(ry[r])) + 1e-6;
    if (!(d > maxlocerr + margin)) return true;  // near, or not a number
  }
  return false;
}

void appendPoint(std::vector<double>& xy, const CandPoint& c) {
  xy.insert(xy.end(), {c.x, c.y, c.linkId, c.lambda});
}

}  // namespace

// ---- the prepared network
// -------------------------------------------------------------------------

MatchNetwork::MatchNetwork(const rt::Value& nds, const rt::Value& lnks, std::vector<double> tt,
                           std::vector<double> ttp, LinkToLinkMap map)
    : linktt(std::move(tt)), linktt_penalty(std::move(ttp)), All2All(std::move(map)) {
  prepare(nds, lnks, All2All.links());
}

MatchNetwork::MatchNetwork(const rt::Value& nds, const rt::Value& lnks, std::vector<double> tt,
                           std::vector<double> ttp, BoundedLinkMap map)
    : linktt(std::move(tt)), linktt_penalty(std::move(ttp)) {
  prepare(nds, lnks, map.links());
  map.setNodePositions(x, y);
  bounded = std::make_shared<const BoundedLinkMap>(std::move(map));
}

void MatchNetwork::prepare(const rt::Value& nds, const rt::Value& lnks, std::size_t mapLinks) {
  using namespace probesim_detail;
  N = nds.rows();
  L = lnks.rows();
  if (L > 0 && lnks.cols() < LNKLEN)
    throw rt::Error("The links table should at least have 4 columns");
  if (N > 0 && nds.cols() < NDSY) throw rt::Error("Index exceeds matrix dimensions.");
  requireMatrix(lnks, "The link table");
  const TableView links(lnks, kLinkTable);
  from = nodeRows(links, LNKFROM, N);
  to = nodeRows(links, LNKTO, N);
  if (linktt.size() != L || linktt_penalty.size() != L)
    rt::raise("The link times must hold one time per link (%d)", L);
  if (mapLinks != L) rt::raise("The link-to-link map must have one row per link (%d)", L);
  for (std::size_t i = 0; i < N; ++i) {
    x.push_back(nds.numAt0(colStart(NDSX, N) + i));
    y.push_back(nds.numAt0(colStart(NDSY, N) + i));
  }
  for (std::size_t l = 0; l < L; ++l) {
    id.push_back(lnks.numAt0(colStart(LNKID, L) + l));
    length.push_back(1000 * lnks.numAt0(colStart(LNKLEN, L) + l));
    idIndex_.push_back({id.back(), static_cast<std::int32_t>(l)});
  }
  std::sort(idIndex_.begin(), idIndex_.end());
  gapNet = SptNetwork(N, from, to, linktt_penalty);

  // A uniform grid over the nodes; every link is listed in the cells its box meets.
  double x0 = kInf, x1 = -kInf, y0 = kInf, y1 = -kInf;
  for (std::size_t i = 0; i < N; ++i)
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      x0 = std::min(x0, x[i]);
      x1 = std::max(x1, x[i]);
      y0 = std::min(y0, y[i]);
      y1 = std::max(y1, y[i]);
    }
  if (!(x0 <= x1)) x0 = x1 = y0 = y1 = 0;
  const double side = std::max({x1 - x0, y1 - y0, 1.0});
  const double k =
      std::max(1.0, std::ceil(std::sqrt(static_cast<double>(std::max<std::size_t>(L, 1)))));
  cell_ = side / k;
  gx0_ = x0;
  gy0_ = y0;
  gnx_ = static_cast<std::size_t>(std::floor((x1 - x0) / cell_)) + 1;
  gny_ = static_cast<std::size_t>(std::floor((y1 - y0) / cell_)) + 1;
  auto clampCell = [](double v, std::size_t n) {
    if (!(v > 0)) return std::size_t{0};
    return std::min(static_cast<std::size_t>(v), n - 1);
  };
  std::vector<std::array<std::size_t, 4>> boxes(L);
  std::vector<std::int32_t> count(gnx_ * gny_ + 1, 0);
  for (std::size_t l = 0; l < L; ++l) {
    const double ax = x[from[l]], bx = x[to[l]], ay = y[from[l]], by = y[to[l]];
    auto& b = boxes[l];
    b = {clampCell((std::min(ax, bx) - gx0_) / cell_, gnx_),
         clampCell((std::max(ax, bx) - gx0_) / cell_, gnx_),
         clampCell((std::min(ay, by) - gy0_) / cell_, gny_),
         clampCell((std::max(ay, by) - gy0_) / cell_, gny_)};
    if (!(std::isfinite(ax) && std::isfinite(bx) && std::isfinite(ay) && std::isfinite(by)))
      b = {0, gnx_ - 1, 0, gny_ - 1};
    for (std::size_t cx = b[0]; cx <= b[1]; ++cx)
      for (std::size_t cy = b[2]; cy <= b[3]; ++cy) ++count[cy * gnx_ + cx + 1];
  }
  for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
  gstart_ = count;
  glinks_.resize(static_cast<std::size_t>(count.back()));
  for (std::size_t l = 0; l < L; ++l) {
    const auto& b = boxes[l];
    for (std::size_t cx = b[0]; cx <= b[1]; ++cx)
      for (std::size_t cy = b[2]; cy <= b[3]; ++cy)
        glinks_[static_cast<std::size_t>(count[cy * gnx_ + cx]++)] = static_cast<std::int32_t>(l);
  }
}

std::int32_t MatchNetwork::rowOfId(double linkId) const {
  auto it = std::lower_bound(idIndex_.begin(), idIndex_.end(),
                             std::pair<double, std::int32_t>{linkId, -1});
  return it != idIndex_.end() && it->first == linkId ? it->second : -1;
}

PointLinks MatchNetwork::pointLinks(std::span<const std::int32_t> rows) const {
  PointLinks pl;
  for (const std::int32_t l : rows) {
    pl.xa.push_back(x[from[l]]);
    pl.ya.push_back(y[from[l]]);
    pl.xb.push_back(x[to[l]]);
    pl.yb.push_back(y[to[l]]);
    pl.id.push_back(id[l]);
    pl.length.push_back(length[l]);
    pl.tt.push_back(linktt[l]);
  }
  return pl;
}

std::vector<std::int32_t> MatchNetwork::linksInArea(
    std::span<const double> xv, std::span<const double> yv,
    const std::function<bool(std::int32_t)>& keep) const {
  std::vector<std::int32_t> out;
  if (xv.empty() || L == 0) return out;
  const double bx0 = *std::min_element(xv.begin(), xv.end());
  const double bx1 = *std::max_element(xv.begin(), xv.end());
  const double by0 = *std::min_element(yv.begin(), yv.end());
  const double by1 = *std::max_element(yv.begin(), yv.end());
  auto cellRange = [&](double a, double b, double o, std::size_t n, std::size_t& lo,
                       std::size_t& hi) {
    const double fa = std::floor((a - o) / cell_), fb = std::floor((b - o) / cell_);
    lo = fa > 0 ? std::min(static_cast<std::size_t>(fa), n - 1) : 0;
    hi = fb > 0 ? std::min(static_cast<std::size_t>(fb), n - 1) : 0;
  };
  std::size_t cx0, cx1, cy0, cy1;
  cellRange(bx0, bx1, gx0_, gnx_, cx0, cx1);
  cellRange(by0, by1, gy0_, gny_, cy0, cy1);
  std::vector<std::int32_t> cand;
  for (std::size_t cy = cy0; cy <= cy1; ++cy)
    for (std::size_t cx = cx0; cx <= cx1; ++cx) {
      const std::size_t c = cy * gnx_ + cx;
      cand.insert(cand.end(), glinks_.begin() + gstart_[c], glinks_.begin() + gstart_[c + 1]);
    }
  std::sort(cand.begin(), cand.end());
  cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
  // Nothing outside the ring's box is inside it or on its boundary.
  auto inside = [&](std::int32_t v) {
    const double px = x[v], py = y[v];
    if (!(px >= bx0 && px <= bx1 && py >= by0 && py <= by1)) return false;
    return rt::inpolygon(px, py, xv, yv);
  };
  const netdetail::Ring ring = netdetail::closedRing(xv, yv);
  for (std::int32_t l : cand) {
    if (keep && !keep(l)) continue;
    if (inside(from[l]) || inside(to[l]) ||
        netdetail::crossesEdges(x[from[l]], y[from[l]], x[to[l]], y[to[l]], ring.x, ring.y))
      out.push_back(l);
  }
  return out;
}

// ---- matched route
// --------------------------------------------------------------------------------

bool match2route_kernel(const MatchNetwork& net, SptSearch& search, const std::vector<double>& xy,
                        std::vector<double>& R, std::vector<std::string>& log) {
  R.clear();
  const std::size_t m = xy.size() / 4;
  if (m == 0) return true;
  std::vector<std::int32_t> rows(m);
  for (std::size_t p = 0; p < m; ++p) {
    rows[p] = net.rowOfId(xy[4 * p + 2]);
    if (rows[p] < 0) throw rt::Error("Index exceeds matrix dimensions.");
  }
  R.push_back(net.id[rows[0]]);
  std::vector<double> gap;
  for (std::size_t p = 1; p < m; ++p) {
    const std::int32_t a = rows[p - 1], b = rows[p];
    if (a == b) continue;
    if (net.from[b] != net.to[a]) {
      const std::int32_t org = net.to[a], dst = net.from[b];
      search.run(net.gapNet, org, dst);
      if (!search.settled(dst)) {
        log.push_back(
            rt::format("No route from link %d to link %d: trip not matched", net.id[a], net.id[b]));
        R.clear();
        return false;
      }
      gap.clear();
      for (std::int32_t v = dst; v != org;) {
        const std::int32_t l = search.pred(v);
        gap.push_back(net.id[l]);
        v = net.from[l];
      }
      R.insert(R.end(), gap.rbegin(), gap.rend());
    }
    R.push_back(net.id[b]);
  }
  return true;
}

// ---- point-based matching
// -------------------------------------------------------------------------

TripMatch mapmatch_kernel(const MatchNetwork& net, SptSearch& search, std::span<const double> t,
                          std::span<const double> x, std::span<const double> y,
                          const MatchParams& p, std::vector<std::string>& log) {
  TripMatch out;
  const std::size_t k = t.size();
  auto outOfScope = [&] {
    log.push_back(kOutOfScope);
    return TripMatch{};
  };
  if (k == 0) return outOfScope();
  Eigen::MatrixXd pos(k, 2);
  for (std::size_t r = 0; r < k; ++r) pos(r, 0) = x[r], pos(r, 1) = y[r];
  Eigen::MatrixXd hull;
  try {
    hull = getcontour(pos, p.maxlocerr / 2);
  } catch (const rt::Error&) {
    // No search area (a zero margin around too few points): nothing can be matched.
    return outOfScope();
  }
  std::vector<double> hx(hull.rows()), hy(hull.rows());
  for (Eigen::Index i = 0; i < hull.rows(); ++i) hx[i] = hull(i, 0), hy[i] = hull(i, 1);
  // Only links with a point closer than maxlocerr to some report give candidates, so the links
  // that lie clearly farther from every report are left out before the area test. The points of
  // the links that remain are those of the whole area as long as the spacing is not raised; when
  // it is, the raising depends on every link of the area, and the area is taken whole.
  constexpr std::size_t kMaxP = 3000;
  const std::size_t logSize = log.size();
  std::vector<std::int32_t> area = net.linksInArea(
      hx, hy, [&](std::int32_t l) { return mayHaveCandidates(net, l, x, y, p.maxlocerr); });
  std::vector<CandPoint> pnts =
      derive_pnts_kernel(net.pointLinks(area), p.maxgap, x, y, p.maxlocerr, kMaxP, log);
  if (pnts.size() > kMaxP || log.size() != logSize) {
    log.resize(logSize);
    area = net.linksInArea(hx, hy);
    pnts = derive_pnts_kernel(net.pointLinks(area), p.maxgap, x, y, p.maxlocerr, kMaxP, log);
  }
  for (CandPoint& c : pnts) c.row = area[c.row];  // rows of the whole map from here on

  const double m2 = p.maxlocerr * p.maxlocerr;
  std::vector<double> sq(pnts.size());
  std::vector<std::int32_t> cands;
  auto candidatesOf = [&](std::size_t r) {
    cands.clear();
    for (std::size_t i = 0; i < pnts.size(); ++i) {
      const double dx = pnts[i].x - x[r], dy = pnts[i].y - y[r];
      sq[i] = dx * dx + dy * dy;
      if (sq[i] < m2) cands.push_back(static_cast<std::int32_t>(i));
    }
  };
  auto cost = [&](std::int32_t b) { return 0.5 * sq[b] / m2; };
  TransitionTimes times(net);
  std::vector<std::int32_t> path;
  // The least-cost path layer by layer; it is the one the hypothesis network's search finds
  // unless a node on it is reached at equal cost from two nodes, and then that network is built.
  const LayerPath first = leastCostLayers(pnts, t, p, times, candidatesOf, cands, cost, path);
  if (first == LayerPath::OutOfScope) return outOfScope();
  if (first == LayerPath::Tie) {
    path.clear();
    Hyp hyp;
    candidatesOf(0);
    if (!hyp.addLayer(
            cands, [](std::int32_t, std::int32_t) { return true; }, cost))
      return outOfScope();
    for (std::size_t r = 1; r < k; ++r) {
      const MoveWindow move(p, t[r] - t[r - 1]);
      candidatesOf(r);
      times.beginLayer(move.up, pnts, hyp.lastLayer(), cands);
      auto feasible = [&](std::int32_t a, std::int32_t b, double m) {
        return move.admits(pointTime(pnts[hyp.cand[a]], pnts[b], m));
      };
      auto link = [&](std::int32_t b) { return pnts[b].row; };
      auto value = [&](std::size_t run, std::int32_t b) {
        return times.runValue(run, pnts[b].row);
      };
      if (!hyp.addLayerByRuns(cands, times.runEnds(), link, value, feasible, cost))
        return outOfScope();
    }
    path = hyp.solve();
  }
  for (std::int32_t c : path) appendPoint(out.xy, pnts[c]);
  if (!match2route_kernel(net, search, out.xy, out.R, log)) return TripMatch{};
  return out;
}

// ---- sector-based matching
// ------------------------------------------------------------------------

std::array<std::uint64_t, 3> cellBits(const Cell& c) {
  std::array<std::uint64_t, 3> b;
  for (int i = 0; i < 3; ++i) {
    const double v = c[i] + 0.0;
    std::memcpy(&b[i], &v, sizeof v);
  }
  return b;
}

SectorPoints::SectorPoints(std::vector<CandPoint> p, std::span<const double> cells)
    : pnts(std::move(p)) {
  const std::size_t P = pnts.size();
  if (cells.size() != 3 * P) throw rt::Error("One antenna cell per candidate point is needed");
  std::vector<std::pair<std::array<std::uint64_t, 3>, std::int32_t>> keys(P);
  for (std::size_t i = 0; i < P; ++i)
    keys[i] = {cellBits({cells[i], cells[P + i], cells[2 * P + i]}), static_cast<std::int32_t>(i)};
  std::sort(keys.begin(), keys.end());
  cellOf.assign(P, -1);
  for (std::size_t i = 0; i < P; ++i) {
    if (i == 0 || keys[i].first != keys[i - 1].first) {
      index_.push_back({keys[i].first, static_cast<std::int32_t>(lists_.size())});
      lists_.emplace_back();
    }
    lists_.back().push_back(keys[i].second);  // ascending: the sort keeps rows in order
    cellOf[keys[i].second] = index_.back().second;
  }
}

std::int32_t SectorPoints::cellId(const Cell& c) const {
  const auto b = cellBits(c);
  auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(b, std::int32_t{-1}));
  return it != index_.end() && it->first == b ? it->second : -1;
}

std::vector<std::int32_t> SectorPoints::candidates(std::span<const std::int32_t> ids) const {
  std::vector<std::int32_t> out;
  for (std::int32_t id : ids)
    if (id >= 0) out.insert(out.end(), lists_[id].begin(), lists_[id].end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

constexpr std::size_t kMaxPoint = 2000;

struct NoBreakUp {};

class SectorMatcher {
 public:
  SectorMatcher(const MatchNetwork& net, const SectorPoints& sp, std::span<const std::int32_t> ids,
                std::span<const double> t, const MatchParams& p, std::vector<std::string>& log)
      : net_(net), sp_(sp), ids_(ids), t_(t), p_(p), log_(log) {}

  // Messages lo .. hi-1; empty when they cannot be matched.
  std::vector<double> match(std::size_t lo, std::size_t hi) {
    std::vector<std::int32_t> distinct(ids_.begin() + lo, ids_.begin() + hi);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const std::vector<std::int32_t> set = sp_.candidates(distinct);
    if (set.size() > kMaxPoint) return recurse(lo, hi);
    std::vector<double> xy;
    auto fail = [&](std::size_t k) {
      log_.push_back(rt::format("Message %d can not be matched", k));
      log_.push_back(kOutOfScope);
      return std::vector<double>{};
    };
    std::vector<std::int32_t> cands;
    auto candidatesOf = [&](std::size_t m) {
      cands.clear();
      for (std::int32_t c : set)
        if (sp_.cellOf[c] == ids_[m] && ids_[m] >= 0) cands.push_back(c);
    };
    auto one = [](std::int32_t) { return 1.0; };
    Hyp hyp;
    TransitionTimes times(net_);
    candidatesOf(lo);
    if (!hyp.addLayer(
            cands, [](std::int32_t, std::int32_t) { return true; }, one))
      return fail(1);
    for (std::size_t m = lo + 1; m < hi; ++m) {
      const MoveWindow move(p_, t_[m] - t_[m - 1]);
      candidatesOf(m);
      times.beginLayer(move.up, sp_.pnts, hyp.lastLayer(), cands);
      auto feasible = [&](std::int32_t a, std::int32_t b, double v) {
        return move.admits(pointTime(sp_.pnts[hyp.cand[a]], sp_.pnts[b], v));
      };
      auto link = [&](std::int32_t b) { return sp_.pnts[b].row; };
      auto value = [&](std::size_t run, std::int32_t b) {
        return times.runValue(run, sp_.pnts[b].row);
      };
      if (!hyp.addLayerByRuns(cands, times.runEnds(), link, value, feasible, one))
        return fail(m - lo + 1);
    }
    for (std::int32_t c : hyp.solve()) appendPoint(xy, sp_.pnts[c]);
    return xy;
  }

 private:
  std::vector<double> recurse(std::size_t lo, std::size_t hi) {
    const std::size_t n = hi - lo;
    const double dn = static_cast<double>(n);
    const std::size_t half = static_cast<std::size_t>(std::round(dn / 2));
    const std::size_t third = static_cast<std::size_t>(std::round(dn / 3)) + 1;
    const std::size_t twothird = static_cast<std::size_t>(std::round(2 * dn / 3));
    if (n < 3) throw NoBreakUp{};
    std::vector<double> a = match(lo, lo + twothird);
    if (a.empty()) return a;
    std::vector<double> b = match(lo + third - 1, hi);
    if (b.empty()) return b;
    a.resize(4 * half);
    a.insert(a.end(), b.begin() + 4 * (half + 1 - third), b.end());
    return a;
  }

  const MatchNetwork& net_;
  const SectorPoints& sp_;
  std::span<const std::int32_t> ids_;
  std::span<const double> t_;
  const MatchParams& p_;
  std::vector<std::string>& log_;
};

}  // namespace

TripMatch mapmatch_sector_kernel(const MatchNetwork& net, const SectorPoints& sp, SptSearch& search,
                                 const std::vector<Cell>& cells, std::span<const double> t,
                                 const MatchParams& p, std::vector<std::string>& log) {
  TripMatch out;
  std::vector<std::int32_t> ids(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) ids[i] = sp.cellId(cells[i]);
  if (ids.empty()) {
    log.push_back("Message 1 can not be matched");
    log.push_back(kOutOfScope);
    return out;
  }
  SectorMatcher m(net, sp, ids, t, p, log);
  try {
    out.xy = m.match(0, ids.size());
  } catch (const NoBreakUp&) {
    // Too many candidates for fewer than three messages: this trip stays unmatched.
    log.push_back("No brak up possible below three messages");
    log.push_back(kOutOfScope);
    return TripMatch{};
  }
  if (!match2route_kernel(net, search, out.xy, out.R, log)) return TripMatch{};
  return out;
}

// ---- value forms ------------------------------------------------------------------------------

rt::Value xyValue(const std::vector<double>& xy) {
  const std::size_t m = xy.size() / 4;
  if (m == 0) return rt::Value();
  rt::Value v = rt::Value::zeros(m, 4);
  double* d = v.mutableData<double>();
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t c = 0; c < 4; ++c) d[c * m + r] = xy[4 * r + c];
  return v;
}

namespace {

rt::Value routeValue(const std::vector<double>& R) {
  return R.empty() ? rt::Value() : rt::Value::col(R);
}

void flush(const std::vector<std::string>& log) {
  for (const auto& l : log) rt::Console::line(l);
}

}  // namespace

rt::ValueList mapmatch(const rt::Value& txy, const rt::Value& nds, const rt::Value& lnks,
                       const rt::Value& linktt, const rt::Value& linktt_penalty,
                       const rt::Value& All2All, double stdlocerr, double maxlocerr, double maxgap,
                       double minrelspeed, double maxrelspeed) {
  const MatchNetwork net(nds, lnks, linktt.toDoubles(), linktt_penalty.toDoubles(),
                         LinkToLinkMap::fromValue(All2All));
  MatchParams p{stdlocerr, maxlocerr, maxgap, minrelspeed, maxrelspeed};
  const std::size_t k = txy.rows();
  if (k > 0 && txy.cols() < TXYY) throw rt::Error("Index exceeds matrix dimensions.");
  std::vector<double> t(k), x(k), y(k);
  for (std::size_t r = 0; r < k; ++r) {
    t[r] = txy.numAt0(colStart(TXYTIME, k) + r);
    x[r] = txy.numAt0(colStart(TXYX, k) + r);
    y[r] = txy.numAt0(colStart(TXYY, k) + r);
  }
  SptSearch search(net.N);
  std::vector<std::string> log;
  const TripMatch m = mapmatch_kernel(net, search, t, x, y, p, log);
  flush(log);
  return {xyValue(m.xy), routeValue(m.R)};
}

rt::Value match2route(const rt::Value& xy_match, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& linktt) {
  const std::vector<double> tt = linktt.toDoubles();
  const MatchNetwork net(nds, lnks, tt, tt, LinkToLinkMap(lnks.rows()));
  const std::size_t m = xy_match.rows();
  if (m > 0 && xy_match.cols() < XYMCOLS) throw rt::Error("Index exceeds matrix dimensions.");
  std::vector<double> xy(XYMCOLS * m);
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t c = 1; c <= XYMCOLS; ++c)
      xy[XYMCOLS * r + c - 1] = xy_match.numAt0(colStart(c, m) + r);
  SptSearch search(net.N);
  std::vector<double> R;
  std::vector<std::string> log;
  const bool ok = match2route_kernel(net, search, xy, R, log);
  flush(log);
  return ok ? routeValue(R) : rt::Value();
}

}  // namespace pelmora
