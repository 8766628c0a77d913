/*
 * Spreads candidate points along the links of a network and computes times between them.
 * derive_pnts flattens the renumbered network into arrays and lets derive_pnts_kernel place the
 * points, which with a finite error keeps those near a report. The table it returns, one row per
 * point, has the layout cmp_travtm reads to combine it with link-to-link times. getmaxdist and
 * create_links stand apart and work on their arguments alone.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "network/netconst.h"
#include "network/renumber.h"
#include "probesim/kernel_util.h"
#include "probesim/matching.h"
#include "runtime/console.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Report positions hashed into square cells of side maxlocerr: every report closer than maxlocerr
// to a point lies in the point's cell or one of its eight neighbours.
class ReportGrid {
 public:
  // The grid keeps views of x and y, not copies, so both arrays must outlive it.
  ReportGrid(std::span<const double> x, std::span<const double> y, double maxlocerr)
      : x_(x), y_(y), m2_(maxlocerr * maxlocerr), cell_(std::fabs(maxlocerr)) {
    for (std::size_t r = 0; r < x.size(); ++r) {
      std::int64_t cx, cy;
      if (!cellOf(x[r], y[r], cx, cy)) {
        far_.push_back(r);  // positions too large for a cell index are compared one by one
        continue;
      }
      cells_[pack(cx, cy)].push_back(r);
    }
  }

  bool near(double px, double py) const {
    // close is strict, so an error of zero matches nothing; the negated form also turns away NaN.
    if (!(m2_ > 0)) return false;
    for (std::size_t r : far_)
      if (close(r, px, py)) return true;
    std::int64_t cx, cy;
    if (!cellOf(px, py, cx, cy)) {
      for (const auto& [k, list] : cells_)
        for (std::size_t r : list)
          if (close(r, px, py)) return true;
      return false;
    }
    // With maxlocerr 50, a point at x = 101 is in column 2 and a report at x = 99 in column 1,
    // though they are 2 apart.
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(pack(cx + dx, cy + dy));
        if (it == cells_.end()) continue;
        for (std::size_t r : it->second)
          if (close(r, px, py)) return true;
      }
    return false;
  }

 private:
  bool close(std::size_t r, double px, double py) const {
    const double dx = px - x_[r], dy = py - y_[r];
    return dx * dx + dy * dy < m2_;
  }
  bool cellOf(double x, double y, std::int64_t& cx, std::int64_t& cy) const {
    // floor instead of a plain cast: with side 50, x = -30 goes to -1, where truncation would put
    // it in cell 0.
    const double fx = std::floor(x / cell_), fy = std::floor(y / cell_);
    // The bound keeps the casts within 64 bits, and the negated test also refuses NaN and
    // infinity.
    if (!(std::fabs(fx) < 1e15 && std::fabs(fy) < 1e15)) return false;
    cx = static_cast<std::int64_t>(fx);
    cy = static_cast<std::int64_t>(fy);
    return true;
  }
  static std::uint64_t pack(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL ^
           (static_cast<std::uint64_t>(cy) + 0x632BE59BD9B4E019ULL);
  }
  std::span<const double> x_, y_;
  double m2_, cell_;
  // Cells keyed by a mix of both indices; a collision only merges two lists.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
  std::vector<std::size_t> far_;
};

}  // namespace

// Places the points anew with a larger spacing until MAXP is met or each link has one point, so
// many links can still exceed MAXP.
std::vector<CandPoint> derive_pnts_kernel(const PointLinks& links, double maxgap,
                                          std::span<const double> rx, std::span<const double> ry,
                                          double maxlocerr, std::size_t MAXP,
                                          std::vector<std::string>& log) {
  const std::size_t L = links.id.size();
  if (!(maxgap > 0)) rt::raise("The point spacing maxgap must be positive (%g)", maxgap);
  // An infinite error accepts any point and needs no grid; a finite one without reports leaves no
  // points.
  const bool filter = !(maxlocerr == kInf);
  std::unique_ptr<ReportGrid> grid;
  if (filter) grid = std::make_unique<ReportGrid>(rx, ry, maxlocerr);
  std::vector<double> npnt(L);
  std::vector<CandPoint> pnts;
  for (;;) {
    bool allOne = true;
    for (std::size_t k = 0; k < L; ++k) {
      // A link of 250 with maxgap 100 gets ceil(2.5) = 3 points; the minimum of 1 keeps links of
      // length zero.
      npnt[k] = std::max(1.0, std::ceil(links.length[k] / maxgap));
      if (!(npnt[k] <= 1)) allOne = false;
    }
    pnts.clear();
    for (std::size_t k = 0; k < L; ++k) {
      const double m = npnt[k];
      for (double p = 1; p <= m; ++p) {
        // Points sit in the middle of m equal pieces, for m = 3 at 1/6, 1/2 and 5/6, so none falls
        // on a link's end.
        const double lam = (p - 0.5) / m;
        const double px = (1 - lam) * links.xa[k] + lam * links.xb[k];
        const double py = (1 - lam) * links.ya[k] + lam * links.yb[k];
        if (filter && !grid->near(px, py)) continue;
        pnts.push_back({px, py, links.id[k], lam, static_cast<std::int32_t>(k), lam * links.tt[k]});
      }
    }
    const std::size_t n = pnts.size();
    // With every link down to one point, a larger spacing removes nothing more.
    if (n <= MAXP || allOne) return pnts;
    // 3000 points against a MAXP of 1000 turn a spacing of 100 into 330. The extra tenth allows
    // for counts being rounded up. A MAXP of 0 makes the spacing infinite, which ends the loop in
    // the next round.
    maxgap = 1.1 * maxgap * static_cast<double>(n) / static_cast<double>(MAXP);
    log.push_back(rt::format("maxgap increased to %f to accomodate size of network", maxgap));
  }
}

rt::Value derive_pnts(const rt::Value& nds, const rt::Value& lnks, const rt::Value& lnk_lengths,
                      const rt::Value& lnk_tts, double maxgap, const rt::Value& txy,
                      double maxlocerr, double MAXP) {
  using namespace probesim_detail;
  const Renumbered rn = renumber(nds, lnks);
  const std::size_t N = rn.nds.rows(), L = rn.lnks.rows();
  const TableView links(rn.lnks, kLinkTable);
  const std::vector<std::int32_t> from = nodeRows(links, LNKFROM, N),
                                  to = nodeRows(links, LNKTO, N);
  PointLinks pl;
  pl.length = lnk_lengths.toDoubles();
  pl.tt = lnk_tts.toDoubles();
  if (pl.length.size() != L || pl.tt.size() != L)
    rt::raise("derive_pnts needs one length and one time per link (%d)", L);
  for (std::size_t k = 0; k < L; ++k) {
    pl.id.push_back(rn.lnks.numAt0(k));
    pl.xa.push_back(rn.nds.numAt0(N + from[k]));
    pl.ya.push_back(rn.nds.numAt0(colStart(NDSY, N) + from[k]));
    pl.xb.push_back(rn.nds.numAt0(N + to[k]));
    pl.yb.push_back(rn.nds.numAt0(colStart(NDSY, N) + to[k]));
  }
  std::vector<double> rx, ry;
  if (!txy.isEmpty()) {
    if (txy.cols() < TXYY) throw rt::Error("Index exceeds matrix dimensions.");
    const std::size_t R = txy.rows();
    for (std::size_t r = 0; r < R; ++r) {
      rx.push_back(txy.numAt0(colStart(TXYX, R) + r));
      ry.push_back(txy.numAt0(colStart(TXYY, R) + r));
    }
  }
  std::vector<std::string> log;
  const auto pnts = derive_pnts_kernel(pl, maxgap, rx, ry, maxlocerr,
                                       static_cast<std::size_t>(std::max(MAXP, 0.0)), log);
  for (const auto& l : log) rt::Console::line(l);
  const std::size_t n = pnts.size();
  rt::Value out = rt::Value::zeros(n, PNTCOLS);
  double* d = out.mutableData<double>();
  for (std::size_t i = 0; i < n; ++i) {
    const CandPoint& c = pnts[i];
    d[colStart(PNTX, n) + i] = c.x;
    d[colStart(PNTY, n) + i] = c.y;
    d[colStart(PNTLINK, n) + i] = c.linkId;
    d[colStart(PNTLAMBDA, n) + i] = c.lambda;
    // The table counts link rows from 1, the kernel from 0; cmp_travtm subtracts the 1 again.
    d[colStart(PNTROW, n) + i] = c.row + 1.0;
    d[colStart(PNTTT, n) + i] = c.tt;
  }
  return out;
}

rt::Value cmp_travtm(const rt::Value& pnts, const rt::Value& L2L) {
  const std::size_t n = pnts.rows(), S = L2L.rows();
  if (n > 0 && pnts.cols() < PNTCOLS) throw rt::Error("Index exceeds matrix dimensions.");
  std::vector<CandPoint> p(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The row indexes L2L, so it must be a whole number from 1 to S, and L2L must be square for
    // the offset below.
    const double r = pnts.numAt0(colStart(PNTROW, n) + i);
    if (!(r >= 1 && r <= static_cast<double>(S) && r == std::floor(r)) || L2L.cols() != S)
      throw rt::Error("Index exceeds matrix dimensions.");
    p[i] = {pnts.numAt0(colStart(PNTX, n) + i),    pnts.numAt0(colStart(PNTY, n) + i),
            pnts.numAt0(colStart(PNTLINK, n) + i), pnts.numAt0(colStart(PNTLAMBDA, n) + i),
            static_cast<std::int32_t>(r) - 1,      pnts.numAt0(colStart(PNTTT, n) + i)};
  }
  rt::Value out = rt::Value::zeros(n, n);
  double* d = out.mutableData<double>();
  // Storage is column by column: entry (i, j) uses L2L at the row of point i's link and the column
  // of point j's.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i)
      d[j * n + i] = pointTime(p[i], p[j], L2L.numAt0(p[j].row * S + p[i].row));
  return out;
}

// Distance covered at maxabsspeed in the longest gap between consecutive times; 1000 / 60 turns
// km/h times minutes into metres. Times 0, 1 and 3 at speed 120 give 4000.
double getmaxdist(std::span<const double> tt, double maxabsspeed) {
  if (tt.size() < 2) return 0;
  double m = -kInf;
  for (std::size_t i = 1; i < tt.size(); ++i) m = std::max(m, tt[i] - tt[i - 1]);
  return 1000 * maxabsspeed * m / 60;
}

// Entries with equal f_feasB share one new node, but each entry gets its own link. Values 7, 3, 7
// with maxnodeID 10 give node 11 for 3 and node 12 for 7, and links ending at 12, 11 and 12.
rt::ValueList create_links(const rt::Value& ndsIDs, const rt::Value& f_feasB,
                           const rt::Value& costs, double maxnodeID, double maxlinkID,
                           double layer) {
  const std::vector<double> ids = ndsIDs.toDoubles(), b = f_feasB.toDoubles(),
                            c = costs.toDoubles();
  if (ids.size() != b.size() || c.size() != b.size())
    throw rt::Error("create_links needs one node, candidate and cost per link");
  std::vector<double> newx = b;
  std::sort(newx.begin(), newx.end());
  newx.erase(std::unique(newx.begin(), newx.end()), newx.end());
  const std::size_t nn = newx.size(), nl = b.size();
  rt::Value nodes = rt::Value::zeros(nn, 3), links = rt::Value::zeros(nl, 4);
  double* dn = nodes.mutableData<double>();
  double* dl = links.mutableData<double>();
  for (std::size_t j = 0; j < nn; ++j) {
    dn[j] = maxnodeID + static_cast<double>(j + 1);
    dn[nn + j] = newx[j];
    dn[2 * nn + j] = layer;
  }
  for (std::size_t i = 0; i < nl; ++i) {
    const std::size_t pos = std::lower_bound(newx.begin(), newx.end(), b[i]) - newx.begin();
    dl[i] = maxlinkID + static_cast<double>(i + 1);
    dl[nl + i] = ids[i];
    dl[2 * nl + i] = maxnodeID + static_cast<double>(pos + 1);
    dl[3 * nl + i] = c[i];
  }
  return {nodes, links};
}

}  // namespace pelmora
