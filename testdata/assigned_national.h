// Generated assigned networks for the benchmarks of the probe pipeline: a side x side grid of road
// nodes `spacing` metres apart with links both ways and `zones` zones at random nodes, each with
// one access and one egress link, assigned all-or-nothing at free-flow times; the OD matrix is
// scaled so that about `detected` trips are detected. nationalGrid is the national-size one: a
// 100 x 100 grid 500 m apart with 500 zones (40,600 links), built once per process.
#pragma once

#include "probesim/tripsim.h"
#include "runtime/random.h"
#include "testdata/assigned_network.h"

namespace assignedkit {

inline Value generatedGrid(int side, int zones, double spacing, double detected) {
  {
    rt::UniformGenerator g(2024);
    std::vector<std::array<double, 3>> rows;
    std::vector<double> at(zones);
    for (int z = 0; z < zones; ++z) {
      const int r = static_cast<int>(g.next() * side), c = static_cast<int>(g.next() * side);
      at[z] = 100000 + r * side + c;
      rows.push_back({static_cast<double>(z + 1), c * spacing + 100, r * spacing + 100});
    }
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c)
        rows.push_back({100000.0 + r * side + c, c * spacing, r * spacing});
    const Value nds = assignedkit::nodeTable(rows);
    std::vector<assignedkit::LinkSpec> specs;
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        const double id = 100000.0 + r * side + c;
        if (c + 1 < side) {
          specs.push_back({id, id + 1});
          specs.push_back({id + 1, id});
        }
        if (r + 1 < side) {
          specs.push_back({id, id + side});
          specs.push_back({id + side, id});
        }
      }
    for (int z = 0; z < zones; ++z) {
      specs.push_back({static_cast<double>(z + 1), at[z], assignedkit::kAccess});
      specs.push_back({at[z], static_cast<double>(z + 1), assignedkit::kEgress});
    }
    std::vector<double> ids(zones);
    for (int z = 0; z < zones; ++z) ids[z] = z + 1;
    Value od = Value::zeros(zones, zones);
    double* d = od.mutableData<double>();
    for (int o = 0; o < zones; ++o)
      for (int k = 0; k < zones; ++k) d[o * zones + k] = o == k ? 0 : g.next();
    Value net = assignedkit::assign(assignedkit::network(nds, assignedkit::linkTable(nds, specs),
                                                         Value::row(ids), Value::col(ids), od));
    // Scale the demand so that about `detected` trips are seen in a call.
    const Value p = pelmora::probdetect(net.field("ue_ODcst"), 0.8, 60, 2);
    double expected = 0;
    for (std::size_t i = 0; i < od.numel(); ++i) expected += d[i] * p.numAt0(i);
    for (std::size_t i = 0; i < od.numel(); ++i) d[i] *= detected / expected;
    net.setField("OD", od);
    return net;
  }
}

inline const Value& nationalGrid() {
  static const Value net = generatedGrid(100, 500, 500, 20000);
  return net;
}

}  // namespace assignedkit
