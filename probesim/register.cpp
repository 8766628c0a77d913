#include "probesim/register.h"

#include "graphics/callbacks.h"
#include "probesim/calibration.h"
#include "probesim/extract.h"
#include "probesim/origintree.h"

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
  registerOriginTreeFunctions();
  // The contour panel's Extract button (the panels live in a layer below this one).
  Registry::add("nw_extract2", 3, 0, gfx::callable(nw_extract2));
}

}  // namespace pelmora
