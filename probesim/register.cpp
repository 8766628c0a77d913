#include "probesim/register.h"

#include "probesim/calibration.h"
#include "probesim/extract.h"
#include "probesim/origintree.h"
#include "probesim/route2tt_od.h"

namespace pelmora {

void registerProbesimFunctions() {
  using rt::Registry;
  using rt::Value;
  using rt::ValueList;
  Registry::add("cmp_origflows", 9, 3, [](const ValueList& a, int) -> ValueList {
    const CalibrationResult r =
        cmp_origflows(a[0].scalarValue(), a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    return {r.OBflows, Value(r.stddif), Value(r.reldif)};
  });
  Registry::add("normflows", 3, 1,
                [](const ValueList& a, int) -> ValueList { return {normflows(a[0], a[1], a[2])}; });
  Registry::add("route2tt", 7, 2, [](const ValueList& a, int nargout) -> ValueList {
    // Asked for the destinations' values only, no nodes x origins matrix is built.
    if (nargout < 2) return {route2tt_od(a[0], a[1], a[2], a[3], a[4], a[5], a[6])};
    const Route2ttResult r = route2tt(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    return {r.odtravtms, r.travtms};
  });
  // The contour panel's Extract button (the panels live in a layer below this one).
  Registry::add("nw_extract2", 3, 0, [](const ValueList& a, int) -> ValueList {
    nw_extract2(a[0], a[1], a[2]);
    return {};
  });
}

}  // namespace pelmora
