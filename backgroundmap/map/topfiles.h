// The file actions of the background-map setup window: open and save a configuration (*.top),
// import a layer from a converted drawing (*.dxm) or from a DXF drawing through its converted
// copy beside it, and append an imported layer to the selected map display.
//
// They work on a window's application data "undodata" (an undo store whose data is the record
// {topdata}) and "handles" (the list boxes `displaylist`, whose value is the selected map
// display, and `layerlist`, whose user data maps each row to its layer's index). Every change is
// an undoable step; a step that fails leaves the window's store as it was. Every configuration
// and geometry read from a file passes check_topdata / check_dxfdata first.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// The window the callbacks work on: the callback's figure, else the current figure.
gfx::Handle topwindow();

// The index (1-based) in the selected map display's `layer` array of the layer selected in the
// layer list; [] when no row is selected.
rt::Value getlayerind(const rt::Value& hand);

// Opens a configuration ("Open topografie configuratie file", remembered directory 32468).
void load_top(const rt::Value& src, const rt::Value& evt);
// Saves the configuration under a chosen name: 1 when written, 0 when cancelled. A write that
// fails raises, and the window keeps the store it had.
int save_top(const rt::Value& src, const rt::Value& evt, gfx::Handle hwin);
// Imports a *.dxm file as a new layer (remembered directory 32467).
void dxm_import(const rt::Value& src, const rt::Value& evt);
// Imports a DXF file as a new layer, converting it or reusing its converted copy.
void dxf_import(const rt::Value& src, const rt::Value& evt);
// Appends a layer holding `dxfdata`, labelled `name`, from `file`, to the selected map display
// as one undo group labelled `menutext`; the new layer becomes the selected one.
void copy2wgb(gfx::Handle hwin, const rt::Value& dxfdata, const std::string& menutext,
              const std::string& file, const std::string& name);

}  // namespace pelmora
