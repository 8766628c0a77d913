/*
 * Enters the plotting functions into the runtime's registry under the names by which command
 * strings and rt::Registry::feval reach them. The entries adapt the C++ functions to the
 * registry's form, an argument list in and a value list out, and check the argument count where
 * the adapter itself indexes the list. This has to run before any command text that uses these
 * names.
 */
#include "plotting/register.h"

#include <string>

#include "graphics/callbacks.h"
#include "plotting/linkinfo.h"
#include "plotting/patchvalue.h"
#include "plotting/plot_net.h"
#include "plotting/print2file.h"
#include "plotting/rbline.h"
#include "plotting/redisplay.h"
#include "plotting/shownet.h"
#include "plotting/zoomtool.h"
#include "runtime/registry.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

void registerPlottingFunctions() {
  rt::Registry::add("zoomtool", -1, 1,
                    [](const ValueList& a, int) -> ValueList { return {zoomtool(a)}; });
  // Functions without outputs that take the argument list as it comes.
  rt::Registry::add("plot_net", -1, 0, gfx::callable(plot_net));
  // redisplay is overloaded, so the lambda selects the version that takes a list.
  rt::Registry::add("redisplay", -1, 0, gfx::callable([](const ValueList& a) { redisplay(a); }));
  rt::Registry::add("linkinfo", -1, 0, gfx::callable(linkinfo));
  rt::Registry::add("nodeinfo", -1, 0, gfx::callable(nodeinfo));
  // The zoom menu's Xmovie item starts the selector through this name.
  rt::Registry::add("rbline", -1, 0, gfx::callable(rbline));
  rt::Registry::add("patchvalue", -1, 0, gfx::callable(patchvalue));
  rt::Registry::add("shownet", -1, 0, gfx::callable([](const ValueList& a) {
                      // a[0] and a[1] are indexed directly below, so the count is tested first. A
                      // suffix that is not text counts as empty.
                      if (a.size() < 2) throw rt::Error("Not enough input arguments.");
                      const Value& tg = gfx::arg(a, 4);
                      shownet(a[0], a[1], gfx::arg(a, 2), gfx::arg(a, 3),
                              tg.isChar() ? tg.toString() : std::string());
                    }));
  rt::Registry::add("linelabel", -1, 0, gfx::callable([](const ValueList& a) {
                      if (a.empty()) throw rt::Error("Not enough input arguments.");
                      linelabel(a[0], ValueList(a.begin() + 1, a.end()));
                    }));
  rt::Registry::add("print2file", -1, 1, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 3) throw rt::Error("Too many input arguments.");
    return {Value(print2file(a))};
  });
  rt::Registry::add("pshape", -1, 1, [](const ValueList&, int) -> ValueList { return {pshape()}; });
  rt::Registry::add("curplotax", 0, 1,
                    [](const ValueList&, int) -> ValueList { return {curplotax()}; });
  rt::Registry::add("getcurnode", 0, 1,
                    [](const ValueList&, int) -> ValueList { return {getcurnode()}; });
}

}  // namespace pelmora
