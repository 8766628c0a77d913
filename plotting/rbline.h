// The horizontal range selector of an axes and the hand pointer of panning.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// rbline(step, CommandStr). "hor" (the default) installs the selector on the current axes: a
// rectangle over its limits (tag "rblinetag", button-down "rbline(1)") and an empty window
// button-down callback. 1 is the press on the rectangle, 2 the drag, 3 the release, which runs
// CommandStr with the lower and upper x of the range added ("zoomtool(15)" becomes
// zoomtool(15,lo,hi); and a bare name f becomes f(lo,hi);), 0 the cancel, which removes the
// rectangle and gives the window its button-down callback back. Other steps do nothing.
//
// The state between the steps lies in the globals CMDSTR, hmain, WBDGL, GCA, cur_pointer, x1,
// h1, h2, h3, WBMGL and WBUGL. Installing again over an installed selector replaces only the
// rectangle and the command, so that the first install's saved callback is the one restored.
void rbline(const rt::ValueList& args = {});

// The 16 x 16 hand pointer image: 1 black, 2 white, NaN transparent.
rt::Value pshape();

}  // namespace pelmora
