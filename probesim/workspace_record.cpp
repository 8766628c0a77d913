#include "probesim/workspace_record.h"

#include <cmath>
#include <unordered_set>

#include "backgroundmap/antennas/antenna_file.h"
#include "network/import_actions.h"
#include "network/netconst.h"
#include "network/table_view.h"
#include "probesim/records.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

using rt::Value;

// The serial date number of the last day of year 9999.
constexpr double kLastDate = 3652424;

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
