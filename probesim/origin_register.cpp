#include "probesim/origintree.h"
#include "probesim/register.h"
#include "probesim/route2tt_od.h"

namespace pelmora {

void registerOriginTreeFunctions() {
  using rt::Registry;
  using rt::ValueList;
  Registry::add("normflows", 3, 1,
                [](const ValueList& a, int) -> ValueList { return {normflows(a[0], a[1], a[2])}; });
  Registry::add("route2tt", 7, 2, [](const ValueList& a, int nargout) -> ValueList {
    // Asked for the destinations' values only, no nodes x origins matrix is built.
    if (nargout < 2) return {route2tt_od(a[0], a[1], a[2], a[3], a[4], a[5], a[6])};
    const Route2ttResult r = route2tt(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    return {r.odtravtms, r.travtms};
  });
}

}  // namespace pelmora
