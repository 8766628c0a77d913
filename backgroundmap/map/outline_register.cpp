/*
 * Makes plot_kaart callable by name through the runtime registry, taking the axes handle from the
 * first argument.
 */
#include "backgroundmap/map/dxfplot.h"
#include "backgroundmap/register.h"
#include "runtime/registry.h"

namespace pelmora {

void registerNationalOutline() {
  rt::Registry::add("plot_kaart", 1, 0, [](const rt::ValueList& a, int) {
    plot_kaart(a[0].scalarValue());
    return rt::ValueList{};
  });
}

}  // namespace pelmora
