// Layout frames and the objects linked to them.
//
// A layout frame is a control of style "frame" that carries its layout settings as named
// application data (treetop, parenthandle, rank, normsize, pixelsize, normposition,
// pixelposition, enable, splithor, border, exitbutton, exitfunction, active, title, titlehandle,
// exitbuttonhandle, minmarges, children, textchildren, slider, inbordercoordinates, patchhandle,
// linehandle, shadowlinehandle, in that order). The frames directly under a window are the tree
// tops; every other frame names its parent frame. Objects linked to a frame carry their placement
// settings (normpos, pixelpos, visible, enable, inbordercoordinates, clipping, clipframe,
// minsize and, for the grid arrangement, row, col, keeppixelsize) as application data of their
// own.
//
// Rectangles are [x y width height] in window pixels with y upward from the bottom edge.
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// The x value of a `pixelpos` that nobody gave (a fraction of a pixel, so that no real position
// equals it): the grid arrangement then takes the object's natural size.
inline constexpr double UNITIALIZEDX = 0.00037;

// The names of the frame settings in the order they are stored on every frame.
const std::vector<std::string>& layoutFrameEntries();

// Creates a layout frame. `args` may begin with a parent handle (a window gives a tree top,
// anything else a child frame); without one the frame is a tree top of the current window. The
// rest are name/value pairs of parenthandle, rank, normsize, pixelsize, splithor, border,
// exitbutton, exitfunction, slider, normposition, pixelposition, title, minmarges, enable,
// active, inbordercoordinates, patchprops, lineprops, backgroundcolor, tag, visible (names may
// be abbreviated to a unique beginning). Returns the frame's handle.
gfx::Handle vokcreateframe(const rt::ValueList& args = {});
gfx::Handle vokcreateframe(gfx::Handle parent, const rt::ValueList& pairs);

// Links a graphics object to a layout frame with its placement settings (visible,
// inbordercoordinates, normpos, pixelpos, enable, clipping, clipframe, row, col, keeppixelsize,
// and minsize: the [width height] below which the object cannot be read, so that the layout
// hides it whole instead of squeezing it; unset, any size is shown).
void voklinkobj(gfx::Handle hobj, gfx::Handle hframe, const rt::ValueList& pairs = {});

// Property records for a frame's border line and background patch: the defaults with the given
// pairs written over them. A line record carries `Shadowed` besides the line properties.
rt::Value voklineprops(const rt::ValueList& pairs = {});
rt::Value vokpatchprops(const rt::ValueList& pairs = {});

// The same from a record read from a file: its fields are applied over the defaults as pairs,
// except the properties whose value would be run (ButtonDownFcn, CreateFcn, DeleteFcn and every
// other callback property), which are dropped, so that no file can install a command. `XData`
// and `YData` are taken when they hold numbers. A value that is not a record gives the defaults.
rt::Value voklineprops_fromfile(const rt::Value& record);
rt::Value vokpatchprops_fromfile(const rt::Value& record);

// The window's frame axis (the invisible axes covering the window in which border lines and
// patches are drawn), created on first use.
gfx::Handle vok_initialize_axis(gfx::Handle hfig);

// The layout frames of a window (the current one when hfig is 0), in search order.
std::vector<gfx::Handle> voklistframehandles(gfx::Handle hfig = 0);

// Makes a slider the vertical scroll bar of a frame.
void voklinkslider2frame(gfx::Handle hslid, gfx::Handle hframe);

// Sets the frame's pixel size from a wanted inner size [width height] and its margins; a wanted
// size of 0 or NaN gets no margins. Returns the new pixel size.
rt::Value vokinnerpixelsize(gfx::Handle hframe, const rt::Value& innerborderpixelsize);

// The natural extent [x y width height] of an object: a control's text extent plus a margin that
// depends on its style; the extent of any other object unchanged.
rt::Value getuicpos(gfx::Handle h);
// The same for a control placed by the size it shows: a popup menu shows one entry at a time, so
// it is measured by its widest entry on one line (getuicpos stacks its whole list).
rt::Value getuicpos_entry(gfx::Handle h);

// Whether a handle is a layout frame (a valid object carrying a `normsize` entry).
bool isLayoutFrame(gfx::Handle h);

// What shows behind the axes `ax`: its own colour when it is drawn; else the face of the patch
// of the layout frame it is linked to (the main window's map is a hidden axes over its frame's
// patch); else its window's colour.
rt::Value axesBackground(gfx::Handle ax);

// The close button of a frame (its callback "vokframeonoff"): the frame of the button gcbo is
// switched off and its window laid out again.
void vokframeonoff();

}  // namespace pelmora
