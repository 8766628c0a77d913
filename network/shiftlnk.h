// Sideways shift of plotted links: the two directions of a road are drawn side by side by moving
// every link line a fixed number of screen pixels to the right of its direction of travel.
#pragma once

namespace pelmora {

// Works on the current window, a network plot window: its plot record (the user data of the
// menu tagged "PLOTMENU": `DELTA_SHIFT` in pixels, `Xcoord`, `Ycoord` and `normals`, 2 by m,
// and `vectorizelink`) and its link lines tagged "NETWLINK", whose user data are the link
// numbers they draw. The lines get the shifted coordinates in the current axes' scale, always
// worked out from the unshifted ones. Nothing happens without a plot record, or when the shift
// is 0 and `toggle` is 0 (toggle 1 puts a shift of 0 back on the nodes).
void func_shiftlnk(double toggle = 0);

}  // namespace pelmora
