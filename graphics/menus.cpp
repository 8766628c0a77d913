#include "graphics/menus.h"

namespace gfx {

int umtoggle(Handle item) {
  if (!ishandle(item) || typeOf(item) != Type::UIMenu)
    throw rt::Error("umtoggle: the argument must be the handle of a menu item");
  const bool checked = get(item, "Checked").toString() == "on";
  set(item, "Checked", Value(checked ? "off" : "on"));
  return checked ? 0 : 1;
}

}  // namespace gfx
