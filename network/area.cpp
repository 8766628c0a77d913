#include "network/area.h"

#include <algorithm>
#include <cmath>

#include "network/netconst.h"
#include "runtime/geometry.h"
#include "vokutils/lists.h"

namespace pelmora {

namespace netdetail {

std::vector<double> numbers(const rt::Value& v) {
  if (v.isEmpty()) return {};
  return v.toDoubles();
}

rt::Value takeRows(const rt::Value& m, std::span<const std::size_t> rows) {
  const std::size_t R = m.rows(), C = m.cols();
  rt::Value out = rt::Value::zeros(rows.size(), C);
  double* o = out.mutableData<double>();
  for (std::size_t c = 0; c < C; ++c)
    for (std::size_t k = 0; k < rows.size(); ++k)
      o[c * rows.size() + k] = m.numAt0(c * R + rows[k]);
  return out;
}

rt::Value positionsColumn(std::span<const std::size_t> rows0) {
  rt::Value out = rt::Value::zeros(rows0.size(), 1);
  double* o = out.mutableData<double>();
  for (std::size_t k = 0; k < rows0.size(); ++k) o[k] = static_cast<double>(rows0[k] + 1);
  return out;
}

Ring squareHull(std::span<const double> x, std::span<const double> y, double m) {
  const std::size_t n = x.size();
  std::vector<double> cx(4 * n), cy(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    cx[i] = x[i] - m, cy[i] = y[i] - m;
    cx[n + i] = x[i] - m, cy[n + i] = y[i] + m;
    cx[2 * n + i] = x[i] + m, cy[2 * n + i] = y[i] + m;
    cx[3 * n + i] = x[i] + m, cy[3 * n + i] = y[i] - m;
  }
  const std::vector<std::size_t> h = rt::convhull(cx, cy);
  Ring r;
  r.x.reserve(h.size());
  r.y.reserve(h.size());
  for (std::size_t k : h) r.x.push_back(cx[k]), r.y.push_back(cy[k]);
  return r;
}

Ring closedRing(std::span<const double> x, std::span<const double> y) {
  Ring r{{x.begin(), x.end()}, {y.begin(), y.end()}};
  if (!x.empty() && (x.front() != x.back() || y.front() != y.back())) {
    r.x.push_back(x.front());
    r.y.push_back(y.front());
  }
  return r;
}

bool crossesEdges(double x1, double y1, double x2, double y2, std::span<const double> xv,
                  std::span<const double> yv) {
  for (std::size_t k = 0; k + 1 < xv.size(); ++k)
    if (rt::segmentsCross(x1, y1, x2, y2, xv[k], yv[k], xv[k + 1], yv[k + 1])) return true;
  return false;
}

}  // namespace netdetail

namespace {

using netdetail::numbers;

void requireSameLength(std::size_t a, std::size_t b) {
  if (a != b) throw rt::Error("The x and y coordinates of the polygon must have the same length.");
}

// A node entry of a link used as a row number of the node table (0-based), with the run-time's
// index errors.
std::size_t nodeRow(double v, std::size_t N) {
  if (!(v >= 1) || v != std::floor(v))
    throw rt::Error("Index must be a positive integer or logical.");
  if (v > static_cast<double>(N)) throw rt::Error("Index exceeds matrix dimensions.");
  return static_cast<std::size_t>(v) - 1;
}

// Crossing flags of the given links (0-based rows of lnks) against an open vertex list.
std::vector<char> crossFlags(const rt::Value& nds, const rt::Value& lnks,
                             std::span<const std::size_t> links, std::span<const double> xv,
                             std::span<const double> yv) {
  const std::size_t N = nds.rows(), L = lnks.rows();
  std::vector<char> cross(links.size(), 0);
  if (links.empty()) return cross;
  if (nds.cols() < NDSY || lnks.cols() < LNKTO) throw rt::Error("Index exceeds matrix dimensions.");
  const double* nd = nds.data<double>();
  const double* ln = lnks.data<double>();
  // Every link box is read first, so a bad node entry fails the whole call.
  std::vector<std::size_t> a(links.size()), b(links.size());
  for (std::size_t k = 0; k < links.size(); ++k) {
    a[k] = nodeRow(ln[colStart(LNKFROM, L) + links[k]], N);
    b[k] = nodeRow(ln[colStart(LNKTO, L) + links[k]], N);
  }
  if (xv.empty()) return cross;
  const auto [mnx, mxx] = std::minmax_element(xv.begin(), xv.end());
  const auto [mny, mxy] = std::minmax_element(yv.begin(), yv.end());
  for (std::size_t k = 0; k < links.size(); ++k) {
    const double x1 = nd[colStart(NDSX, N) + a[k]], y1 = nd[colStart(NDSY, N) + a[k]];
    const double x2 = nd[colStart(NDSX, N) + b[k]], y2 = nd[colStart(NDSY, N) + b[k]];
    const bool xok = !(std::max(x1, x2) < *mnx || std::min(x1, x2) > *mxx);
    const bool yok = !(std::max(y1, y2) < *mny || std::min(y1, y2) > *mxy);
    if (xok && yok) cross[k] = netdetail::crossesEdges(x1, y1, x2, y2, xv, yv);
  }
  return cross;
}

const rt::Value& asDouble(const rt::Value& v, rt::Value& keep) {
  if (v.isDouble()) return v;
  keep = v.isEmpty() ? rt::Value() : v.as(rt::ClassId::Double);
  return keep;
}

// The link-area table: per link, from-node inside, to-node inside, crossing with both ends out.
struct LinkArea {
  std::vector<double> insideIds;  // IDs of the inside nodes, node-table order
  std::vector<char> from, to, through;
};

LinkArea classify(const rt::Value& nds, const rt::Value& lnks, const rt::Value& xdata,
                  const rt::Value& ydata) {
  const std::vector<double> xv = numbers(xdata), yv = numbers(ydata);
  requireSameLength(xv.size(), yv.size());
  const std::size_t N = nds.rows(), L = lnks.rows();
  LinkArea a;
  if (N > 0) {
    if (nds.cols() < NDSY) throw rt::Error("Index exceeds matrix dimensions.");
    const double* nd = nds.data<double>();
    for (std::size_t i = 0; i < N; ++i)
      if (!xv.empty() &&
          rt::inpolygon(nd[colStart(NDSX, N) + i], nd[colStart(NDSY, N) + i], xv, yv))
        a.insideIds.push_back(nd[i]);
  }
  a.from.assign(L, 0);
  a.to.assign(L, 0);
  a.through.assign(L, 0);
  if (L == 0) return a;
  if (lnks.cols() < LNKTO) throw rt::Error("Index exceeds matrix dimensions.");
  const double* ln = lnks.data<double>();
  const std::vector<std::size_t> fi = is_in(std::span<const double>(ln + L, L), a.insideIds);
  const std::vector<std::size_t> ti =
      is_in(std::span<const double>(ln + colStart(LNKTO, L), L), a.insideIds);
  std::vector<std::size_t> external;
  for (std::size_t k = 0; k < L; ++k) {
    a.from[k] = fi[k] != 0;
    a.to[k] = ti[k] != 0;
    if (!a.from[k] && !a.to[k]) external.push_back(k);
  }
  // The crossing test uses consecutive vertices only; drawn contours may come open, and a link
  // crossing only the closing side must still count.
  const netdetail::Ring ring = netdetail::closedRing(xv, yv);
  const std::vector<char> c = crossFlags(nds, lnks, external, ring.x, ring.y);
  for (std::size_t k = 0; k < external.size(); ++k) a.through[external[k]] = c[k];
  return a;
}

rt::Value emptyColumn() {
  return rt::Value::zeros(0, 1);
}

// Entries of a vector value kept by a mask, in the value's orientation.
rt::Value keepEntries(const rt::Value& v, const std::vector<double>& all,
                      const std::vector<std::size_t>& keep) {
  rt::Value out = v.isRow() && v.numel() > 0 ? rt::Value::zeros(1, keep.size())
                                             : rt::Value::zeros(keep.size(), 1);
  double* o = out.mutableData<double>();
  for (std::size_t k = 0; k < keep.size(); ++k) o[k] = all[keep[k]];
  return out;
}

}  // namespace

rt::Value chck_through(const rt::Value& nds_, const rt::Value& lnks_, const rt::Value& xdata,
                       const rt::Value& ydata) {
  rt::Value k1, k2;
  const rt::Value& nds = asDouble(nds_, k1);
  const rt::Value& lnks = asDouble(lnks_, k2);
  const std::vector<double> xv = numbers(xdata), yv = numbers(ydata);
  requireSameLength(xv.size(), yv.size());
  const std::size_t L = lnks.rows();
  std::vector<std::size_t> all(L);
  for (std::size_t k = 0; k < L; ++k) all[k] = k;
  const std::vector<char> c = crossFlags(nds, lnks, all, xv, yv);
  rt::Value out = rt::Value::zeros(L, 1);
  double* o = out.mutableData<double>();
  for (std::size_t k = 0; k < L; ++k) o[k] = c[k];
  return out;
}

LinkInArea link_inarea(const rt::Value& nds_, const rt::Value& lnks_, const rt::Value& xdata,
                       const rt::Value& ydata, int nargout) {
  rt::Value k1, k2;
  const rt::Value& nds = asDouble(nds_, k1);
  const rt::Value& lnks = asDouble(lnks_, k2);
  const LinkArea a = classify(nds, lnks, xdata, ydata);
  std::vector<std::size_t> f, fall, fpart;
  for (std::size_t k = 0; k < a.from.size(); ++k) {
    if (!(a.from[k] || a.to[k] || a.through[k])) continue;
    f.push_back(k);
    (a.from[k] && a.to[k] ? fall : fpart).push_back(k);
  }
  LinkInArea r;
  r.f = netdetail::positionsColumn(f);
  if (nargout >= 2) {
    r.f_all = netdetail::positionsColumn(fall);
    r.f_part = netdetail::positionsColumn(fpart);
  }
  return r;
}

AreaCut in_2d_area(const rt::Value& nds_, const rt::Value& lnks_, const rt::Value& origs,
                   const rt::Value& destis, const rt::Value& xdata, const rt::Value& ydata) {
  rt::Value k1, k2;
  const rt::Value& nds = asDouble(nds_, k1);
  const rt::Value& lnks = asDouble(lnks_, k2);
  const LinkArea a = classify(nds, lnks, xdata, ydata);
  const std::size_t L = lnks.rows(), N = nds.rows();
  std::vector<std::size_t> kept;
  std::vector<double> ends, extDest, extOrg;
  for (std::size_t k = 0; k < L; ++k) {
    if (!(a.from[k] || a.to[k] || a.through[k])) continue;
    kept.push_back(k);
    const double from = lnks.numAt0(colStart(LNKFROM, L) + k),
                 to = lnks.numAt0(colStart(LNKTO, L) + k);
    ends.push_back(from);
    ends.push_back(to);
    if ((a.from[k] && !a.to[k]) || a.through[k]) extDest.push_back(to);
    if ((!a.from[k] && a.to[k]) || a.through[k]) extOrg.push_back(from);
  }
  AreaCut r;
  r.newlnks = netdetail::takeRows(lnks, kept);
  std::vector<std::size_t> keptNodes;
  if (N > 0) {
    const std::vector<std::size_t> m = is_in(std::span<const double>(nds.data<double>(), N), ends);
    for (std::size_t i = 0; i < N; ++i)
      if (m[i]) keptNodes.push_back(i);
  }
  r.newnds = netdetail::takeRows(nds, keptNodes);

  const auto distinct = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  extDest = distinct(std::move(extDest));
  extOrg = distinct(std::move(extOrg));

  const auto zones = [&](const rt::Value& z, const std::vector<double>& ext, rt::Value& list,
                         rt::Value& pos) {
    const std::vector<double> ids = numbers(z);
    const std::vector<std::size_t> in = is_in(ids, a.insideIds);
    std::vector<double> out;
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (in[k]) out.push_back(ids[k]);
    const std::size_t first = out.size();
    out.insert(out.end(), ext.begin(), ext.end());
    list = rt::Value::col(std::span<const double>(out));
    std::vector<std::size_t> p;
    for (std::size_t k = first; k < out.size(); ++k) p.push_back(k);
    pos = p.empty() ? emptyColumn() : netdetail::positionsColumn(p);
  };
  zones(destis, extDest, r.newdestis, r.f_dst_external);
  zones(origs, extOrg, r.neworigs, r.f_org_external);
  return r;
}

LimitedNetwork limit_nw(const rt::Value& nds_, const rt::Value& lnks_, const rt::Value& origs,
                        const rt::Value& destis, const rt::Value& OD, const rt::Value& rangex,
                        const rt::Value& rangey) {
  rt::Value k1, k2;
  const rt::Value& nds = asDouble(nds_, k1);
  const rt::Value& lnks = asDouble(lnks_, k2);
  const std::vector<double> rx = numbers(rangex), ry = numbers(rangey);
  if (rx.size() < 2 || ry.size() < 2) throw rt::Error("Index exceeds matrix dimensions.");
  const std::size_t N = nds.rows(), L = lnks.rows();
  std::vector<std::size_t> keptNodes;
  std::vector<double> keptIds;
  for (std::size_t i = 0; i < N; ++i) {
    const double x = nds.numAt0(colStart(NDSX, N) + i), y = nds.numAt0(colStart(NDSY, N) + i);
    if (x > rx[0] && x < rx[1] && y > ry[0] && y < ry[1]) {
      keptNodes.push_back(i);
      keptIds.push_back(nds.numAt0(i));
    }
  }
  LimitedNetwork r;
  r.nds = netdetail::takeRows(nds, keptNodes);
  std::vector<std::size_t> keptLinks;
  if (L > 0) {
    const std::vector<std::size_t> fa =
        is_in(std::span<const double>(lnks.data<double>() + colStart(LNKFROM, L), L), keptIds);
    const std::vector<std::size_t> tb =
        is_in(std::span<const double>(lnks.data<double>() + colStart(LNKTO, L), L), keptIds);
    for (std::size_t k = 0; k < L; ++k)
      if (fa[k] && tb[k]) keptLinks.push_back(k);
  }
  r.lnks = netdetail::takeRows(lnks, keptLinks);

  const auto keepZones = [&](const rt::Value& z, std::vector<std::size_t>& pos) {
    const std::vector<double> ids = numbers(z);
    const std::vector<std::size_t> in = is_in(ids, keptIds);
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (in[k]) pos.push_back(k);
    return keepEntries(z, ids, pos);
  };
  std::vector<std::size_t> oc, dr;
  r.origs = keepZones(origs, oc);
  r.destis = keepZones(destis, dr);
  const std::size_t R = OD.rows(), C = OD.cols();
  for (std::size_t c : oc)
    if (c >= C) throw rt::Error("Index exceeds matrix dimensions.");
  for (std::size_t d : dr)
    if (d >= R) throw rt::Error("Index exceeds matrix dimensions.");
  rt::Value od = rt::Value::zeros(dr.size(), oc.size());
  double* o = od.mutableData<double>();
  for (std::size_t c = 0; c < oc.size(); ++c)
    for (std::size_t k = 0; k < dr.size(); ++k) o[c * dr.size() + k] = OD.numAt0(oc[c] * R + dr[k]);
  r.OD = od;
  return r;
}

}  // namespace pelmora
