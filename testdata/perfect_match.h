// Probe trips as a perfect map matcher would leave them: every report on its true link at its
// true position, the matched route the true route in link IDs. For tests and benchmarks of the
// estimation and the indicators that must not depend on the matchers. Header-only.
#pragma once

#include "network/netconst.h"
#include "probesim/estimation.h"
#include "probesim/indicators.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/value.h"

namespace assignedkit {

using rt::Value;

// The network with simulated trips (maketrips), matched perfectly, and their estimate.
inline Value matchedNetwork(Value net, const Value& siminput) {
  using namespace pelmora;  // the names of the table columns
  Value sr = pelmora::maketrips(net, siminput);
  Value trips = sr.field("teletrips");
  const Value& lnks = net.field("lnks");
  for (std::size_t k = 0; k < trips.numel(); ++k) {
    const Value route = trips.fieldAt0(k, static_cast<std::size_t>(trips.fieldIndex("route")));
    const Value cum = trips.fieldAt0(k, static_cast<std::size_t>(trips.fieldIndex("cumTT")));
    const Value rep = trips.fieldAt0(k, static_cast<std::size_t>(trips.fieldIndex("reports")));
    const std::size_t m = rep.rows();
    std::vector<double> times(m);
    for (std::size_t i = 0; i < m; ++i) times[i] = rep.numAt0(colStart(REPTIME, m) + i);
    const auto rows = pelmora::time2route(route, cum, times);
    Value xy = Value::zeros(m, XYMCOLS);
    for (std::size_t i = 0; i < m; ++i) {
      std::size_t p = 0;
      while (route.numAt0(p) != rows[i] || cum.numAt0(p) < times[i]) ++p;
      const double start = p ? cum.numAt0(p - 1) : 0, end = cum.numAt0(p);
      xy.setNumAt0(colStart(XYMX, m) + i, rep.numAt0(colStart(REPTRUEX, m) + i));
      xy.setNumAt0(colStart(XYMY, m) + i, rep.numAt0(colStart(REPTRUEY, m) + i));
      xy.setNumAt0(colStart(XYMLINK, m) + i, lnks.numAt0(static_cast<std::size_t>(rows[i]) - 1));
      xy.setNumAt0(colStart(XYMLAMBDA, m) + i,
                   end > start ? (times[i] - start) / (end - start) : 0);
    }
    Value R = Value::zeros(route.numel(), 1);
    for (std::size_t i = 0; i < route.numel(); ++i)
      R.setNumAt0(i, lnks.numAt0(static_cast<std::size_t>(route.numAt0(i)) - 1));
    trips.fieldAt0Mut(k, static_cast<std::size_t>(trips.fieldIndex("xy_match"))) = xy;
    trips.fieldAt0Mut(k, static_cast<std::size_t>(trips.fieldIndex("R"))) = R;
  }
  sr.setField("teletrips", trips);
  net.setField("simresult", sr);
  Value withEstimate = net;
  Value est = pelmora::estimateflow(net);
  sr.setField("estimate", est);
  withEstimate.setField("simresult", sr);
  return withEstimate;
}

}  // namespace assignedkit
