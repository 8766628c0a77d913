// The background-map setup window "Topografie weergave setup" (tag "DxfViewSetup"): edits the
// map displays of a background-map configuration, the layers of each display and their style,
// every change an undoable step of the window's store (application data "undodata", a store
// over the record {topdata}); the control handles are kept in the application data "handles".
//
// The window is not modal: dxfview waits until it is gone while every window's events are
// handled, then returns the file that "Save and apply" wrote or kept (the run-time global
// `globalresultfile`), or ''. There is one window at a time: a call while it is open brings
// it to the front and returns '' at once, leaving the window and the first call's result alone.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"
#include "vokutils/options.h"

namespace pelmora {

// Opens the window over the *.top file `fname` ('' or a file that does not open: the empty
// configuration), waits until it is gone and returns the applied file name or ''. A file that
// opens but is no valid *.top file raises before any window exists.
std::string dxfview(const std::string& fname = "");

namespace topsetup {

inline constexpr const char* kWinTag = "DxfViewSetup";

// Builds the window over a configuration read (and checked) from `fname` as dxfview does, up
// to its first refresh, and returns it; no wait. The existing window is returned unchanged
// when there is one.
gfx::Handle openWindow(const std::string& fname);

// The window constants, the style option table of the details frame.
rt::Value cnst();
rt::Value patchpropoptions();

// A colour name or letter as a colour triple ("white" mid grey, other names [0.3 0.3 0.3]);
// anything that is not text unchanged.
rt::Value rgb(const rt::Value& col);
// The special case of the colour popups: the entry `specialstr` opens the colour picker at the
// colour last shown; any other entry is returned as it is. Gives {value, ok}.
rt::ValueList selectcolor(gfx::Handle h, const rt::Value& val, const std::string& specialstr);

// Refresh of every control from the store's data record {topdata}; the store's display
// function. `paint_now` is the list boxes' callback.
void paint_all(const rt::Value& ud);
void paint_now(const rt::Value& obj, const rt::Value& event);

// Builds the layer details frame in the main frame; gives the handles record with its fields.
rt::Value define_details(const rt::Value& C, const rt::Value& D, gfx::Handle hparent,
                         rt::Value hand);

// The callbacks of the lists and details.
void add_display(const rt::Value& src, const rt::Value& evt);
void rem_display(const rt::Value& src, const rt::Value& evt);
void rem_layer(const rt::Value& src, const rt::Value& evt);
void upd_display(const rt::Value& obj, const rt::Value& evt, const std::string& field);
void upd_layer(const rt::Value& obj, const rt::Value& evt, const std::string& field);
void upd_patchprop(const rt::Value& obj, const rt::Value& evt, const std::string& field);
void dxfview_close(const rt::Value& obj, const rt::Value& evt);
void saveexit(const rt::Value& src, const rt::Value& evt, gfx::Handle HWIN);

// Helpers shared by the window's sources.
// Natural [width height] of a control; a popup menu by its widest entry on one line.
struct Size {
  double w, h;
};
Size natural(gfx::Handle h);
// The window by its tag, 0 when there is none.
gfx::Handle setupWindow();

}  // namespace topsetup

}  // namespace pelmora
