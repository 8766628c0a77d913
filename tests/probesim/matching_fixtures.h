// Fixtures of the map-matching tests: a straight corridor of ten 500 m links both ways with a
// zone at each end, the 3 x 3 grid of the test kit with four antennas, and trips whose reports
// are written out directly.
#pragma once

#include <array>
#include <vector>

#include "probesim/records.h"
#include "runtime/value.h"
#include "testdata/assigned_network.h"

namespace matchfix {

using rt::Value;

// Road nodes 1..11 at x = 0, 500, ..., 5000 (y 0); links 1..10 eastward (link k from node k),
// 11..20 westward (link 10 + k from node k + 1 to k); zone 100 west of node 1, zone 200 east of
// node 11, with access and egress links 21..24. Ten trips each way.
inline Value corridor() {
  std::vector<std::array<double, 3>> rows{{100, -400, 0}, {200, 5400, 0}};
  for (int i = 1; i <= 11; ++i) rows.push_back({double(i), 500.0 * (i - 1), 0});
  const Value nds = assignedkit::nodeTable(rows);
  std::vector<assignedkit::LinkSpec> specs;
  for (int k = 1; k <= 10; ++k) specs.push_back({double(k), double(k + 1)});
  for (int k = 1; k <= 10; ++k) specs.push_back({double(k + 1), double(k)});
  specs.push_back({100, 1, assignedkit::kAccess});
  specs.push_back({1, 100, assignedkit::kEgress});
  specs.push_back({200, 11, assignedkit::kAccess});
  specs.push_back({11, 200, assignedkit::kEgress});
  return assignedkit::assign(assignedkit::network(nds, assignedkit::linkTable(nds, specs),
                                                  Value::row({100, 200}), Value::col({100, 200}),
                                                  Value::matrix({{0, 10}, {10, 0}})));
}

// Four antennas at the grid's quarter points, three sectors from north, rings of 500 m.
inline Value gridAntennas() {
  return Value::matrix({{500, 500, 3, 0, 500, 4},
                        {1500, 500, 3, 0, 500, 4},
                        {500, 1500, 3, 0, 500, 4},
                        {1500, 1500, 3, 0, 500, 4}});
}

// A report matrix from rows {time, true x, true y} with measured = true positions.
inline Value reports(const std::vector<std::array<double, 3>>& rows) {
  const std::size_t k = rows.size();
  Value m = Value::zeros(k, 6);
  for (std::size_t r = 0; r < k; ++r)
    for (std::size_t c = 0; c < 3; ++c) {
      m.setNumAt0(c * k + r, rows[r][c]);
      m.setNumAt0((c + 3) * k + r, rows[r][c]);
    }
  return m;
}

// The network record with these trips as its simulation result.
inline Value withTrips(Value net, const std::vector<Value>& reps) {
  Value trips = pelmora::emptyteletrips(reps.size());
  for (std::size_t i = 0; i < reps.size(); ++i) {
    trips.setField("tripID", Value(double(i + 1)), i + 1);
    trips.setField("reports", reps[i], i + 1);
  }
  Value sim = pelmora::emptysimresult();
  sim.setField("teletrips", trips);
  net.setField("simresult", sim);
  return net;
}

}  // namespace matchfix
