/*
 * Splits given equilibrium link volumes into flows per origin whose sum comes close to those
 * volumes. Each round loads every origin's trips on its cheapest feasible routes, blends that
 * loading into the flows so far, and raises the cost of links that carry too much and lowers it
 * where they carry too little. The rounds end when the sums match, the iteration limit is reached
 * or the user closes the window. That window is found by its tag alone, so its existence is the
 * only stop signal, and a scatter plot in it compares both sets of flows.
 */
#include "probesim/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/plot.h"
#include "graphics/progress.h"
#include "graphics/waiting.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/table_view.h"
#include "network/ue_convex.h"
#include "probesim/kernel_util.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/parallel.h"
#include "runtime/registry.h"
#include "vokutils/console_log.h"
#include "vokutils/picking.h"

namespace pelmora {

using namespace probesim_detail;

namespace calibration_window {

namespace {

constexpr const char* kTag = "plotfig";
constexpr double M = 0.05, HM = 0.1;

// Returns 0 when no window carries the tag, which the callers read as closed.
gfx::Handle findWindow() {
  auto hs = gfx::findByTag(kTag, 0, true);
  return hs.empty() ? 0 : hs.front();
}

// Callbacks are called f(source, event, extras...).
void enditer(const rt::Value&, const rt::Value&, const rt::Value& fig) {
  // Only removes the window; the calibration loop notices this at its next check and keeps the
  // flows it has.
  gfx::deleteObjects(fig);
}

void hidelabels(const rt::Value&, const rt::Value&, const rt::Value& label) {
  gfx::deleteObjects(label);
}

// Runs when the plotted points are deleted, so that the label stored with them does not stay
// behind. Labels the user already clicked away are skipped by the handle test.
void deletelabel(gfx::Handle h) {
  if (gfx::ishandle(h) && gfx::isappdata(h, "labelhandle")) {
    rt::Value labels = gfx::getappdata(h, "labelhandle");
    for (std::size_t i = 0; i < labels.numel(); ++i)
      if (gfx::ishandle(labels.numAt0(i))) gfx::deleteObject(labels.numAt0(i));
  }
}

void pickflow(gfx::Handle obj, const rt::Value&, const rt::Value& lnks, const rt::Value& lnksOrig,
              const rt::Value& tt) {
  const std::vector<double> xd = gfx::get(obj, "XData").toDoubles();
  const std::vector<double> yd = gfx::get(obj, "YData").toDoubles();
  // The picked index counts from 1, with 0 for no point. The link tables are read with it
  // directly, the plain vectors with index - 1.
  const auto index = static_cast<std::size_t>(getclicked(obj));
  if (index == 0) return;
  // The first row shows the link and node numbers of the caller's table, the second the row index
  // and the renumbered nodes used in the calculation.
  std::vector<std::string> rows{
      rt::format("IDS:   Link %5d Anode %5d Bnode %5d Cost %.2f", lnksOrig(index, LNKID),
                 lnksOrig(index, LNKFROM), lnksOrig(index, LNKTO), tt(index)),
      rt::format("INDEX: Link %5d Anode %5d Bnode %5d ", index, lnks(index, LNKFROM),
                 lnks(index, LNKTO)),
      rt::format("%20s:%9.2f", "UE flow", xd.at(index - 1)),
      rt::format("%20s:%9.2f", "Org Based flow", yd.at(index - 1))};
  rt::Value block = rt::Value::charMatrix(rows);
  rt::Console::line("=========");
  for (const auto& r : block.charRows()) rt::Console::line(r);
  gfx::Handle label =
      gfx::text({"Parent", gfx::axesOf(obj), "Position",
                 rt::Value::row({xd[index - 1], yd[index - 1]}), "String", block, "Tag", "XYSHOW",
                 "FontName", "courier", "LineStyle", "-", "VerticalAlignment", "top"});
  gfx::set(label, "EdgeColor", gfx::get(label, "Color"));
  gfx::set(label, "ButtonDownFcn", gfx::callback("hidelabels", hidelabels, {label}));
  gfx::setappdata(obj, "labelhandle", label);
  gfx::set(obj, "DeleteFcn", gfx::callback("deletelabel", deletelabel));
}

}  // namespace

void initfig(double button) {
  // Windows left from an earlier run go first; otherwise the search by tag could find an old one
  // and the stop test would fail to see the new one closed.
  gfx::deleteObjects(gfx::handlesValue(gfx::findByTag(kTag, 0, true)));
  const char* title = "Calibrate Origin Based Flows";
  gfx::Handle fig =
      gfx::figure({"Tag", kTag, "Name", title, "NumberTitle", "off", "MenuBar", "none"});
  tolvaicon(title);
  if (button) {
    gfx::uicontrol({"Parent", fig, "Style", "pushbutton", "Units", "normalized", "Position",
                    rt::Value::row({HM, M, 1 - 2 * HM, M}), "String",
                    "End calibration (use current result)", "FontWeight", "bold", "BackgroundColor",
                    "r", "Callback", gfx::callback("enditer", enditer, {fig})});
  }
  // The axes starts at 4 * 0.05 = 0.2 and is 1 - 0.2 - 0.1 = 0.7 high, which leaves room below for
  // the axis label and the button, whose top is at 0.1.
  const double CURH = 4 * M;
  gfx::Handle ax = gfx::axes({"Parent", fig, "Units", "normalized", "Position",
                              rt::Value::row({HM, CURH, 1 - 2 * HM, 1 - CURH - 2 * M})});
  gfx::xlabel({ax, "UE-link flows"});
  gfx::ylabel({ax, "Sum of Origin based flows"});
  gfx::text({"Parent", ax, "Position", rt::Value::row({0.5, 0.5}), "String",
             "Waiting for first result", "HorizontalAlignment", "center"});
  gfx::pause(0.1);
}

void plotfig(const rt::Value& flws, const rt::Value& ue_volumes, double /*N*/,
             const std::string& hdr, const rt::Value& lnks, const rt::Value& lnks_orig,
             const rt::Value& uelinktime) {
  gfx::Handle fig = findWindow();
  // The user may have closed the window since the last check, and plotting would otherwise need a
  // figure that no longer exists.
  if (fig == 0) return;
  gfx::figure(fig);
  gfx::Handle ax = gfx::get(fig, "CurrentAxes").scalarValue();
  auto lines = gfx::plot({ax, ue_volumes, flws, "rx"});
  gfx::Handle h = lines.at(0);
  gfx::set(h, "ButtonDownFcn", gfx::callback("pickflow", pickflow, {lnks, lnks_orig, uelinktime}));
  gfx::xlabel({ax, "Equilibrium flow"});
  gfx::ylabel({ax, "Sum origin based flows"});
  // The diagonal runs to the larger upper limit, so with limits of 500 and 600 it ends at (600,
  // 600). Points on it have equal flows; points above it carry more than the equilibrium volume.
  const double mx = std::max(gfx::get(ax, "XLim").numAt0(1), gfx::get(ax, "YLim").numAt0(1));
  gfx::line({"Parent", ax, "XData", rt::Value::row({0, mx}), "YData", rt::Value::row({0, mx})});
  gfx::title({ax, hdr});
  gfx::pause(0.1);
}

namespace {

void acceptCurrent() {
  dispdump("Current value accepted by user");
  dispdump("Calibration of Origin Based Flows terminated");
}

}  // namespace

bool stop() {
  if (findWindow() != 0) return false;
  acceptCurrent();
  return true;
}

namespace {

// The calibration window as a progress window: it opens with its button at once, the user stops
// the calibration by deleting it, and it goes whichever way the calibration ends.
class Window : public gfx::Progress {
 public:
  Window() { initfig(1); }
  // Closing here covers an error as well as a normal end. Errors are caught because a destructor
  // must not throw.
  ~Window() override {
    try {
      close();
    } catch (const std::exception&) {
      // A window that cannot be deleted any more is gone already.
    }
  }
  void update(double, const std::string&) override {
    // Turns a closed window into an error for code that only reports progress; the calibration
    // loop asks stopped() instead and ends normally.
    if (stopped()) throw rt::Error(gfx::kProgressClosed);
  }
  bool stopped() const override { return findWindow() == 0; }
  void close() override { gfx::deleteObjects(gfx::handlesValue(gfx::findByTag(kTag, 0, true))); }
  gfx::Handle window() const override { return findWindow(); }
};

}  // namespace

}  // namespace calibration_window

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// The two deviation measures of the summed flows from the equilibrium volumes.
void assess(const std::vector<double>& flws, const std::vector<double>& ue, double& stddif,
            double& reldif) {
  // The first measure is the root of the mean squared difference, the second the squared
  // differences as a percentage of the squared averages of both flows. For one link with flows 12
  // and 8, d2 is 16 and m2 is 400, giving 4 and 100 * 16 / 100 = 16.
  double d2 = 0, m2 = 0;
  for (std::size_t i = 0; i < flws.size(); ++i) {
    const double d = flws[i] - ue[i];
    d2 += d * d;
    m2 += (flws[i] + ue[i]) * (flws[i] + ue[i]);
  }
  stddif = std::sqrt(d2 / static_cast<double>(flws.size()));
  reldif = 100 * d2 / (m2 / 4);
}

}  // namespace

CalibrationResult cmp_origflows(double maxboomiter, const rt::Value& origs, const rt::Value& nds,
                                const rt::Value& lnks, const rt::Value& destis, const rt::Value& OD,
                                const rt::Value& ue_volumes, const rt::Value& uelinktime,
                                const rt::Value& ue_NdsCst) {
  // Without an iteration there is no result: say so before any window opens.
  if (!(maxboomiter >= 1)) rt::raise("maxboomiter must be at least 1");

  // Kept for the labels in the plot, which show the numbers the user knows.
  const rt::Value lnks_orig = lnks;
  Renumbered r = renumber(nds, lnks, origs, destis);
  const std::size_t N = r.nds.rows(), L = r.lnks.rows(), O = r.origs.numel();
  const std::size_t D = r.destis.numel();
  const TableView links(r.lnks, kLinkTable);
  const auto A = nodeRows(links, LNKFROM, N), B = nodeRows(links, LNKTO, N);
  const auto orig = nodeList(r.origs, N, "Origin");
  const auto dest = nodeList(r.destis, N, "Destination");
  requireMatrix(OD, "The OD matrix");
  // Destinations are the rows and origins the columns, so the trips of one origin lie together in
  // memory.
  if (OD.rows() != D)
    rt::raise(
        "Height of OD matrix (%d) does not match with number of destination "
        "destinations (%d)",
        OD.rows(), D);
  if (OD.cols() != O)
    rt::raise("Size of OD matrix does not match with origins and/or destinations");
  if (ue_volumes.numel() != L || uelinktime.numel() != L)
    rt::raise("The equilibrium volumes and link times must have one entry per link");
  const rt::Value od = doubleMatrix(OD, D, O, "The OD matrix");
  const rt::Value cst = doubleMatrix(ue_NdsCst, N, O, "The equilibrium node costs");
  const std::vector<double> ue = ue_volumes.toDoubles(), uett = uelinktime.toDoubles();

  // Feasible links per origin, one bit per link: the origin's equilibrium cost strictly rises
  // along them.
  const std::size_t words = (L + 63) / 64;
  // The word count is rounded up: 70 links need 2 words, and the link with l = 69 is bit 5 of word
  // 1. Each origin has its own block of words, found at o * words.
  std::vector<std::uint64_t> feasib(words * O, 0);
  {
    const auto bar = gfx::openProgress("Determine feasible paths");
    const double* c = cst.data<double>();
    const double marks[] = {0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 0.9};
    std::size_t next = 0;
    for (std::size_t o = 0; o < O; ++o) {
      std::uint64_t* bits = feasib.data() + o * words;
      // Since the cost must strictly rise along each link, the feasible links of an origin cannot
      // form a cycle. Links of equal cost at both ends are left out.
      for (std::size_t l = 0; l < L; ++l)
        if (c[o * N + B[l]] - c[o * N + A[l]] > 0) bits[l >> 6] |= std::uint64_t{1} << (l & 63);
      // One origin can pass several marks: with two origins, the first reaches 0.5 and reports 0.1
      // to 0.4 at once. The factor 0.999 absorbs rounding in the division.
      while (next < 7 && static_cast<double>(o + 1) / static_cast<double>(O) >= marks[next] * 0.999)
        bar->update(marks[next++]);
    }
    while (next < 7) bar->update(marks[next++]);
  }

  double totuett = dot(ue, uett);
  std::vector<double> cost = uett;  // the link costs of the route searches

  gfx::ProgressOptions plots;
  plots.window = [] { return std::make_unique<calibration_window::Window>(); };
  const auto window = gfx::openProgress("Calibrate Origin Based Flows", plots);

  // All-or-nothing loading of every origin over its feasible links at the current costs: one
  // adjacency of the whole network, each origin's search passing over the links outside its
  // feasible set (the feasible links of a node are tried in the same highest-row-first order as
  // on a network of those links alone, so every tree is the same). Each origin keeps only the
  // links it loads.
  const double* odp = od.data<double>();
  SptNetwork net(N, A, B, cost);
  const SptTrips trips{odp, D, dest};
  const std::size_t workers = rt::parallelWorkers(O, 1);
  std::vector<SptSearch> searches;
  // One search object per worker, so that parallel origins do not share one.
  for (std::size_t w = 0; w < workers; ++w) searches.emplace_back(N);
  std::vector<std::vector<std::int32_t>> hLinks(O);
  std::vector<std::vector<double>> hVolumes(O);
  auto assignFeasib = [&] {
    net.setCosts(cost);
    // Each task writes only the lists of its own origin, so no locking is needed.
    rt::parallelFor(O, 1, [&](std::size_t o, std::size_t w) {
      searches[w].run(net, orig[o], feasib.data() + o * words);
      searches[w].load(net, trips, o, hLinks[o], hVolumes[o]);
    });
  };
  // The loaded volumes summed per link in origin order (a link an origin does not load adds 0).
  auto sumLoads = [&](std::vector<double>& sum) {
    std::fill(sum.begin(), sum.end(), 0.0);
    // Adding in a fixed order, outside the parallel part, keeps the rounding independent of the
    // number of workers.
    for (std::size_t o = 0; o < O; ++o)
      for (std::size_t k = 0; k < hLinks[o].size(); ++k)
        sum[static_cast<std::size_t>(hLinks[o][k])] += hVolumes[o][k];
  };

  rt::Value OBflowsValue = rt::Value::zeros(L, O);
  double* OBflows = OBflowsValue.mutableData<double>();
  std::vector<double> flws(L, 0.0), flwsH(L), Bv(L), Av(L);
  std::vector<std::vector<double>> column(workers);
  double totaontt = 0, neutralDG = 0, W = 1, stddif = 0, reldif = 0;
  bool assessed = false;
  double n = 0;
  const auto maxIter = static_cast<std::size_t>(maxboomiter);
  std::size_t it = 0;
  for (it = 1; it <= maxIter; ++it) {
    n = static_cast<double>(it);
    assignFeasib();
    if (it == 1) {
      // The first loading is taken over whole, as there is nothing yet to blend it with. Links
      // that an origin does not load keep the zeros of the new matrix.
      for (std::size_t o = 0; o < O; ++o)
        for (std::size_t k = 0; k < hLinks[o].size(); ++k)
          OBflows[o * L + static_cast<std::size_t>(hLinks[o][k])] = hVolumes[o][k];
      sumLoads(flws);
      totaontt = dot(flws, uett);
      // The target gap: the travel time of the equilibrium volumes minus that of the first
      // all-or-nothing loading, both at the equilibrium link times.
      neutralDG = totuett - totaontt;
      W = 1;
    } else {
      sumLoads(flwsH);
      // Bv is the direction from the current flows to the new loading; the step along it is sought
      // next.
      for (std::size_t l = 0; l < L; ++l) Bv[l] = flwsH[l] - flws[l];
      // The step divides by the sum of B squared: only a zero there means nothing changed.
      const double bb = dot(Bv, Bv);
      if (bb != 0) {
        for (std::size_t l = 0; l < L; ++l) Av[l] = flws[l] - ue[l];
        const double a = dot(Bv, uett);
        // This m minimises half the sum of squared deviations from ue plus the total travel time
        // divided by W, along the direction Bv. With dot(Av, Bv) = -30, a = 10, W = 2 and bb = 50
        // it is -(-30 + 5) / 50 = 0.5.
        double m = -(dot(Av, Bv) + a / W) / bb;
        // Between 0 and 1 the result is a true mix of two loadings, so no flow can turn negative
        // and each origin's trips stay fully assigned.
        m = std::max(0.0, std::min(m, 1.0));
        for (std::size_t l = 0; l < L; ++l) flws[l] = m * flwsH[l] + (1 - m) * flws[l];
        // Each origin's new loading as a whole column, blended link by link.
        rt::parallelFor(O, 1, [&](std::size_t o, std::size_t w) {
          std::vector<double>& h = column[w];
          h.assign(L, 0.0);
          for (std::size_t k = 0; k < hLinks[o].size(); ++k)
            h[static_cast<std::size_t>(hLinks[o][k])] = hVolumes[o][k];
          double* ob = OBflows + o * L;
          // The same m as for flws, so the origin columns keep adding up to the summed flows,
          // apart from rounding.
          for (std::size_t l = 0; l < L; ++l) ob[l] = m * h[l] + (1 - m) * ob[l];
        });
      }
    }
    const double totcurtt = dot(flws, uett);
    // With a target gap of 0 the weight has nothing to follow: it stays as it is.
    if (neutralDG != 0) {
      const double curfact = (totcurtt - totaontt) / neutralDG;
      // Steers the travel-time gap to its target: a gap of 150 against a target of 50 gives
      // curfact 3 and halves W, while a gap below the target raises it. In the first iteration the
      // gap is 0, so W doubles.
      W = W * 2 / (1 + curfact);
    }
    double maxdiff = 0;
    for (std::size_t l = 0; l < L; ++l) maxdiff = std::max(maxdiff, std::abs(flws[l] - ue[l]));
    if (maxdiff < 1e-10) {
      if (!assessed) assess(flws, ue, stddif, reldif);
      dispdump("Equality reached");
      dispdump("Calibration of Origin Based Flows terminated");
      break;
    }
    // Apart from the factor W, this is the slope of the function that the step minimises, so both
    // must change together. The floor keeps costs from going negative: with uett 3, W 2 and a flow
    // 5 below ue, 3 - 10 becomes 0.
    for (std::size_t l = 0; l < L; ++l) cost[l] = std::max(0.0, uett[l] + W * (flws[l] - ue[l]));
    assess(flws, ue, stddif, reldif);
    assessed = true;
    const std::string hdr = rt::format("Iteration %d(%d) Rel.dev. %.6f %% Std.dev. %.2f", n,
                                       maxboomiter, reldif, stddif);
    dispdump(hdr);
    dispdump(rt::format("Current DG = %.4f   Target DG = %.4f    New weight=%e",
                        totcurtt - totaontt, neutralDG, W));
    if (it % 10 == 0) {
      calibration_window::plotfig(rt::Value::col(flws), ue_volumes, n, hdr, r.lnks, lnks_orig,
                                  uelinktime);
      gfx::pause(0.01);
    }
    // Lets the graphics handle waiting events, so that a click on the end button takes effect
    // before the test below.
    gfx::drawnow();
    if (window->stopped()) {
      // The flows are already blended for this iteration, so stopping here leaves a consistent
      // result.
      calibration_window::acceptCurrent();
      break;
    }
  }
  if (n == maxboomiter) {
    dispdump("Maximum number of iterations reached");
    dispdump("Calibration of Origin Based Flows terminated");
  }
  CalibrationResult res;
  res.OBflows = std::move(OBflowsValue);
  res.stddif = stddif;
  res.reldif = reldif;
  return res;
}

}  // namespace pelmora
