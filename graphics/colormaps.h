// Colour maps by name: m-by-3 matrices of RGB rows in [0,1].
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace gfx {

// The names colormap() knows, in alphabetical order.
const std::vector<std::string>& colormapNames();
// The map of a name with m rows; raises for an unknown name.
rt::Value colormap(std::string_view name, int m);

}  // namespace gfx
