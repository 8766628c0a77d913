/*
 * Matches every trip of a simulation run to the network and stores the matched points and route in
 * the trip records. The detection method picks one of two paths: report positions matched
 * directly, or positions turned into antenna cells and matched against candidate points covering
 * the whole network. Network, link map and candidate points are prepared once and then only read
 * by the workers, each of which has its own path search. Workers fill one outcome per trip, while
 * the calling thread alone touches the console, the progress window and the trip table.
 * Preparation must be complete before the parallel part starts.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <set>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "graphics/dialogs.h"
#include "graphics/progress.h"
#include "graphics/waiting.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/ttcompute.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/parallel.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Any other method name takes the sector path, where "area_based" alone is told apart later.
bool isPointBased(const rt::Value& simopt) {
  return simopt.field("detectmethod").toString() == "point_based";
}

double number(const rt::Value& rec, const char* name) {
  const rt::Value& v = rec.field(name);
  if (!v.isScalar()) rt::raise("The simulation parameter %s must be a number", name);
  return v.scalarValue();
}

// One trip's reports, copied out of its record before the parallel part.
struct TripInput {
  std::size_t rows = 0, cols = 0;
  std::vector<double> rep;  // column-major
  // Row r (0-based) of the report column c (REPTIME ... REPY).
  double at(std::size_t r, std::size_t c) const { return rep[colStart(c, rows) + r]; }
};

// Written by the one worker that took the trip and read by the calling thread only after the
// trip's done flag is set, so it needs no lock of its own.
struct TripOutcome {
  std::vector<std::string> lines;
  TripMatch match;
  std::exception_ptr error;
};

// Only the threshold of the chosen method is read from the options: minrange for points,
// minsectors otherwise. The other keeps its default and is not used.
struct RunSettings {
  bool point = true, areaBased = false;
  double minrange = 1500, minsectors = 3;
  MatchParams p;
};

// Leaves out.match empty, with a line giving the reason, when the trip moved too little. For the
// sector methods sp must not be null; search is working storage that no other thread may use
// meanwhile.
void matchOne(const MatchNetwork& net, const SectorPoints* sp, const Eigen::MatrixXd& antennas,
              const RunSettings& s, const TripInput& in, SptSearch& search, TripOutcome& out) {
  const std::size_t k = in.rows;
  // TripInput::at does not check its indices, so a matrix with too few columns must be refused
  // here. A trip without reports may have any width.
  if (in.cols < REPCOLS && k > 0) throw rt::Error("Index exceeds matrix dimensions.");
  // The true (REPTRUEX, REPTRUEY) or the measured (REPX, REPY) positions.
  auto positions = [&](std::size_t cx, std::size_t cy) {
    Eigen::MatrixXd xy(k, 2);
    for (std::size_t r = 0; r < k; ++r) xy(r, 0) = in.at(r, cx), xy(r, 1) = in.at(r, cy);
    return xy;
  };
  if (s.point) {
    // The maximum of an empty matrix is undefined, so a trip without reports skips the range test
    // and goes to the matcher.
    if (k > 0) {
      const Eigen::MatrixXd xy = positions(REPX, REPY);
      // The largest separation of any two reports, not the length travelled: a trip that circles
      // back near its start still counts as moving. A range equal to minrange is kept.
      const double maxD = std::sqrt(xy2distance(xy, xy).maxCoeff());
      if (maxD < s.minrange) {
        out.lines.push_back(rt::format(
            "Range = %.f m (<%.2f): Possibly stationary user, data not used", maxD, s.minrange));
        return;
      }
    }
    std::vector<double> t(k), x(k), y(k);
    for (std::size_t r = 0; r < k; ++r)
      t[r] = in.at(r, REPMTIME), x[r] = in.at(r, REPX), y[r] = in.at(r, REPY);
    out.match = mapmatch_kernel(net, search, t, x, y, s.p, out.lines);
    return;
  }
  // The stationary test uses the true positions for both sector methods, so measurement error
  // cannot make a resting user appear to move.
  const Eigen::MatrixXd trueCells = xy2antenna(positions(REPTRUEX, REPTRUEY), antennas);
  std::set<std::array<std::uint64_t, 3>> distinct;
  for (std::size_t r = 0; r < k; ++r)
    distinct.insert(cellBits({trueCells(r, 0), trueCells(r, 1), trueCells(r, 2)}));
  // Distinct cells count, not changes of cell: the sequence A, B, A, B gives 2 and is dropped at
  // the default minimum of 3.
  const double numbsectors = static_cast<double>(distinct.size());
  if (numbsectors < s.minsectors) {
    out.lines.push_back(
        rt::format("Number of sectors = %d (<%d): Possibly stationary user, data not used",
                   numbsectors, s.minsectors));
    return;
  }
  const Eigen::MatrixXd M = s.areaBased ? trueCells : xy2antenna(positions(REPX, REPY), antennas);
  std::vector<Cell> cells(k);
  std::vector<double> t(k);
  for (std::size_t r = 0; r < k; ++r) {
    cells[r] = {M(r, 0), M(r, 1), M(r, 2)};
    t[r] = in.at(r, REPTIME);
  }
  out.match = mapmatch_sector_kernel(net, *sp, search, cells, t, s.p, out.lines);
}

}  // namespace

// Must stay the same test as the early return in matchtrips, since the caller uses it to tell
// unmatched trips from finished ones.
bool matching_lacks_antennas(const rt::Value& simopt, const rt::Value& antennadata) {
  return !isPointBased(simopt) && antennadata.isEmpty();
}

rt::Value matchtrips(const rt::Value& nw, const rt::Value& simopt, const rt::Value& antennadata) {
  // The result and the window are declared outside the try block because the error handler and the
  // final stop test still need them.
  rt::Value teletrips;
  std::unique_ptr<gfx::Progress> bar;
  try {
    teletrips = nw.field("simresult").field("teletrips");
    const std::size_t n = teletrips.numel();
    bar = gfx::openProgress(rt::format("Map matching (%d trips) in progress", n));
    if (bar->window() != 0) shiftup(bar->window());
    RunSettings s;
    s.point = isPointBased(simopt);
    // The antennas are tested before any preparation, which they would only waste.
    if (!s.point && antennadata.isEmpty()) {
      const gfx::Handle h = gfx::warndlg(
          {rt::Value("First define antenna locations!"), rt::Value("Area based map matching")});
      gfx::waitfor(h);
      bar->close();
      return teletrips;
    }
    s.areaBased = simopt.field("detectmethod").toString() == "area_based";
    if (s.point) {
      s.minrange = number(simopt, "minrange");
    } else {
      s.minsectors = number(simopt, "minsectors");
    }
    s.p = {number(simopt, "stdlocerr"), number(simopt, "maxlocerr"), number(simopt, "maxgap"),
           number(simopt, "minrelspeed"), number(simopt, "maxrelspeed")};

    const Renumbered rn = renumber(nw.field("nds"), nw.field("lnks"));
    const rt::ValueList tt = ttcompute(tolvaconstantes(), nw.field("lnks"), nw.field("speedflow"),
                                       nw.field("ue_volumes"));
    // The order matters: tt[0] holds the penalty times that cost the gap-filling paths, tt[1] the
    // times from which the link-to-link map is built.
    std::vector<double> linktt_penalty = tt[0].toDoubles(), linktt = tt[1].toDoubles();
    // The dense map where it fits, else the bounded table whose entries cover the moves
    // between the reports of one call (one poll period apart).
    const LinkMapForm form = link_map_form();
    // A forced dense map skips the size test here, so above the limit tree2tt_map raises its error
    // instead of falling back to the bounded table.
    const bool dense = form == LinkMapForm::Dense ||
                       (form == LinkMapForm::Automatic && rn.lnks.rows() <= l2l_limit());
    const rt::Value &factors = nw.field("ue_Origfactors"), &bw = nw.field("BWlinks");
    std::unique_ptr<const MatchNetwork> built;
    if (dense) {
      built = std::make_unique<const MatchNetwork>(rn.nds, rn.lnks, linktt, linktt_penalty,
                                                   tree2tt_map(rn, tt[1], factors, bw));
    } else {
      // Without a poll period the bound is 0. With maxrelspeed 1.3 and a poll period of 10 it is
      // 13.
      const double D0 =
          simopt.isStruct() && simopt.isField("pollperiod") ? number(simopt, "pollperiod") : 0;
      built = std::make_unique<const MatchNetwork>(
          rn.nds, rn.lnks, linktt, linktt_penalty,
          tree2tt_bounded(rn, tt[1], factors, bw, s.p.maxrelspeed * D0));
    }
    const MatchNetwork& net = *built;

    std::unique_ptr<SectorPoints> sp;
    Eigen::MatrixXd antennas;
    if (!s.point) {
      antennas = antennadata.toEigen();
      std::vector<std::int32_t> all(net.L);
      for (std::size_t l = 0; l < net.L; ++l) all[l] = static_cast<std::int32_t>(l);
      const PointLinks pl = net.pointLinks(all);
      std::vector<std::string> log;
      // No report positions and an infinite distance keep the points of all links, so one set
      // serves every trip.
      std::vector<CandPoint> pnts = derive_pnts_kernel(pl, s.p.maxgap, {}, {}, kInf, 500000, log);
      for (const auto& l : log) rt::Console::line(l);
      Eigen::MatrixXd xy(pnts.size(), 2);
      for (std::size_t i = 0; i < pnts.size(); ++i) xy(i, 0) = pnts[i].x, xy(i, 1) = pnts[i].y;
      const Eigen::MatrixXd M = xy2antenna(xy, antennas);
      // The coordinates were copied to xy above, so the points can be moved. Eigen stores M by
      // columns, which is the layout SectorPoints expects.
      sp = std::make_unique<SectorPoints>(std::move(pnts),
                                          std::span<const double>(M.data(), M.size()));
    }

    // The trips stream through the workers, taken in trip order from one counter; the calling
    // thread reports and stores them in trip order as they are done, with the progress update of
    // each trip before its lines, as one trip after another would, and matches trips itself
    // while the next one to report is not done. No worker waits for another until the last trip.
    std::vector<TripInput> inputs(n);
    std::vector<TripOutcome> outs(n);
    for (std::size_t i = 0; i < n; ++i) {
      try {
        const rt::Value& rep = teletrips.field("reports", i + 1);
        if (!rep.isEmpty() && !rep.isDenseNumberLike())
          throw rt::Error("The reports of a trip must be a numeric matrix");
        inputs[i].rows = rep.rows();
        inputs[i].cols = rep.cols();
        inputs[i].rep = rep.toDoubles();
      } catch (...) {
        // Kept rather than raised, so that the trips before this one are still matched and
        // reported first.
        outs[i].error = std::current_exception();
      }
    }
    const std::size_t workers = rt::parallelWorkers(n, 1);
    std::vector<SptSearch> searches;
    for (std::size_t w = 0; w < workers; ++w) searches.emplace_back(net.N);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> done(n);
    std::mutex m;
    std::condition_variable doneChanged;
    // Matches the next trip not yet taken; false when none is left. A trip's error is kept with
    // the trip and raised when its turn to be reported comes; no trip is taken after it.
    auto matchNext = [&](std::size_t worker) {
      if (stop.load(std::memory_order_relaxed)) return false;
      // Indices are handed out in ascending order, so once a trip is taken all earlier ones are
      // taken too. After a failure the calling thread therefore never waits for a trip nobody
      // took: it meets the error first.
      const std::size_t i = next.fetch_add(1);
      if (i >= n) return false;
      if (!outs[i].error) {
        try {
          matchOne(net, sp.get(), antennas, s, inputs[i], searches[worker], outs[i]);
        } catch (...) {
          outs[i].error = std::current_exception();
        }
      }
      if (outs[i].error) stop.store(true);
      {
        // The flag is set under the mutex although it is atomic. Otherwise the calling thread
        // could find it false, miss the notification and then sleep for good.
        std::lock_guard<std::mutex> lock(m);
        done[i].store(true, std::memory_order_release);
      }
      doneChanged.notify_all();
      return true;
    };
    rt::parallelTeam(workers, [&](std::size_t worker) {
      if (worker != 0) {
        while (matchNext(worker)) {
        }
        return;
      }
      try {
        for (std::size_t i = 0; i < n; ++i) {
          while (!done[i].load(std::memory_order_acquire)) {
            // This may match a later trip than i, so the flag is tested again afterwards. False
            // means that another worker holds trip i, and waiting is then right.
            if (matchNext(0)) continue;
            std::unique_lock<std::mutex> lock(m);
            doneChanged.wait(lock, [&] { return done[i].load(std::memory_order_acquire); });
          }
          const std::size_t trip = i + 1;
          rt::Console::line(rt::format("Match trip %d", trip));
          bar->update(static_cast<double>(trip) / static_cast<double>(n),
                      rt::format("Matching trip %d (of %d)", trip, n));
          // Raised before the lines are printed, so a failed trip shows its heading but none of
          // its own messages.
          if (outs[i].error) std::rethrow_exception(outs[i].error);
          for (const auto& l : outs[i].lines) rt::Console::line(l);
          // Set for unmatched trips as well, which get empty fields. Trip numbers in the table
          // start at 1.
          teletrips.setField("xy_match", xyValue(outs[i].match.xy), trip);
          teletrips.setField(
              "R", outs[i].match.R.empty() ? rt::Value() : rt::Value::col(outs[i].match.R), trip);
          // Frees the trip's results and reports at once, so memory shrinks as the run proceeds.
          outs[i] = TripOutcome{};
          std::vector<double>().swap(inputs[i].rep);
        }
      } catch (...) {
        // An exception here, such as one from the progress update, must also keep the other
        // workers from taking further trips; those already started are finished.
        stop.store(true);
        throw;
      }
    });
  } catch (const rt::Error&) {
    // Trips stored before the error are discarded with the rest, so the caller never gets a partly
    // matched table.
    rt::reportError();
    teletrips = rt::Value();
  }
  // The window is null when the error came before it was opened.
  if (bar && bar->stopped()) {
    rt::Console::line("process stopped by user");
    return rt::Value();
  }
  return teletrips;
}

}  // namespace pelmora
