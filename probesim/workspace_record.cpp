#include "probesim/workspace_record.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "backgroundmap/antennas/antenna_file.h"
#include "network/netconst.h"
#include "network/network_record.h"
#include "network/table_view.h"
#include "probesim/records.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

using rt::Value;

// The serial date number of the last day of year 9999.
constexpr double kLastDate = 3652424;

// The largest link row a route can name: the stages hold link rows as 32-bit integers. A route
// is checked against the link table too when the record has one.
constexpr double kMaxLinkRow = 2147483647;

bool isRecord(const Value& v) {
  return v.isStruct() && v.numel() == 1;
}

bool isRealMatrix(const Value& v) {
  return (v.isNumeric() || v.isLogical()) && !v.isSparse() && v.ndims() == 2;
}

bool isScalarNumber(const Value& v) {
  return isRealMatrix(v) && v.numel() == 1;
}

class Checker {
 public:
  Checker(const std::string& kind, const std::string& file) : where_(kind + " " + file) {}

  [[noreturn]] void fail(const std::string& field, const std::string& what) const {
    rt::raise("%s: field %s %s", where_, field, what);
  }

  void network(const Value& net, const std::string& file) const {
    if (!isRecord(net)) fail("network", "must be a network record");
    check_network_record(net, file);
    auto field = [&](const char* n) { return net.isField(n) ? net.field(n) : Value(); };

    std::unordered_set<double> ids;
    const Value nds = field("nds");
    if (!nds.isEmpty()) {
      const TableView nodes(nds, kNodeTable);
      for (std::size_t c = NDSID; c <= NDSY; ++c)
        for (double x : nodes.col(c))
          if (!std::isfinite(x)) fail("network.nds", "must hold finite numbers");
      for (double id : nodes.col(NDSID))
        if (!ids.insert(id).second) fail("network.nds", "holds a node ID twice");
    }
    const Value lnks = field("lnks");
    if (!lnks.isEmpty()) {
      const TableView links(lnks, kLinkTable);
      for (std::size_t c : {LNKID, LNKFROM, LNKTO, LNKLEN})
        for (double x : links.col(c))
          if (!std::isfinite(x))
            fail("network.lnks",
                 std::string("column ") + kLinkColumns[c - 1] + " must hold finite numbers");
      for (double x : links.col(LNKLEN))
        if (x < 0) fail("network.lnks", "column LNKLEN must not be negative");
      for (std::size_t c : {LNKFROM, LNKTO})
        for (double x : links.col(c))
          if (!ids.count(x))
            fail("network.lnks", std::string("column ") + kLinkColumns[c - 1] +
                                     " refers to a node that is not in the node table");
    }
    for (const char* z : {"origs", "destis"}) {
      const Value v = field(z);
      if (v.isEmpty()) continue;
      for (double x : v.toDoubles())
        if (!ids.count(x)) fail(std::string("network.") + z, "must hold node IDs of the network");
    }
    const Value OD = field("OD");
    if (!OD.isEmpty()) {
      double total = 0;
      for (double x : OD.toDoubles()) {
        if (!(x >= 0) || !std::isfinite(x))
          fail("network.OD", "must hold finite trip counts from 0");
        total += x;
      }
      if (total > kMaxSimulatedTrips)
        fail("network.OD", rt::sprintf("holds %g trips; at most %g are simulated in one period",
                                       {Value(total), Value(kMaxSimulatedTrips)}));
    }
    const Value sf = field("speedflow");
    if (!sf.isEmpty() && !(isRealMatrix(sf) && sf.cols() >= 3))
      fail("network.speedflow", "must be a numeric table with 3 columns");
    const Value sim = field("simresult");
    if (!sim.isEmpty() && !isRecord(sim)) fail("network.simresult", "must be a record");
    if (!sim.isEmpty()) simresult(sim, lnks.isEmpty() ? 0 : lnks.rows());
  }

  // The simulation result as the stages write it: the sampled OD matrix, the link flows and
  // times, the estimate table and the probe trips. A text in place of one of these (a stage's
  // note, as stored jobs may hold) is kept as it is: the windows and stages read numbers and
  // trips only from matrices and trip records, and refuse a text with their own error.
  void simresult(const Value& sim, std::size_t links) const {
    const std::string at = "network.simresult.";
    auto present = [&](const char* n) -> const Value* {
      if (!sim.isField(n)) return nullptr;
      const Value& v = sim.field(n);
      return v.isEmpty() || v.isChar() ? nullptr : &v;
    };
    auto numbers = [&](const Value& v, const std::string& name, bool finite, bool fromZero,
                       const char* what) {
      if (!isRealMatrix(v)) fail(name, std::string("must be a numeric matrix of ") + what);
      for (double x : v.toDoubles())
        if (std::isnan(x) || (finite && std::isinf(x)) || (fromZero && x < 0))
          fail(name, std::string("must hold ") + what);
    };
    if (const Value* v = present("simOD"))
      numbers(*v, at + "simOD", true, true, "finite trip counts from 0");
    if (const Value* v = present("simFlows"))
      numbers(*v, at + "simFlows", true, false, "finite flows");
    if (const Value* v = present("simTT")) numbers(*v, at + "simTT", false, false, "travel times");
    if (const Value* v = present("estimate")) {
      if (!isRealMatrix(*v) || v->cols() != ESTCOLS)
        fail(at + "estimate", "must be a numeric table with 2 columns (ESTCOUNT, ESTTIME)");
      const TableView est(*v, kEstimateTable);
      for (double x : est.col(ESTCOUNT))
        if (!std::isfinite(x) || x < 0)
          fail(at + "estimate", "column ESTCOUNT must hold finite trip counts from 0");
    }
    const Value* trips = present("teletrips");
    if (!trips) return;
    if (!trips->isStruct() || trips->ndims() != 2 || std::min(trips->rows(), trips->cols()) > 1)
      fail(at + "teletrips", "must be a row of probe trip records");
    teletrips(*trips, at + "teletrips", links);
  }

  void teletrips(const Value& trips, const std::string& at, std::size_t links) const {
    auto has = [&](const char* n) { return trips.isField(n); };
    for (std::size_t k = 0; k < trips.numel(); ++k) {
      const std::string t = rt::sprintf("%s(%d).", {Value(at), Value(static_cast<double>(k + 1))});
      auto get = [&](const char* n) -> const Value* {
        if (!has(n)) return nullptr;
        const Value& v = trips.field(n, k + 1);
        return v.isEmpty() ? nullptr : &v;
      };
      auto vector = [&](const Value& v, const char* n) {
        if (!isRealMatrix(v) || std::min(v.rows(), v.cols()) != 1)
          fail(t + n, "must be a numeric vector");
      };
      auto finite = [&](const Value& v, const char* n) {
        for (double x : v.toDoubles())
          if (!std::isfinite(x)) fail(t + n, "must hold finite numbers");
      };
      if (const Value* v = get("tripID"); v && !(isScalarNumber(*v) && std::isfinite(v->numAt0(0))))
        fail(t + "tripID", "must be one finite number");
      std::size_t routeLength = 0;
      if (const Value* v = get("route")) {
        vector(*v, "route");
        for (double x : v->toDoubles())
          if (!(x >= 1) || x != std::floor(x) || x > kMaxLinkRow ||
              (links != 0 && x > static_cast<double>(links)))
            fail(t + "route", "must hold rows of the link table");
        routeLength = v->numel();
      }
      if (const Value* v = get("cumTT")) {
        vector(*v, "cumTT");
        for (double x : v->toDoubles())
          if (std::isnan(x)) fail(t + "cumTT", "must hold travel times");
        if (v->numel() != routeLength)
          fail(t + "cumTT", "must hold one time per link of the route");
      }
      if (const Value* v = get("busy")) {
        if (!isRealMatrix(*v) || v->cols() != 2)
          fail(t + "busy", "must be a numeric table with 2 columns (call start, call end)");
        finite(*v, "busy");
      }
      if (const Value* v = get("reports")) {
        if (!isRealMatrix(*v) || v->cols() != REPCOLS)
          fail(t + "reports", "must be a numeric table with 6 columns");
        finite(*v, "reports");
      }
      if (const Value* v = get("xy_match"); v && (!isRealMatrix(*v) || v->cols() != XYMCOLS))
        fail(t + "xy_match", "must be a numeric table with 4 columns");
      if (const Value* v = get("R")) {
        vector(*v, "R");
        for (double x : v->toDoubles())
          if (!std::isfinite(x) || x != std::floor(x)) fail(t + "R", "must hold link numbers");
      }
    }
  }

  void contours(const Value& cntr) const {
    if (cntr.isEmpty()) return;
    if (!cntr.isStruct()) fail("cntr", "must be an array of contour records");
    for (std::size_t k = 0; k < cntr.numel(); ++k) {
      if (cntr.isField("name") && !cntr.field("name", k + 1).isChar() &&
          !cntr.field("name", k + 1).isEmpty())
        fail("cntr.name", "must be a text");
      if (!cntr.isField("linedata")) continue;
      const Value& ld = cntr.field("linedata", k + 1);
      if (ld.isEmpty()) continue;
      if (!isRecord(ld)) fail("cntr.linedata", "must be a record");
      const Value xd = ld.isField("xdata") ? ld.field("xdata") : Value();
      const Value yd = ld.isField("ydata") ? ld.field("ydata") : Value();
      if ((!xd.isEmpty() && !isRealMatrix(xd)) || (!yd.isEmpty() && !isRealMatrix(yd)) ||
          xd.numel() != yd.numel())
        fail("cntr.linedata", "must hold xdata and ydata of equal size");
      for (const Value* v : {&xd, &yd})
        if (!v->isEmpty())
          for (double x : v->toDoubles())
            if (std::isinf(x)) fail("cntr.linedata", "must hold finite coordinates");
    }
  }

  const std::string& where() const { return where_; }

 private:
  std::string where_;
};

}  // namespace

void checkworkspace(const Value& ud, const std::string& kind, const std::string& file) {
  const Checker c(kind, file);
  if (!isRecord(ud)) rt::raise("%s: variable ud is not a workspace record", c.where());
  auto has = [&](const char* n) { return ud.isField(n); };
  if (has("timeofchange")) {
    const Value& t = ud.field("timeofchange");
    if (!isScalarNumber(t) || !(t.numAt0(0) >= 0 && t.numAt0(0) <= kLastDate))
      c.fail("timeofchange", "must be a date number");
  }
  if (has("locked")) {
    const Value& l = ud.field("locked");
    if (!isScalarNumber(l) || !(l.numAt0(0) == 0 || l.numAt0(0) == 1))
      c.fail("locked", "must be 0 or 1");
  }
  if (has("network")) c.network(ud.field("network"), file);
  if (has("siminput")) checksiminput(ud.field("siminput"), c.where());
  if (has("cntr")) c.contours(ud.field("cntr"));
  if (has("dxf_config")) {
    const Value& d = ud.field("dxf_config");
    if (!(d.isChar() && d.rows() <= 1) && !(d.isEmpty() && !d.isStruct() && !d.isCell()))
      c.fail("dxf_config", "must be a text");
  }
  if (has("antennadata"))
    AntennaTableView(ud.field("antennadata"), c.where() + ": field antennadata");
}

}  // namespace pelmora
