#include "network/network_record.h"

#include <cmath>

#include "network/netconst.h"
#include "runtime/error.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

using rt::Value;

bool isRealNumeric(const Value& v) {
  return (v.isNumeric() || v.isLogical()) && !v.isSparse() && v.ndims() == 2;
}

[[noreturn]] void badField(const std::string& fname, const char* field, const char* what) {
  throw rt::Error(
      rt::sprintf("Network in file %s: field %s %s", {Value(fname), Value(field), Value(what)}));
}

}  // namespace

void check_network_record(const Value& S, const std::string& fname) {
  if (!S.isStruct() || S.numel() != 1)
    rt::raise("Variable S in file %s is not a network record", fname);
  auto field = [&](const char* n) -> const Value& {
    static const Value none;
    return S.isField(n) ? S.field(n) : none;
  };
  const Value& nds = field("nds");
  if (!nds.isEmpty() && !(isRealNumeric(nds) && nds.cols() == NDSY))
    badField(fname, "nds", "must be a numeric table with 3 columns");
  const Value& lnks = field("lnks");
  if (!lnks.isEmpty() && !(isRealNumeric(lnks) && lnks.cols() >= LNKCOLS))
    badField(fname, "lnks", "must be a numeric table with at least 11 columns");
  for (const char* n : {"origs", "destis"}) {
    const Value& z = field(n);
    if (!z.isEmpty() && !(isRealNumeric(z) && z.isVector())) badField(fname, n, "must be a vector");
  }
  const Value& OD = field("OD");
  if (!OD.isEmpty()) {
    if (!isRealNumeric(OD) || OD.rows() != field("destis").numel() ||
        OD.cols() != field("origs").numel())
      badField(fname, "OD", "must have one row per destination and one column per origin");
  }
  for (const char* n : {"FWlinks", "BWlinks"}) {
    const Value& f = field(n);
    if (f.isEmpty()) continue;
    bool whole = isRealNumeric(f);
    if (whole && !f.isInteger())
      for (double x : f.toDoubles())
        if (!(x >= 1 && x == std::floor(x))) {
          whole = false;
          break;
        }
    if (!whole) badField(fname, n, "must hold whole link numbers");
  }
}

}  // namespace pelmora
