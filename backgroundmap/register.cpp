#include "backgroundmap/register.h"

#include "backgroundmap/linedit.h"
#include "runtime/registry.h"

namespace pelmora {

void registerBackgroundmapFunctions() {
  // The contour editor: its entry and the command words of its callbacks ("linedit editxy;").
  rt::Registry::add("linedit", -1, 1, [](const rt::ValueList& args, int) -> rt::ValueList {
    return {linedit(args)};
  });
}

}  // namespace pelmora
