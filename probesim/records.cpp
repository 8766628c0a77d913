#include "probesim/records.h"

#include <cmath>

#include "runtime/format.h"

namespace pelmora {

const std::vector<std::string>& siminputFields() {
  static const std::vector<std::string> f{
      "ODlambda",     "probGSM",   "mu_call",    "mu_idle",   "sigmaspeedfact", "pollperiod",
      "detectmethod", "stdlocerr", "maxlocerr",  "maxgap",    "minrelspeed",    "maxrelspeed",
      "maxabsspeed",  "minrange",  "minsectors", "minsample", "simduration"};
  return f;
}

const std::vector<std::string>& simresultFields() {
  static const std::vector<std::string> f{"simOD", "simFlows", "simTT", "teletrips"};
  return f;
}

const std::vector<std::string>& teletripFields() {
  static const std::vector<std::string> f{"tripID",  "route",    "cumTT", "busy",
                                          "reports", "xy_match", "R"};
  return f;
}

rt::Value emptysiminput() {
  return rt::Value::record({{"ODlambda", 1},
                            {"probGSM", 0.8},
                            {"mu_call", 2},
                            {"mu_idle", 60},
                            {"sigmaspeedfact", 0.1},
                            {"pollperiod", 0.5},
                            {"detectmethod", rt::Value("point_based")},
                            {"stdlocerr", 300},
                            {"maxlocerr", 800},
                            {"maxgap", 50},
                            {"minrelspeed", 0},
                            {"maxrelspeed", 1.3},
                            {"maxabsspeed", 130},
                            {"minrange", 1500},
                            {"minsectors", 3},
                            {"minsample", 5},
                            {"simduration", 60}});
}

rt::Value emptysimresult() {
  return rt::Value::structArray(rt::Dims(1, 1), simresultFields());
}

rt::Value emptyteletrip() {
  return rt::Value::structArray(rt::Dims(1, 1), teletripFields());
}

rt::Value emptyteletrips(std::size_t K) {
  return rt::Value::structArray(rt::Dims(1, K), teletripFields());
}

const std::vector<SiminputBound>& siminputBounds() {
  // Times in minutes, distances in metres, speeds in km/h.
  static const std::vector<SiminputBound> b{
      {"ODlambda", 0, 100, false, false},            // spread of the sampled total
      {"probGSM", 0, 1e6, false, false},             // a factor: at 1 or more every trip is a probe
      {"mu_call", 0, 1440, false, false},            // a call lasts a day at most
      {"mu_idle", 0, 1440, false, false},            // so does the time between calls
      {"sigmaspeedfact", 0, 10, false, false},       // trips at most about 60 times slower
      {"pollperiod", 1.0 / 60, 1440, false, false},  // a report a second at most
      {"stdlocerr", 0, 1e5, false, false},
      {"maxlocerr", 0, 1e5, true, false},
      {"maxgap", 0.1, 1e5, false, false},  // candidate points a decimetre apart at the closest
      {"minrelspeed", 0, 100, false, false},
      {"maxrelspeed", 0, 100, true, false},
      {"maxabsspeed", 0, 1000, true, false},
      {"minrange", 0, 1e7, false, false},
      {"minsectors", 0, 1e6, false, true},
      {"minsample", 0, 1e9, false, true},
      {"simduration", 0, 1440, true, false}};  // a day at most
  return b;
}

void checksiminput(const rt::Value& s, const std::string& what) {
  if (!s.isStruct() || s.numel() != 1) rt::raise("%s: field siminput must be a record", what);
  for (const SiminputBound& b : siminputBounds()) {
    if (!s.isField(b.name)) continue;
    const rt::Value& v = s.field(b.name);
    const bool number = (v.isNumeric() || v.isLogical()) && !v.isSparse() && v.numel() == 1;
    const double x = number ? v.numAt0(0) : NAN;
    const bool inside = std::isfinite(x) && (b.loOpen ? x > b.lo : x >= b.lo) && x <= b.hi &&
                        (!b.whole || x == std::floor(x));
    if (!inside)
      rt::raise("%s: field siminput.%s must be %s %s %g to %g", what, std::string(b.name),
                std::string(b.whole ? "a whole number" : "a number"),
                std::string(b.loOpen ? "above" : "from"), b.lo, b.hi);
  }
  if (s.isField("detectmethod")) {
    const rt::Value& m = s.field("detectmethod");
    const std::string t = m.isChar() && m.rows() <= 1 ? m.toString() : std::string();
    if (t != "point_based" && t != "area_based" && t != "area_approx")
      rt::raise("%s: field siminput.detectmethod must be point_based, area_based or area_approx",
                what);
  }
  if (s.isField("mu_call") && s.isField("mu_idle") &&
      !(s.field("mu_call").numAt0(0) + s.field("mu_idle").numAt0(0) >= 1.0 / 60))
    rt::raise("%s: fields siminput.mu_call and siminput.mu_idle must add up to a second or more",
              what);
}

namespace {

const SiminputBound& boundOf(const char* name) {
  for (const SiminputBound& b : siminputBounds())
    if (std::string(b.name) == name) return b;
  rt::raise("No bound for the simulation parameter %s", std::string(name));
}

}  // namespace

SimParameters SimParameters::fromRecord(const rt::Value& s) {
  auto num = [&](const char* name) {
    const rt::Value& v = s.field(name);
    if (!v.isDenseNumberLike() || v.isChar() || v.numel() != 1)
      rt::raise("The simulation parameter %s must be a number", name);
    const double x = v.numAt0(0);
    SiminputBound b = boundOf(name);
    const std::string n(name);
    // A poll period of 0 is taken: no position reports, so that the measurement stage refuses
    // it and the simulation gives no result. Negative or undefined call times are left to the
    // call stage, which names both times.
    if (n == "pollperiod") b.lo = 0;
    const bool callTime = n == "mu_call" || n == "mu_idle";
    if (callTime && !(x >= 0)) return x;
    if (!(std::isfinite(x) && (b.loOpen ? x > b.lo : x >= b.lo) && x <= b.hi))
      rt::raise("The simulation parameter %s (%g) must be a number %s %g to %g", n, x,
                std::string(b.loOpen ? "above" : "from"), b.lo, b.hi);
    return x;
  };
  SimParameters p;
  p.ODlambda = num("ODlambda");
  p.probGSM = num("probGSM");
  p.mu_call = num("mu_call");
  p.mu_idle = num("mu_idle");
  p.sigmaspeedfact = num("sigmaspeedfact");
  p.pollperiod = num("pollperiod");
  p.stdlocerr = num("stdlocerr");
  p.simduration = num("simduration");
  return p;
}

}  // namespace pelmora
