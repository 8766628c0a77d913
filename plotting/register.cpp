#include "plotting/register.h"

#include <string>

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

namespace {

using rt::Value;
using rt::ValueList;

// A function without outputs that takes the argument list as it comes.
void addProcedure(const char* name, void (*fn)(const ValueList&)) {
  rt::Registry::add(name, -1, 0, [fn](const ValueList& a, int) -> ValueList {
    fn(a);
    return {};
  });
}

Value argOr(const ValueList& a, std::size_t i) {
  return i < a.size() ? a[i] : Value();
}

}  // namespace

void registerPlottingFunctions() {
  rt::Registry::add("zoomtool", -1, 1,
                    [](const ValueList& a, int) -> ValueList { return {zoomtool(a)}; });
  addProcedure("plot_net", [](const ValueList& a) { plot_net(a); });
  addProcedure("redisplay", [](const ValueList& a) { redisplay(a); });
  addProcedure("linkinfo", [](const ValueList& a) { linkinfo(a); });
  addProcedure("nodeinfo", [](const ValueList& a) { nodeinfo(a); });
  addProcedure("rbline", [](const ValueList& a) { rbline(a); });
  addProcedure("patchvalue", [](const ValueList& a) { patchvalue(a); });
  addProcedure("shownet", [](const ValueList& a) {
    if (a.size() < 2) throw rt::Error("Not enough input arguments.");
    const Value tg = argOr(a, 4);
    shownet(a[0], a[1], argOr(a, 2), argOr(a, 3), tg.isChar() ? tg.toString() : std::string());
  });
  addProcedure("linelabel", [](const ValueList& a) {
    if (a.empty()) throw rt::Error("Not enough input arguments.");
    linelabel(a[0], ValueList(a.begin() + 1, a.end()));
  });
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
