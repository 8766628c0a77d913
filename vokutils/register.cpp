#include "vokutils/register.h"

#include <string>

#include "graphics/object.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"

namespace pelmora {

void registerVokutilsFunctions() {
  using rt::Registry;
  using rt::Value;
  using rt::ValueList;
  Registry::add("vokresize", -1, 0, [](const ValueList& a, int) -> ValueList {
    const bool window = !a.empty() && a[0].isDenseNumberLike() && !a[0].isChar() &&
                        a[0].numel() == 1 && gfx::ishandle(a[0].numAt0(0));
    if (window)
      vokresize(a[0].numAt0(0));
    else
      vokresize();
    return {};
  });
  Registry::add("vokframeonoff", -1, 0, [](const ValueList&, int) -> ValueList {
    vokframeonoff();
    return {};
  });
  Registry::add("vokundomenu", -1, 0, [](const ValueList& args, int) -> ValueList {
    if (args.size() < 4) throw rt::Error("Not enough input arguments.");
    const double level = args.size() > 4 && !args[4].isEmpty() ? args[4].scalarValue() : 2;
    const std::string field =
        args.size() > 5 && !args[5].isEmpty() ? args[5].toString() : std::string("userdata");
    vokundomenu(args[0], args[1], args[2].scalarValue(), args[3].toString(), level, field);
    return {};
  });
}

}  // namespace pelmora
