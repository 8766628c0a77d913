// The drawing of each layer of a network plot window, for the layer engine (redisplay.cpp).
// Each function works on the current window, removes its layer's objects and draws them again
// into the plot axes when `checked` is set. `item` is the layer's menu item.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora::netlayers {

// Acts on the layer the item's tag names; an unknown tag does nothing.
void drawLayer(const std::string& tag, gfx::Handle item, bool checked, gfx::Handle menu,
               const rt::Value& record);

}  // namespace pelmora::netlayers
