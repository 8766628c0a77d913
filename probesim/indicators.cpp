/*
 * Scores finished jobs by comparing estimated link times and flows with simulated ones, and prints
 * the scores side by side. performance loads each job file, has checkIndicatorRecord verify its
 * shape, then lets performance1 build one nested record per job; structurepresent flattens these
 * records and writes them as text lines. performance1 clips the estimated times, splits the links
 * by sample count and hands the same per-link arrays to the link, route, flow, matching and path
 * evaluations. The link, route and path evaluations end in statistics. The shape check has to run
 * first, because the evaluations index the tables directly.
 */
#include "probesim/indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <span>

#include "graphics/object.h"
#include "graphics/progress.h"
#include "network/linkclass.h"
#include "network/netconst.h"
#include "network/sptas.h"
#include "network/table_view.h"
#include "network/ttcompute.h"
#include "probesim/estimation.h"
#include "probesim/origintree.h"
#include "probesim/records.h"
#include "probesim/route2tt_od.h"
#include "probesim/workspace_record.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/numeric.h"
#include "vokutils/console_log.h"
#include "vokutils/files.h"
#include "vokutils/options.h"

namespace pelmora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Scaling before and after the rounding keeps two decimals: 1.5811 becomes 158 and then 1.58.
double round2(double v) {
  return rt::round(100 * v) / 100;
}
double round3(double v) {
  return rt::round(1000 * v) / 1000;
}

// The result follows the order of rows, so vectors taken with the same rows stay aligned entry by
// entry. A row beyond the end of v throws through at().
std::vector<double> take(const std::vector<double>& v, const std::vector<std::size_t>& rows) {
  std::vector<double> out;
  out.reserve(rows.size());
  for (auto r : rows) out.push_back(v.at(r));
  return out;
}

// 0-based rows from a value of 1-based rows.
std::vector<std::size_t> rowsOf(const rt::Value& v) {
  // Entries must be 1 or more, since the subtraction is unsigned and a 0 would wrap to a huge row.
  std::vector<std::size_t> out(v.numel());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::size_t>(v.numAt0(i)) - 1;
  return out;
}

// Going through sets makes the result ascending and free of duplicates: {5, 2, 2} and {2, 5, 7}
// give {2, 5}.
std::vector<std::size_t> intersect(const std::vector<std::size_t>& a,
                                   const std::vector<std::size_t>& b) {
  std::set<std::size_t> sb(b.begin(), b.end());
  std::set<std::size_t> out;
  for (auto x : a)
    if (sb.count(x)) out.insert(x);
  return {out.begin(), out.end()};
}

// Needs y at least as long as x. For x = {11, 18} and y = {10, 20} the errors are 1 and -2: std is
// sqrt(5 / 2) = 1.58, rel is 100 * (0.1 + 0.1) / 2 = 10, normsq is (0.1 + 0.2) / 2 = 0.15,
// normbias is 100 * -1 / 30 = -3.33 and N is 2.
rt::Value statistics(const std::vector<double>& x, const std::vector<double>& y) {
  double se = 0, rel = 0, nsq = 0, sum_e = 0, sum_y = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // rel and normsq divide by y, so an entry with y = 0 leaves before it reaches a sum. It is
    // then missing from std, normbias and N as well.
    if (y[i] == 0) continue;  // a y that is not a number stays in
    const double e = x[i] - y[i];
    se += e * e;
    rel += std::abs(e) / y[i];
    nsq += e * e / y[i];
    sum_e += e;
    sum_y += y[i];
    ++n;
  }
  // With nothing to compare, the record keeps the same five fields, which structurepresent relies
  // on when it compares the jobs.
  if (n == 0)
    return rt::Value::record(
        {{"std", kNaN}, {"rel", kNaN}, {"normsq", kNaN}, {"normbias", kNaN}, {"N", 0}});
  const double dn = static_cast<double>(n);
  // normbias is a ratio of sums, not a mean of ratios, so entries with a large y weigh more in it
  // than in rel.
  return rt::Value::record({{"std", round2(std::sqrt(se / dn))},
                            {"rel", round2(100 * rel / dn)},
                            {"normsq", round3(nsq / dn)},
                            {"normbias", round2(100 * sum_e / sum_y)},
                            {"N", static_cast<double>(n)}});
}

// With mode 1 the statistics are followed by those of the low, middle and high road densities.
rt::Value performance_link_mode(const std::vector<double>& x, const std::vector<double>& y,
                                double mode, const std::vector<double>& dens) {
  rt::Value s = statistics(x, y);
  if (mode != 1) return s;
  // dens must run parallel to x and y, as the same index picks from all three.
  auto part = [&](auto in) {
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (in(dens[i])) {
        xs.push_back(x[i]);
        ys.push_back(y[i]);
      }
    return statistics(xs, ys);
  };
  // The bounds are half open: a density of exactly 1.5 counts as mid and one of exactly 3 as hgh.
  // A density that is NaN fails all three tests and appears only in the overall statistics.
  s.setField("low", part([](double d) { return d < 1.5; }));
  s.setField("mid", part([](double d) { return d >= 1.5 && d < 3; }));
  s.setField("hgh", part([](double d) { return d >= 3; }));
  return s;
}

// Unlike statistics, this keeps entries with a reference of 0 in std and normbias and leaves them
// out of rel only. For est = {5, 12} and ref = {0, 10} the errors are 5 and 2: std is sqrt(29 / 2)
// = 3.81, rel is 100 * 0.2 / 1 = 20 and normbias is 100 * 7 / 10 = 70.
rt::Value performance_flow(const std::vector<double>& est, const std::vector<double>& ref) {
  const std::size_t n = est.size();
  double se = 0, rel = 0, sum_e = 0, sum_r = 0;
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = est[i] - ref[i];
    se += e * e;
    sum_e += e;
    sum_r += ref[i];
    if (ref[i] != 0) {
      rel += std::abs(e) / ref[i];
      ++m;
    }
  }
  // std divides by all n entries, rel only by the m with a nonzero reference. An empty link class
  // makes these divisions 0 / 0, which is NaN and not an error.
  return rt::Value::record({{"std", round2(std::sqrt(se / static_cast<double>(n)))},
                            {"rel", round2(100 * rel / static_cast<double>(m))},
                            {"normbias", round2(100 * sum_e / sum_r)}});
}

// Quality of the map matching over the matched trips. A job without a matched trip has no
// matched positions to compare: its errors and shares of correct links and routes are NaN.
rt::Value performance_other(const rt::Value& nw, std::size_t noEstimate,
                            const std::string& detectmethod) {
  const rt::Value& lnks = nw.field("lnks");
  const rt::Value& trips = nw.field("simresult").field("teletrips");
  const std::size_t T = trips.numel(), L = lnks.rows();
  double matchErr = 0, reportErr = 0, okLinks = 0, okRoutes = 0, rowsTotal = 0, nMatched = 0;
  for (std::size_t k = 0; k < T; ++k) {
    const rt::Value trip = trips.structElement0(k);
    const rt::Value& xy = trip.field("xy_match");
    // An empty xy_match marks a trip that was not matched. It still counts in T, and so lowers the
    // matched share, but adds nothing to the other sums.
    if (xy.isEmpty()) continue;
    nMatched += 1;
    const rt::Value& rep = trip.field("reports");
    const std::size_t m = xy.rows(), mr = rep.rows();
    // Row i of xy_match is compared with row i of reports below, so every matched point needs a
    // report row.
    if (mr < m) rt::raise("A matched trip has fewer reports than matched points");
    std::vector<double> times(m);
    for (std::size_t i = 0; i < m; ++i) {
      // Both the matched and the reported position are measured against the true one. The tables
      // are read by linear index, column start plus row, each with its own row count (m or mr).
      const double tx = rep.numAt0(colStart(REPTRUEX, mr) + i);
      const double ty = rep.numAt0(colStart(REPTRUEY, mr) + i);
      const double dxm = xy.numAt0(colStart(XYMX, m) + i) - tx;
      const double dym = xy.numAt0(colStart(XYMY, m) + i) - ty;
      const double dxr = rep.numAt0(colStart(REPX, mr) + i) - tx;
      const double dyr = rep.numAt0(colStart(REPY, mr) + i) - ty;
      matchErr += dxm * dxm + dym * dym;
      reportErr += dxr * dxr + dyr * dyr;
      times[i] = rep.numAt0(colStart(REPTIME, mr) + i);
    }
    const rt::Value& route = trip.field("route");
    // Gives, for each report time, the link row the vehicle was really on. The times must ascend,
    // because time2route only moves forward.
    const std::vector<double> trueRows = time2route(route, trip.field("cumTT"), times);
    for (std::size_t i = 0; i < m; ++i) {
      // The row is 1-based. One outside 1..L is never used to read the link table, and its point
      // counts as not correct.
      const auto row = static_cast<std::size_t>(trueRows[i]);
      if (row >= 1 && row <= L &&
          xy.numAt0(colStart(XYMLINK, m) + i) == lnks.numAt0(colStart(LNKID, L) + row - 1))
        okLinks += 1;
    }
    rowsTotal += static_cast<double>(m);
    // The route holds link rows while the matches hold link IDs, so the rows are translated before
    // they are compared.
    std::set<double> routeIds;
    for (std::size_t i = 0; i < route.numel(); ++i) {
      const auto row = static_cast<std::size_t>(route.numAt0(i));
      if (row >= 1 && row <= L) routeIds.insert(lnks.numAt0(row - 1));
    }
    bool ok = true;
    // A route is correct when every matched link lies somewhere on it; order and gaps do not
    // matter. One link off the route fails the whole trip, whereas okLinks counts point by point.
    for (std::size_t i = 0; i < m && ok; ++i)
      ok = routeIds.count(xy.numAt0(colStart(XYMLINK, m) + i)) > 0;
    if (ok) okRoutes += 1;
  }
  const bool any = nMatched > 0;
  // Ratio of summed squared distances: 0.25 means the matched points have a quarter of the squared
  // error of the raw reports, and above 1 the matching moved points further away. The area_based
  // method gets 0 instead of a ratio.
  const double relerror = !any                           ? kNaN
                          : detectmethod == "area_based" ? 0
                                                         : round2(matchErr / reportErr);
  return rt::Value::record(
      {{"relerror", relerror},
       {"noobs", round2(100 * static_cast<double>(noEstimate) / static_cast<double>(L))},
       {"matched", round2(100 * nMatched / static_cast<double>(T))},
       {"OKlink", any ? round2(100 * okLinks / rowsTotal) : kNaN},
       {"OKroute", any ? round2(100 * okRoutes / nMatched) : kNaN}});
}

// OD travel times from the compared and the true link times, both over the links with an
// estimate only, without the intrazonal cells.
rt::Value performance_route(const rt::Value& nw, const Route2ttNetwork& trees,
                            const std::vector<std::size_t>& noEstimate, std::vector<double> x,
                            std::vector<double> t) {
  // x and t are copies, so they can be changed here. Zeroing the same links in both makes these
  // add nothing to either OD time, and the difference comes only from links that have an estimate.
  for (auto l : noEstimate) x[l] = t[l] = 0;
  const rt::Value& origs = nw.field("origs");
  const rt::Value& destis = nw.field("destis");
  auto od = [&](const std::vector<double>& v) { return route2tt_od(trees, rt::Value::col(v)); };
  const rt::Value est = od(x), tru = od(t);
  const std::size_t D = destis.numel(), O = origs.numel();
  std::vector<char> intrazonal(D * O, 0);
  // Marks the cell where the destination is the origin itself. Cells run with the destination
  // fastest, o * D + d, and the same index reads est and tru below. The break stops at the first
  // matching destination.
  for (std::size_t o = 0; o < O; ++o)
    for (std::size_t d = 0; d < D; ++d)
      if (destis.numAt0(d) == origs.numAt0(o)) {
        intrazonal[o * D + d] = 1;
        break;
      }
  std::vector<double> xe, ye;
  for (std::size_t i = 0; i < D * O; ++i)
    if (!intrazonal[i]) {
      xe.push_back(est.numAt0(i));
      ye.push_back(tru.numAt0(i));
    }
  // A pair whose true time is 0, for instance because all its links were zeroed, is dropped by
  // statistics.
  return statistics(xe, ye);
}

// Travel times of six fixed paths. A pair whose node the network lacks is skipped with a console
// line and gets a record of NaN values with N 0, so that every job has the same fields.
rt::Value performance_spec(const rt::Value& nw, const std::vector<std::size_t>& noEstimate,
                           std::vector<double> x, std::vector<double> t) {
  static const double pairs[6][2] = {{15282, 15281}, {15281, 15303}, {15302, 15280},
                                     {15280, 15282}, {15280, 14956}, {14956, 15281}};
  for (auto l : noEstimate) x[l] = t[l] = 0;
  const rt::Value& nds = nw.field("nds");
  const rt::Value& lnks = nw.field("lnks");
  const std::size_t L = lnks.rows();
  rt::Value cost = lnks;
  // The lengths are changed in place, so cost must hold doubles; another class is converted first
  // and its pointer taken again.
  double* c = cost.isDouble() ? cost.mutableData<double>() : nullptr;
  if (!c) {
    cost = cost.as(rt::ClassId::Double);
    c = cost.mutableData<double>();
  }
  // The fixed addition makes a path longer with each link it uses, so of two paths with the same
  // total length the one with fewer links has the smaller sum.
  for (std::size_t i = 0; i < L; ++i) c[colStart(LNKLEN, L) + i] += 0.03;
  std::set<double> ids;
  for (std::size_t i = 0; i < nds.rows(); ++i) ids.insert(nds.numAt0(i));

  std::vector<std::pair<std::string, rt::Value>> fields;
  for (int k = 1; k <= 6; ++k) {
    const double org = pairs[k - 1][0], dst = pairs[k - 1][1];
    // Starts with NaN times, which stay when the path is skipped.
    rt::Value rec = rt::Value::record({{"org", org}, {"dest", dst}, {"true", kNaN}, {"est", kNaN}});
    if (!ids.count(org) || !ids.count(dst)) {
      dprintf("Path %d: node %d or %d not in the network, path skipped", k, org, dst);
      // A skipped path goes through the same copystructure call as an evaluated one, with empty
      // statistics. Different fields would make structurepresent raise when jobs on different
      // networks are compared.
      rec = copystructure(statistics({}, {}), rec);
    } else {
      const SptasResult r = sptas(rt::Value(org), nds, cost, rt::Value(dst), 2);
      const rt::SparseData& A = r.A.sparseData();
      std::vector<std::size_t> path;
      // Walks the compressed columns: jc[col] to jc[col + 1] bounds the entries of a column, and
      // ir holds their rows. The rows with a positive entry are taken as the links of the path.
      for (std::size_t col = 0; col < A.cols; ++col)
        for (std::size_t p = A.jc[col]; p < A.jc[col + 1]; ++p)
          if (A.pr[p] > 0) path.push_back(A.ir[p]);
      // Sorts by link row, so the IDs printed below are not in driving order. The sums do not
      // depend on it.
      std::sort(path.begin(), path.end());
      double est = 0, tru = 0;
      for (auto l : path) {
        est += x[l];
        tru += t[l];
      }
      rt::Console::line(" ");
      dprintf("Evaluate path %d", k);
      dprintf("Path from node %d to node %d (Link IDs):", org, dst);
      for (auto l : path) dprintf("%d", lnks.numAt0(l));
      rec.setField("true", tru);
      rec.setField("est", est);
      // Statistics of a single pair: std is the absolute difference of the two times. A true time
      // of 0 gives NaN values and N 0.
      rec = copystructure(statistics({est}, {tru}), rec);
    }
    fields.emplace_back("traject" + std::to_string(k), rec);
  }
  return rt::Value::record(fields);
}

}  // namespace

rt::Value performance_link(const std::vector<double>& x, const std::vector<double>& y) {
  return statistics(x, y);
}

// One forward sweep: k stops at the first cumTT entry that is not below the time, and never goes
// back, so tvec must ascend. With cumTT = {10, 25, 40} and route = {7, 3, 9}, the times 5, 10 and
// 12 give 7, 7 and 3, while 41 raises.
std::vector<double> time2route(const rt::Value& route, const rt::Value& cumTT,
                               const std::vector<double>& tvec) {
  std::vector<double> out(tvec.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < tvec.size(); ++i) {
    while (k < cumTT.numel() && cumTT.numAt0(k) < tvec[i]) ++k;
    if (k >= cumTT.numel() || k >= route.numel())
      rt::raise("Report time %f lies after the end of the trip", tvec[i]);
    out[i] = route.numAt0(k);
  }
  return out;
}

rt::Value performance1(const rt::Value& nw, const std::string& name, rt::Value siminput,
                       double mode) {
  const rt::Value& lnks = nw.field("lnks");
  const std::size_t L = lnks.rows();
  // Densities stored with the network are preferred; they are computed only when the field is
  // missing or empty.
  std::vector<double> dens = (nw.isField("networkdens") && !nw.field("networkdens").isEmpty())
                                 ? nw.field("networkdens").toDoubles()
                                 : road_density(nw.field("nds"), lnks).toDoubles();
  const LinkTypes types = getlinktype(lnks, nw.field("ue_volumes"));
  const rt::Value& sr = nw.field("simresult");
  const rt::Value& estimate = sr.field("estimate");
  if (estimate.rows() != L) rt::raise("The estimate matrix must have one row per link");
  const TableView estimates(estimate, kEstimateTable);
  const std::span<const double> estTime = estimates.col(ESTTIME);
  // A copy, since the times are clipped below while the estimate matrix stays as loaded.
  std::vector<double> t_est(estTime.begin(), estTime.end());
  const std::vector<double> t_true = sr.field("simTT").toDoubles();
  const std::vector<double> t_ref =
      ttcompute(tolvaconstantes(), lnks, nw.field("speedflow"), rt::Value::zeros(L, 1))
          .at(1)
          .toDoubles();
  if (t_true.size() != L || dens.size() != L)
    rt::raise("The simulated link times and road densities must have one entry per link");
  // Keeps each estimate between 60 * length / 130 and three times the reference time. A length of
  // 2.6 gives a lower bound of 1.2. The upper bound is applied last and wins if the two cross. A
  // NaN estimate passes through both calls unchanged, because its comparisons are false.
  for (std::size_t i = 0; i < L; ++i) {
    const double tmin = 60 * lnks.numAt0(colStart(LNKLEN, L) + i) / 130;
    t_est[i] = std::min(std::max(t_est[i], tmin), 3 * t_ref[i]);
  }
  // siminput is this function's own copy. The default goes into it so that the record shows the
  // value used and correctflow receives it too.
  if (!siminput.isField("minsample")) {
    rt::Console::line("minsample set to 5");
    siminput.setField("minsample", 5);
  }
  const double minsample = siminput.field("minsample").scalarValue();
  std::vector<std::size_t> fEst, fNo;
  // Every link lands in exactly one list, in ascending order. A count that is NaN fails the
  // comparison and goes to fNo.
  for (std::size_t i = 0; i < L; ++i)
    (estimate.numAt0(colStart(ESTCOUNT, L) + i) >= minsample ? fEst : fNo).push_back(i);

  // The order in which fields are added here is the order of the printed lines.
  std::vector<std::pair<std::string, rt::Value>> rec{{"name", rt::Value(name)},
                                                     {"siminput", siminput}};
  auto linkStats = [&](const std::vector<double>& x, const std::vector<std::size_t>& rows) {
    return performance_link_mode(take(x, rows), take(t_true, rows), mode, take(dens, rows));
  };
  // The reference times are scored on the same links as the estimates, so lnk_est and lnk_ref can
  // be compared directly.
  rec.emplace_back("lnk_est", linkStats(t_est, fEst));
  rec.emplace_back("lnk_ref", linkStats(t_ref, fEst));
  const rt::Value* classes[4] = {&types.f_motor, &types.f_main, &types.f_sec, &types.f_other};
  for (int c = 0; c < 4; ++c)
    rec.emplace_back("lnk" + std::to_string(c + 1) + "_est",
                     linkStats(t_est, intersect(fEst, rowsOf(*classes[c]))));
  // The origin trees are converted once for the four route evaluations.
  const Route2ttNetwork trees =
      route2tt_prepare(nw.field("origs"), nw.field("nds"), lnks, nw.field("destis"),
                       nw.field("ue_Origfactors"), nw.field("FWlinks"));
  rec.emplace_back("rte_est", performance_route(nw, trees, fNo, t_est, t_true));
  rec.emplace_back("rte_ref", performance_route(nw, trees, fNo, t_ref, t_true));
  // The flow scores use all links, or all of a class, not just those with enough samples.
  const std::vector<double> flowEst = correctflow(nw, siminput).toDoubles();
  const std::vector<double> flowRef = sr.field("simFlows").toDoubles();
  rec.emplace_back("flow", performance_flow(flowEst, flowRef));
  for (int c = 0; c < 4; ++c) {
    const auto rows = rowsOf(*classes[c]);
    rec.emplace_back("flow" + std::to_string(c + 1),
                     performance_flow(take(flowEst, rows), take(flowRef, rows)));
  }
  const rt::Value& dm = siminput.field("detectmethod");
  // detectmethod may hold something other than text; an empty string then stands in, and relerror
  // is computed as a ratio.
  rec.emplace_back("other", performance_other(nw, fNo.size(), dm.isChar() ? dm.toString() : ""));
  if (mode == 2) {
    rec.emplace_back("spec_est", performance_spec(nw, fNo, t_est, t_true));
    rec.emplace_back("spec_ref", performance_spec(nw, fNo, t_ref, t_true));
  }
  return rt::Value::record(rec);
}

void checkIndicatorRecord(const rt::Value& ud, const std::string& file) {
  // fail always throws, so the code after a failed test is not reached and can use the field
  // without testing again.
  auto fail = [&](const std::string& field, const std::string& what) {
    rt::raise("Job file %s: %s %s", file, field, what);
  };
  auto record = [&](const rt::Value& parent, const char* name, const std::string& at) {
    if (!parent.isField(name)) fail(at, "is missing");
    const rt::Value& v = parent.field(name);
    if (!v.isStruct() || v.numel() != 1) fail(at, "is not a record");
    return v;
  };
  // A numeric matrix with at least `cols` columns and, unless `rows` is 0, that many rows.
  auto matrix = [&](const rt::Value& parent, const char* name, const std::string& at,
                    std::size_t rows, std::size_t cols) {
    if (!parent.isField(name)) fail(at, "is missing");
    const rt::Value& v = parent.field(name);
    if (!v.isNumeric() || v.dims().toVector().size() != 2) fail(at, "is not a numeric matrix");
    if (v.cols() < cols)
      fail(at, rt::format("has %d columns where %d are needed", double(v.cols()), double(cols)));
    if (rows && v.rows() != rows)
      fail(at, rt::format("has %d rows, not one per link (%d)", double(v.rows()), double(rows)));
    return v;
  };
  // Only the number of entries matters, so a row and a column are both accepted.
  auto perLink = [&](const rt::Value& parent, const char* name, const std::string& at,
                     std::size_t L) {
    if (!parent.isField(name)) fail(at, "is missing");
    const rt::Value& v = parent.field(name);
    if (!v.isNumeric() || v.numel() != L)
      fail(at, rt::format("has %d entries, not one per link (%d)", double(v.numel()), double(L)));
  };
  if (!ud.isStruct() || ud.numel() != 1) fail("ud", "is not a record");
  const rt::Value nw = record(ud, "network", "network");
  // matrix returns by value; binding the result to a const reference keeps that temporary alive to
  // the end of the function.
  const rt::Value& lnks = matrix(nw, "lnks", "network.lnks", 0, LNKCOLS);
  const std::size_t L = lnks.rows();
  const rt::Value sr = record(nw, "simresult", "network.simresult");
  matrix(sr, "estimate", "network.simresult.estimate", L, 2);
  perLink(sr, "simTT", "network.simresult.simTT", L);
  perLink(sr, "simFlows", "network.simresult.simFlows", L);
  if (!sr.isField("teletrips") || !sr.field("teletrips").isStruct())
    fail("network.simresult.teletrips", "is not a struct array");
  const rt::Value& trips = sr.field("teletrips");
  for (const char* f : {"xy_match", "reports", "route", "cumTT"})
    if (!trips.isField(f)) fail(std::string("network.simresult.teletrips.") + f, "is missing");
  for (std::size_t k = 0; k < trips.numel(); ++k) {
    const rt::Value trip = trips.structElement0(k);
    // Skips the same trips as performance_other, so unmatched ones may have empty or odd reports.
    if (trip.field("xy_match").isEmpty()) continue;
    const std::string at = rt::format("network.simresult.teletrips(%d).", double(k + 1));
    // A column number serves as the least width: reading column XYMLINK needs at least that many
    // columns.
    const rt::Value& xy = matrix(trip, "xy_match", at + "xy_match", 0, XYMLINK);
    const rt::Value& rep = matrix(trip, "reports", at + "reports", 0, REPY);
    if (rep.rows() < xy.rows())
      fail(at + "reports", rt::format("has %d rows, fewer than the %d matched points",
                                      double(rep.rows()), double(xy.rows())));
    for (const char* f : {"route", "cumTT"})
      if (!trip.field(f).isNumeric() && !trip.field(f).isEmpty()) fail(at + f, "is not numeric");
  }
}

// A job that fails its load or check raises and ends the whole run; nothing is printed before all
// jobs are done.
rt::Value performance(const std::vector<std::string>& jobfiles, double verbose, double mode) {
  const auto bar = gfx::openProgress("Compute indicators");  // goes however the run ends
  rt::ValueList records;
  const double n = static_cast<double>(jobfiles.size());
  for (std::size_t k = 0; k < jobfiles.size(); ++k) {
    // Reports the middle of each job's share: with 4 files the bar shows 0.125, 0.375, 0.625 and
    // 0.875.
    bar->update((static_cast<double>(k) + 0.5) / n);
    const rt::ValueList vars = load_cmp(jobfiles[k], {"ud", "batchcommand"}, 2);
    const rt::Value& ud = vars.at(0);
    checkworkspace(ud, "Job file", jobfiles[k]);
    checkIndicatorRecord(ud, jobfiles[k]);
    records.push_back(performance1(ud.field("network"), rt::fileparts(jobfiles[k]).name,
                                   ud.field("siminput"), mode));
  }
  rt::Value all = rt::horzcat(records);
  if (verbose != 0) structurepresent(all);
  return all;
}

// Each pass removes one level and the loop repeats until a pass meets no record. {a: {b: {c: 1}}}
// becomes {a_b: {c: 1}}, then {a_b_c: 1}, and a third pass ends it. Of a struct array only the
// first element is kept.
rt::Value FlatStruct(const rt::Value& s) {
  rt::Value S = s;
  bool nested = true;
  while (nested) {
    nested = false;
    std::vector<std::pair<std::string, rt::Value>> F;
    const auto& names = S.fieldNames();
    for (std::size_t f = 0; f < names.size(); ++f) {
      const rt::Value& v = S.fieldAt0(0, f);
      if (!v.isStruct()) {
        F.emplace_back(names[f], v);
        continue;
      }
      nested = true;
      // An empty record has no values to lift and disappears from the result.
      if (v.isEmpty()) continue;
      const auto& inner = v.fieldNames();
      for (std::size_t g = 0; g < inner.size(); ++g)
        F.emplace_back(names[f] + "_" + inner[g], v.fieldAt0(0, g));
    }
    // S is replaced only after the loop, because names and v may still refer into it.
    S = rt::Value::record(F);
  }
  return S;
}

void structurepresent(const rt::Value& records) {
  std::vector<rt::Value> flat;
  for (std::size_t k = 0; k < records.numel(); ++k)
    flat.push_back(FlatStruct(records.structElement0(k)));
  if (flat.empty()) return;
  const auto names = flat[0].fieldNames();
  // Compared as sets, so the order of the fields may differ between jobs; values are looked up by
  // name, and the first job sets the order of the lines.
  const std::set<std::string> first(names.begin(), names.end());
  for (std::size_t k = 1; k < flat.size(); ++k) {
    const auto& nk = flat[k].fieldNames();
    if (std::set<std::string>(nk.begin(), nk.end()) != first) {
      const rt::Value nm = records.structElement0(k).field("name");
      rt::raise("The indicators of job %s have other fields than those of the first job",
                nm.isChar() ? nm.toString() : std::to_string(k + 1));
    }
  }
  for (const auto& name : names) {
    std::string line = name;
    for (const auto& f : flat) {
      const rt::Value& v = f.field(name);
      line += ';';
      if (v.isChar()) {
        line += v.toString();
      } else if (v.isEmpty()) {
        // an empty value prints nothing
      } else {
        const double x = v.numAt0(0);
        // Whole numbers print without decimals and others with two: 12 gives 12 and 3.5 gives
        // 3.50. NaN fails the test and takes the second format.
        line += rt::format(std::fmod(x, 1.0) == 0 ? "%.0f" : "%.2f", x);
      }
    }
    rt::Console::line(line);
  }
}

}  // namespace pelmora
