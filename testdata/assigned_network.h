// Assigned networks for the tests of the probe pipeline (trip simulation, map matching,
// estimation): small networks built in code and "assigned" by all-or-nothing trees per origin
// at free-flow link times, with every field of the network record that an assignment fills.
// Header-only, so that test programs that do not link the network layers are not affected.
//
//   rt::Value net = assignedkit::diamond(0.3);   // origin 1 -> destination 4 over two branches
//   rt::Value net = assignedkit::grid3x3();       // three zones on a 3 x 3 grid, free node IDs
//   rt::Value net = assignedkit::assign(assignedkit::network(nds, lnks, origs, destis, OD));
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "network/netconst.h"
#include "network/odcost.h"
#include "network/spttree.h"
#include "network/ttcompute.h"
#include "probesim/origintree.h"
#include "runtime/value.h"

namespace assignedkit {

using rt::Value;

// Link kinds of column LNKKIND.
constexpr double kRoad = 1, kAccess = 3, kEgress = 4;

struct LinkSpec {
  double from, to;  // node IDs
  double kind = kRoad;
};

// Node table from {ID, x, y} rows (zone nodes first, then road nodes).
inline Value nodeTable(const std::vector<std::array<double, 3>>& rows) {
  Value m = Value::zeros(rows.size(), 3);
  double* d = m.mutableData<double>();
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c) d[c * n + i] = rows[i][c];
  return m;
}

// The speed-flow table of the fixtures: one curve, class 1, 100 km/h free flow.
inline Value speedflowTable() {
  return Value::matrix({{1, 0, 100}, {1, 1, 50}, {1, 2, 10}});
}

// Eleven-column link table: numbers 1.. in row order; road links of class 1 with the straight
// length between their nodes and capacity 2000; access and egress links of the special class
// with a fixed time of one minute.
inline Value linkTable(const Value& nds, const std::vector<LinkSpec>& specs) {
  const std::size_t L = specs.size(), N = nds.rows();
  auto row = [&](double id) {
    for (std::size_t i = 0; i < N; ++i)
      if (nds.numAt0(i) == id) return i;
    return N;
  };
  Value m = Value::zeros(L, 11);
  double* d = m.mutableData<double>();
  for (std::size_t l = 0; l < L; ++l) {
    const LinkSpec& s = specs[l];
    const std::size_t a = row(s.from), b = row(s.to);
    const double dx = nds.numAt0(N + b) - nds.numAt0(N + a);
    const double dy = nds.numAt0(2 * N + b) - nds.numAt0(2 * N + a);
    const bool road = s.kind == kRoad;
    d[l] = static_cast<double>(l + 1);
    d[L + l] = s.from;
    d[2 * L + l] = s.to;
    d[3 * L + l] = road ? std::sqrt(dx * dx + dy * dy) / 1000 : 0.1;
    d[5 * L + l] = road ? 1 : -1;
    d[6 * L + l] = road ? 0 : 1;
    d[7 * L + l] = road ? 2000 : 0;
    d[8 * L + l] = s.kind;
    d[9 * L + l] = 1;
    d[10 * L + l] = road ? 1 : 8;
  }
  return m;
}

// A network record as an import leaves it.
inline Value network(const Value& nds, const Value& lnks, const Value& origs, const Value& destis,
                     const Value& OD, const Value& speedflow = speedflowTable()) {
  Value net = pelmora::emptynetwork();
  net.setField("nds", nds);
  net.setField("lnks", lnks);
  net.setField("origs", origs);
  net.setField("destis", destis);
  net.setField("OD", OD);
  net.setField("speedflow", speedflow);
  return net;
}

// Replaces the origin-based volumes and what follows from them: origin factors and total volumes.
inline Value withOrigVolumes(Value net, const Value& V) {
  net.setField("ue_Origvolumes", V);
  net.setField("ue_Origfactors", pelmora::normflows(net.field("nds"), net.field("lnks"), V));
  net.setField("ue_volumes", Value::fromEigen(V.toEigen().rowwise().sum()));
  return net;
}

// All-or-nothing trees per origin at free-flow times: ue_volumes, ue_Origvolumes, ue_Origfactors,
// FWlinks, BWlinks (from the node costs), ue_ODcst (node costs less the access and egress
// penalties).
inline Value assign(Value net) {
  const Value C = pelmora::tolvaconstantes();
  const Value nds = net.field("nds");
  const Value lnks = net.field("lnks");
  const std::size_t L = lnks.rows();
  const rt::ValueList t = pelmora::ttcompute(C, lnks, net.field("speedflow"), Value::zeros(L, 1));
  Value cost = lnks;
  double* c = cost.mutableData<double>();
  for (std::size_t l = 0; l < L; ++l) c[3 * L + l] = t[0].numAt0(l);
  const rt::ValueList r =
      pelmora::spttree({net.field("origs"), nds, cost, net.field("destis"), net.field("OD")}, 4);
  const Value& Cst = r[1];
  net = withOrigVolumes(net, r[3]);
  net.setField("ue_volumes", r[2]);
  const rt::ValueList orders = pelmora::sortlinks(nds, lnks, Cst);
  net.setField("FWlinks", orders[0]);
  net.setField("BWlinks", orders[1]);
  net.setField("ue_ODcst",
               pelmora::viewer_odcost(C, Cst, net.field("origs"), nds, lnks, net.field("destis")));
  return net;
}

// Origin node 1 and destination node 4 joined by two branches of equal length, 1-2-4 and 1-3-4
// (link rows 1: 1-2, 2: 1-3, 3: 2-4, 4: 3-4); a share `upper` of the origin's trips uses the
// branch over node 2. Coordinates in metres.
inline Value diamond(double upper = 0.3, double trips = 100) {
  const Value nds = nodeTable({{1, 0, 0}, {2, 1000, 1000}, {3, 1000, -1000}, {4, 2000, 0}});
  const Value lnks = linkTable(nds, {{1, 2}, {1, 3}, {2, 4}, {3, 4}});
  Value net = assign(network(nds, lnks, Value(1), Value(4), Value(trips)));
  return withOrigVolumes(
      net, Value::col({upper * trips, (1 - upper) * trips, upper * trips, (1 - upper) * trips}));
}

// A 3 x 3 grid of road nodes (IDs 11..13, 21..23, 31..33, 1 km apart, links both ways) with
// three zones, IDs 901 (at node 11), 905 (at 22) and 909 (at 33), each with one access and one
// egress link; the OD matrix (destinations x origins, zones in that order) is given, by default
// 10 trips for every pair and 2 intrazonal trips.
inline Value grid3x3(Value OD = {}) {
  if (OD.isEmpty()) OD = Value::matrix({{2, 10, 10}, {10, 2, 10}, {10, 10, 2}});
  std::vector<std::array<double, 3>> rows{{901, -300, -300}, {905, 1300, 700}, {909, 2300, 2300}};
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) rows.push_back({10.0 * r + c, 1000.0 * (c - 1), 1000.0 * (r - 1)});
  const Value nds = nodeTable(rows);
  std::vector<LinkSpec> specs;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      const double id = 10.0 * r + c;
      if (c < 3) {
        specs.push_back({id, id + 1});
        specs.push_back({id + 1, id});
      }
      if (r < 3) {
        specs.push_back({id, id + 10});
        specs.push_back({id + 10, id});
      }
    }
  const double zone[3] = {901, 905, 909}, at[3] = {11, 22, 33};
  for (int z = 0; z < 3; ++z) {
    specs.push_back({zone[z], at[z], kAccess});
    specs.push_back({at[z], zone[z], kEgress});
  }
  const Value zones = Value::row({901, 905, 909});
  return assign(network(nds, linkTable(nds, specs), zones, Value::col({901, 905, 909}), OD));
}

}  // namespace assignedkit
