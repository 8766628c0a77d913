// Builders shared by the network plot scenes and their render checks.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace plotscenes {

// Registers the plotting layer's names, and a plain drawing of the nodes and link lines from
// the plot record in the layer engine's place when it is not registered.
void registerPlotting();

// A figure of width by height pixels named "Network plot", current, without axes.
gfx::Handle plotFigure(double width, double height);

// A grid of nx by ny nodes 10 apart with a link each way between neighbours: the node and
// link tables.
rt::Value gridNodes(int nx, int ny);
rt::Value gridLinks(int nx, int ny);

}  // namespace plotscenes
