#include "network/register.h"

#include "graphics/callbacks.h"
#include "network/assign_action.h"
#include "network/import_actions.h"
#include "network/shiftlnk.h"

namespace pelmora {

void registerNetworkFunctions() {
  using rt::Registry;
  using rt::Value;
  using rt::ValueList;
  // Menu actions are called as f(source, event); both may be left out.
  Registry::add("nw_import", -1, 0, gfx::callable(nw_import));
  Registry::add("nw_pelvo", -1, 0, gfx::callable(nw_pelvo));
  Registry::add("nw_assign", -1, 0, gfx::callable(nw_assign));
  Registry::add("func_shiftlnk", -1, 0,
                gfx::callable([](const ValueList& a) { func_shiftlnk(gfx::numberArg(a, 0, 0)); }));
}

}  // namespace pelmora
