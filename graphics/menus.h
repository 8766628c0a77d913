// Menu item helpers of the platform.
#pragma once

#include "graphics/object.h"

namespace gfx {

// Flips the check mark of a menu item; returns 1 when the item is checked afterwards, else 0.
// Raises for a handle that is no menu item.
int umtoggle(Handle item);

}  // namespace gfx
