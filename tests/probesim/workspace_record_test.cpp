// The checked reading of a stored workspace record: a sound record passes, and each value that
// decodes but that the windows or the stages cannot use is refused with the file and the field.
#include "probesim/workspace_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kit/error_text.h"
#include "probesim/records.h"
#include "runtime/value.h"

namespace {

using rt::Value;
using testkit::errorOf;

// Three nodes, two links, one origin and one destination, one antenna, one contour.
Value soundWorkspace() {
  // Values are stored column by column, which the cases below rely on when they change one by
  // zero-based position: in this 3x3 table position 1 is the ID of the second node and position 4
  // is its first coordinate.
  const Value nds = Value::matrix({{1, 0, 0}, {2, 1000, 0}, {3, 2000, 0}});
  // With two rows, position 6 falls in the fourth column of the first row (6 / 2 = 3, counted from
  // 0), the length that the LNKLEN cases replace. The links run 1 to 2 and 2 to 3, so origin 1
  // reaches destination 3 over rows 1 and 2.
  const Value lnks =
      Value::matrix({{1, 1, 2, 1, 0, 1, 1, 1000, 1, 1, 1}, {2, 2, 3, 1, 0, 1, 1, 1000, 1, 1, 1}});
  // One origin and one destination make OD a single number. The result starts empty, and the cases
  // that need one put it in themselves.
  const Value network = Value::record({{"nds", nds},
                                       {"lnks", lnks},
                                       {"origs", Value(1)},
                                       {"destis", Value(3)},
                                       {"OD", Value(12)},
                                       {"simresult", Value()}});
  // Both coordinate columns have four values, and the last point repeats the first to close the
  // outline.
  const Value contour = Value::record(
      {{"linedata",
        Value::record({{"xdata", Value::col({0, 1, 1, 0})}, {"ydata", Value::col({0, 0, 1, 0})}})},
       {"name", Value("area")},
       {"ID", Value(7)}});
  // The antenna table has one row of six, so a position is also a column: position 4 (200) is
  // ANT_STEP and position 5 (5) is ANT_MAXSTEPS.
  return Value::record({{"timeofchange", Value(739000)},
                        {"locked", Value(0)},
                        {"network", network},
                        {"siminput", pelmora::emptysiminput()},
                        {"cntr", contour},
                        {"dxf_config", Value("nl.top")},
                        {"antennadata", Value::matrix({{500, 0, 3, 0, 200, 5}})}});
}

// A simulation result on the two links as the stages write it: two probe trips, the first
// matched.
Value soundSimresult() {
  // The fields not set below keep what emptyteletrips gives them. For the second trip that covers
  // xy_match and R, so the passing test also shows that an unmatched trip is accepted.
  Value trips = pelmora::emptyteletrips(2);
  // Trips are counted from 1, in setField as in the messages, where teletrips(2) is the second.
  for (std::size_t k = 1; k <= 2; ++k) {
    trips.setField("tripID", Value(double(k)), k);
    trips.setField("route", Value::col({1, 2}), k);
    // One time per link of the route, running up: 1 after the first link and 2 after the second,
    // in step with the link times of 1 in simTT.
    trips.setField("cumTT", Value::col({1, 2}), k);
    trips.setField("busy", Value::matrix({{0.5, 1.5}}), k);
    trips.setField("reports", Value::matrix({{0.5, 500, 0, 0.5, 510, 5}, {1, 1000, 0, 1, 990, 0}}),
                   k);
  }
  trips.setField("xy_match", Value::matrix({{500, 0, 1, 0.5}, {1000, 0, 2, 0}}), 1);
  trips.setField("R", Value::col({1, 2}), 1);
  Value sim = pelmora::emptysimresult();
  sim.setField("simOD", Value(2));
  sim.setField("simFlows", Value::col({2, 2}));
  sim.setField("simTT", Value::col({1, 1}));
  sim.setField("teletrips", trips);
  // NaN as the ESTTIME of the second link is part of a sound result, whereas a NaN in simTT is
  // refused below.
  sim.setField("estimate", Value::matrix({{1, 1}, {1, NAN}}));
  return sim;
}

// Gives the message of the error that checkworkspace throws, or "(no error)" when it returns, so a
// pass and a refusal are compared in the same way. The record is passed in memory; w.wrk is just
// the name that the messages quote.
std::string check(const Value& ud) {
  return errorOf([&] { pelmora::checkworkspace(ud, "Workspace file", "w.wrk"); });
}

// The accepted side of the check: a rule made stricter in checkworkspace must still let all of
// these through, from the full record down to one with a single field.
TEST(WorkspaceRecord, ASoundRecordAndTheEmptyDefaultsPass) {
  EXPECT_EQ(check(soundWorkspace()), "(no error)");
  Value ud = soundWorkspace();
  ud.fieldMut("network").setField("OD", Value());
  ud.setField("cntr", Value());
  ud.setField("antennadata", Value());
  EXPECT_EQ(check(ud), "(no error)");
  // A simulation result as the stages write it, one without trips, and the texts some stored
  // jobs hold in place of their results.
  for (const Value& sim : {soundSimresult(), pelmora::emptysimresult(),
                           Value::record({{"simOD", Value(3)}, {"teletrips", Value("trips")}}),
                           Value::record({{"simOD", Value("stored")},
                                          {"teletrips", Value("storedtrips")},
                                          {"estimate", Value("estimate")}})}) {
    // Built anew for each result, so that the emptied fields from above and the previous result do
    // not carry over.
    ud = soundWorkspace();
    ud.fieldMut("network").setField("simresult", sim);
    EXPECT_EQ(check(ud), "(no error)");
  }
  // Fields the record lacks are not checked: they get their defaults on opening.
  EXPECT_EQ(check(Value::record({{"locked", Value(1)}})), "(no error)");
}

// Each case takes a fresh sound record, changes it and compares the whole message. Where one
// change breaks several rules, the case also fixes which of them is reported first.
TEST(WorkspaceRecord, ValuesThatDecodeButCannotBeUsedAreRefusedNamingTheField) {
  const std::string W = "Workspace file w.wrk: ";
  struct Case {
    const char* what;
    // A std::function rather than a function pointer, because many of the lambdas capture net, sim
    // or trip, and a capturing lambda does not convert to a pointer.
    std::function<void(Value&)> change;
    std::string message;
  };
  // The written return type matters: without it the lambda would return a copy of the network, and
  // the cases would change that copy while ud stayed sound.
  auto net = [](Value& ud) -> Value& { return ud.fieldMut("network"); };
  // The cases on the simulation result start from the sound one.
  auto sim = [&](Value& ud) -> Value& {
    // Only an empty result is replaced, so a second call on the same record keeps what an earlier
    // call changed.
    if (net(ud).field("simresult").isEmpty()) net(ud).setField("simresult", soundSimresult());
    return net(ud).fieldMut("simresult");
  };
  auto trip = [&](Value& ud, const char* field, std::size_t k, const Value& v) {
    sim(ud).fieldMut("teletrips").setField(field, v, k);
  };
  // 2147483648 is 2^31, one more than a 32-bit int can hold, and 1e308 is finite but far beyond
  // the integer types, so a finiteness test alone would let both through. An emptied node table is
  // reported at LNKFROM, since it is the links that then refer to nodes that are gone.
  const Case cases[] = {
      {"not a record", [](Value& ud) { ud = Value::cellRow({ud}); },
       W + "variable ud is not a workspace record"},
      {"NaN time", [](Value& ud) { ud.setField("timeofchange", Value(NAN)); },
       W + "field timeofchange must be a date number"},
      {"time 1e308", [](Value& ud) { ud.setField("timeofchange", Value(1e308)); },
       W + "field timeofchange must be a date number"},
      {"locked 2", [](Value& ud) { ud.setField("locked", Value(2)); },
       W + "field locked must be 0 or 1"},
      {"network a number", [](Value& ud) { ud.setField("network", Value(1)); },
       W + "field network must be a network record"},
      {"OD a cell", [&](Value& ud) { net(ud).setField("OD", Value::cellRow({Value(1)})); },
       "Network in file w.wrk: field OD must have one row per destination and one column per "
       "origin"},
      {"node table of 0 rows", [&](Value& ud) { net(ud).setField("nds", Value::zeros(0, 3)); },
       W + "field network.lnks column LNKFROM refers to a node that is not in the node table"},
      {"NaN node", [&](Value& ud) { net(ud).fieldMut("nds").setNumAt0(4, NAN); },
       W + "field network.nds must hold finite numbers"},
      {"node twice", [&](Value& ud) { net(ud).fieldMut("nds").setNumAt0(1, 1); },
       W + "field network.nds holds a node ID twice"},
      {"infinite length", [&](Value& ud) { net(ud).fieldMut("lnks").setNumAt0(6, INFINITY); },
       W + "field network.lnks column LNKLEN must hold finite numbers"},
      {"negative length", [&](Value& ud) { net(ud).fieldMut("lnks").setNumAt0(6, -1); },
       W + "field network.lnks column LNKLEN must not be negative"},
      {"origin not a node", [&](Value& ud) { net(ud).setField("origs", Value(9)); },
       W + "field network.origs must hold node IDs of the network"},
      {"2^31 trips", [&](Value& ud) { net(ud).setField("OD", Value(2147483648.0)); },
       W + "field network.OD holds 2.14748e+09 trips; at most 1e+07 are simulated in one period"},
      {"negative trips", [&](Value& ud) { net(ud).setField("OD", Value(-1)); },
       W + "field network.OD must hold finite trip counts from 0"},
      {"NaN trips", [&](Value& ud) { net(ud).setField("OD", Value(NAN)); },
       W + "field network.OD must hold finite trip counts from 0"},
      {"simresult a text", [&](Value& ud) { net(ud).setField("simresult", Value("x")); },
       W + "field network.simresult must be a record"},
      {"simOD a cell", [&](Value& ud) { sim(ud).setField("simOD", Value::cellRow({Value(1)})); },
       W + "field network.simresult.simOD must be a numeric matrix of finite trip counts from 0"},
      {"negative simOD", [&](Value& ud) { sim(ud).setField("simOD", Value(-1)); },
       W + "field network.simresult.simOD must hold finite trip counts from 0"},
      {"infinite flow",
       [&](Value& ud) {
         sim(ud).setField("simFlows", Value::col({2, INFINITY}));
       },
       W + "field network.simresult.simFlows must hold finite flows"},
      {"NaN link time",
       [&](Value& ud) {
         sim(ud).setField("simTT", Value::col({NAN, 1}));
       },
       W + "field network.simresult.simTT must hold travel times"},
      {"estimate of three columns",
       [&](Value& ud) { sim(ud).setField("estimate", Value::zeros(2, 3)); },
       W + "field network.simresult.estimate must be a numeric table with 2 columns (ESTCOUNT, "
           "ESTTIME)"},
      {"negative estimate count",
       [&](Value& ud) {
         sim(ud).setField("estimate", Value::matrix({{-1, 1}, {1, 1}}));
       },
       W + "field network.simresult.estimate column ESTCOUNT must hold finite trip counts from 0"},
      {"trips a matrix of records",
       [&](Value& ud) {
         // The records have the right fields and only the 2x2 shape is wrong: trips are numbered
         // along one row.
         sim(ud).setField("teletrips",
                          Value::structArray(rt::Dims(2, 2), pelmora::teletripFields()));
       },
       W + "field network.simresult.teletrips must be a row of probe trip records"},
      {"trips a number", [&](Value& ud) { sim(ud).setField("teletrips", Value(7)); },
       W + "field network.simresult.teletrips must be a row of probe trip records"},
      {"NaN trip ID", [&](Value& ud) { trip(ud, "tripID", 2, Value(NAN)); },
       W + "field network.simresult.teletrips(2).tripID must be one finite number"},
      {"route beyond the link table",
       [&](Value& ud) {
         // The link table has two rows, so 3 is the first row number beyond it.
         trip(ud, "route", 1, Value::col({1, 3}));
       },
       W + "field network.simresult.teletrips(1).route must hold rows of the link table"},
      {"route of 2^31", [&](Value& ud) { trip(ud, "route", 1, Value(2147483648.0)); },
       W + "field network.simresult.teletrips(1).route must hold rows of the link table"},
      {"fractional route",
       [&](Value& ud) {
         // 1.5 lies between the valid rows 1 and 2, so a range test alone would accept it.
         trip(ud, "route", 2, Value::col({1, 1.5}));
       },
       W + "field network.simresult.teletrips(2).route must hold rows of the link table"},
      {"route a matrix",
       [&](Value& ud) {
         // Each entry is a valid row number; the 2x2 shape alone is refused, because a route is a
         // sequence of links.
         trip(ud, "route", 2, Value::matrix({{1, 2}, {2, 1}}));
       },
       W + "field network.simresult.teletrips(2).route must be a numeric vector"},
      {"times short of the route", [&](Value& ud) { trip(ud, "cumTT", 1, Value(1)); },
       W + "field network.simresult.teletrips(1).cumTT must hold one time per link of the route"},
      {"calls of one column",
       [&](Value& ud) {
         // The same two numbers as the sound call, but as 2x1 instead of 1x2: the start and end of
         // a call belong in one row.
         trip(ud, "busy", 1, Value::col({0.5, 1.5}));
       },
       W + "field network.simresult.teletrips(1).busy must be a numeric table with 2 columns "
           "(call start, call end)"},
      {"infinite call end",
       [&](Value& ud) {
         trip(ud, "busy", 2, Value::matrix({{0.5, INFINITY}}));
       },
       W + "field network.simresult.teletrips(2).busy must hold finite numbers"},
      {"reports of three columns", [&](Value& ud) { trip(ud, "reports", 1, Value::zeros(2, 3)); },
       W + "field network.simresult.teletrips(1).reports must be a numeric table with 6 columns"},
      {"NaN report",
       [&](Value& ud) {
         trip(ud, "reports", 2, Value::row({0, 0, 0, 0, NAN, 0}));
       },
       W + "field network.simresult.teletrips(2).reports must hold finite numbers"},
      {"matched points a text", [&](Value& ud) { trip(ud, "xy_match", 1, Value("xy")); },
       W + "field network.simresult.teletrips(1).xy_match must be a numeric table with 4 columns"},
      {"matched route of NaN",
       [&](Value& ud) {
         trip(ud, "R", 1, Value::col({1, NAN}));
       },
       W + "field network.simresult.teletrips(1).R must hold link numbers"},
      {"siminput a number", [](Value& ud) { ud.setField("siminput", Value(1)); },
       W + "field siminput must be a record"},
      {"sigmaspeedfact 1e308",
       [](Value& ud) { ud.fieldMut("siminput").setField("sigmaspeedfact", Value(1e308)); },
       W + "field siminput.sigmaspeedfact must be a number from 0 to 10"},
      {"sigmaspeedfact 2^31",
       [](Value& ud) { ud.fieldMut("siminput").setField("sigmaspeedfact", Value(2147483648.0)); },
       W + "field siminput.sigmaspeedfact must be a number from 0 to 10"},
      {"NaN stdlocerr",
       [](Value& ud) { ud.fieldMut("siminput").setField("stdlocerr", Value(NAN)); },
       W + "field siminput.stdlocerr must be a number from 0 to 100000"},
      {"probGSM -Inf",
       [](Value& ud) { ud.fieldMut("siminput").setField("probGSM", Value(-INFINITY)); },
       W + "field siminput.probGSM must be a number from 0 to 1e+06"},
      {"negative maxlocerr",
       [](Value& ud) { ud.fieldMut("siminput").setField("maxlocerr", Value(-800)); },
       W + "field siminput.maxlocerr must be a number above 0 to 100000"},
      {"fractional minsample",
       [](Value& ud) { ud.fieldMut("siminput").setField("minsample", Value(2.5)); },
       W + "field siminput.minsample must be a whole number from 0 to 1e+09"},
      {"negative minrange",
       [](Value& ud) { ud.fieldMut("siminput").setField("minrange", Value(-1)); },
       W + "field siminput.minrange must be a number from 0 to 1e+07"},
      {"NaN duration",
       [](Value& ud) { ud.fieldMut("siminput").setField("simduration", Value(NAN)); },
       W + "field siminput.simduration must be a number above 0 to 1440"},
      {"poll period zero",
       [](Value& ud) { ud.fieldMut("siminput").setField("pollperiod", Value(0)); },
       W + "field siminput.pollperiod must be a number from 0.0166667 to 1440"},
      {"two numbers",
       [](Value& ud) {
         // Each number lies within the range; having two of them is what is refused.
         ud.fieldMut("siminput").setField("mu_call", Value::row({1, 2}));
       },
       W + "field siminput.mu_call must be a number from 0 to 1440"},
      {"no call and no idle time",
       [](Value& ud) {
         // Zero is within the range of mu_call, so the refusal has to come from the sum: 0 + 0 is
         // less than one second. The limits of pollperiod, 0.0166667 (1/60) and 1440, fit times in
         // minutes.
         ud.fieldMut("siminput").setField("mu_call", Value(0));
         ud.fieldMut("siminput").setField("mu_idle", Value(0));
       },
       W + "fields siminput.mu_call and siminput.mu_idle must add up to a second or more"},
      {"unknown method",
       [](Value& ud) { ud.fieldMut("siminput").setField("detectmethod", Value("guess")); },
       W + "field siminput.detectmethod must be point_based, area_based or area_approx"},
      {"contour of unequal size",
       [](Value& ud) {
         ud.fieldMut("cntr").fieldMut("linedata").setField("ydata", Value::col({0, 1}));
       },
       W + "field cntr.linedata must hold xdata and ydata of equal size"},
      {"contours a number", [](Value& ud) { ud.setField("cntr", Value(3)); },
       W + "field cntr must be an array of contour records"},
      {"dxf_config a number", [](Value& ud) { ud.setField("dxf_config", Value(3)); },
       W + "field dxf_config must be a text"},
      {"antenna steps 1e308", [](Value& ud) { ud.fieldMut("antennadata").setNumAt0(5, 1e308); },
       W + "field antennadata: antenna 1: ANT_MAXSTEPS (1e+308) must be a whole number from 0 "
           "to 1000"},
      {"antenna table transposed",
       [](Value& ud) {
         // The same six numbers stood upright: the table becomes 6x1, and the message reports its
         // one column.
         ud.setField("antennadata", Value::col({500, 0, 3, 0, 200, 5}));
       },
       W + "field antennadata has 1 columns where an antenna needs six"},
      {"antenna step 0", [](Value& ud) { ud.fieldMut("antennadata").setNumAt0(4, 0); },
       W + "field antennadata: antenna 1: ANT_STEP (0) must be above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The changes are made on the record itself, so a record shared between cases would add up
    // their faults.
    Value ud = soundWorkspace();
    c.change(ud);
    // Compared in full, so rewording a message in checkworkspace, or changing how a number prints
    // such as 2.14748e+09, means changing the case too.
    EXPECT_EQ(check(ud), c.message);
  }
}

}  // namespace
