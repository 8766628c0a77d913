#include "plotting/register.h"

#include "plotting/plot_net.h"
#include "plotting/zoomtool.h"
#include "runtime/registry.h"

namespace pelmora {

void registerPlottingFunctions() {
  rt::Registry::add("zoomtool", -1, 1,
                    [](const rt::ValueList& a, int) -> rt::ValueList { return {zoomtool(a)}; });
  rt::Registry::add("plot_net", -1, 0, [](const rt::ValueList& a, int) -> rt::ValueList {
    plot_net(a);
    return {};
  });
}

}  // namespace pelmora
