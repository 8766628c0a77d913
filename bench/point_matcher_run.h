// Shared by the matching benchmarks: the point matcher of one trip at a time on one thread over
// a simulated network prepared as matchtrips prepares it (renumbered tables, link times, the
// bounded table at the default poll period), with the default simulation input. Building it is
// not timed; `matchAll` is the timed part.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/matching.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/value.h"

namespace matchingbench {

class PointMatcherRun {
 public:
  struct Trip {
    std::vector<double> t, x, y;
  };
  struct Result {
    double matched = 0;
    // Every matched position, route link and console line summed with weights, all digits
    // printed, to compare the matches of two builds.
    double checksum = 0;
  };

  // The first `maxTrips` trips of `net`'s simulation result whose reports spread at least
  // `minrange`.
  PointMatcherRun(const rt::Value& net, std::size_t maxTrips)
      : in_(pelmora::emptysiminput()), p_(params(in_)), mn_(network(net, in_, p_)), search_(mn_.N) {
    const rt::Value& tele = net.field("simresult").field("teletrips");
    const double minrange = in_.field("minrange").scalarValue();
    for (std::size_t k = 1; k <= tele.numel() && trips.size() < maxTrips; ++k) {
      const rt::Value rep = tele.field("reports", k);
      const std::size_t m = rep.rows();
      Trip t;
      double spread = 0;
      for (std::size_t i = 0; i < m; ++i) {
        t.t.push_back(rep.numAt0(pelmora::colStart(pelmora::REPMTIME, m) + i));
        t.x.push_back(rep.numAt0(pelmora::colStart(pelmora::REPX, m) + i));
        t.y.push_back(rep.numAt0(pelmora::colStart(pelmora::REPY, m) + i));
        for (std::size_t j = 0; j < i; ++j)
          spread = std::max(spread, std::hypot(t.x[i] - t.x[j], t.y[i] - t.y[j]));
      }
      if (m == 0 || spread < minrange) continue;
      reports += m;
      trips.push_back(std::move(t));
    }
  }

  // Matches every trip once.
  Result matchAll() {
    Result r;
    std::vector<std::string> log;
    for (const Trip& t : trips) {
      log.clear();
      const pelmora::TripMatch m = pelmora::mapmatch_kernel(mn_, search_, t.t, t.x, t.y, p_, log);
      r.matched += m.matched();
      for (std::size_t i = 0; i < m.xy.size(); ++i) r.checksum += m.xy[i] * (1 + (i % 7));
      for (double l : m.R) r.checksum += l;
      r.checksum += static_cast<double>(log.size());
    }
    return r;
  }

  // The counters of a benchmark of matchAll: trips, matched reports, reports matched per second.
  void count(benchmark::State& state, const Result& r) const {
    state.counters["trips"] = static_cast<double>(trips.size());
    state.counters["matched"] = r.matched;
    state.counters["reports_per_s"] =
        benchmark::Counter(static_cast<double>(reports) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
  }

  const pelmora::MatchNetwork& network() const { return mn_; }

  std::vector<Trip> trips;
  std::size_t reports = 0;

 private:
  static pelmora::MatchParams params(const rt::Value& in) {
    return {in.field("stdlocerr").scalarValue(), in.field("maxlocerr").scalarValue(),
            in.field("maxgap").scalarValue(), in.field("minrelspeed").scalarValue(),
            in.field("maxrelspeed").scalarValue()};
  }
  static pelmora::MatchNetwork network(const rt::Value& net, const rt::Value& in,
                                       const pelmora::MatchParams& p) {
    const pelmora::Renumbered rn = pelmora::renumber(net.field("nds"), net.field("lnks"));
    const rt::ValueList tt = pelmora::ttcompute(pelmora::tolvaconstantes(), net.field("lnks"),
                                                net.field("speedflow"), net.field("ue_volumes"));
    return pelmora::MatchNetwork(
        rn.nds, rn.lnks, tt[1].toDoubles(), tt[0].toDoubles(),
        pelmora::tree2tt_bounded(rn.nds, rn.lnks, tt[1], net.field("ue_Origfactors"),
                                 net.field("BWlinks"),
                                 p.maxrelspeed * in.field("pollperiod").scalarValue()));
  }

  rt::Value in_;
  pelmora::MatchParams p_;
  pelmora::MatchNetwork mn_;
  pelmora::SptSearch search_;
};

}  // namespace matchingbench
