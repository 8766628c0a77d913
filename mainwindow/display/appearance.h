// The appearance settings window "setopt": the user chooses the font and the three colours of
// the user configuration, sees them at once on sample controls beside a sample map, restores
// the defaults, asks for the window decorations to be measured again, and applies the result.
// Applying rewrites the constants file "initglobals.stt" and rebuilds `ApplicConstantes`, so
// that windows opened from then on use the new font and colours; windows already open keep
// theirs. Closing the window any other way discards the choices.
//
// The window's user data is the configuration being edited (`GLOBALFONT`, `GLOBALGRAPHCOLOR`,
// `GLOBALFRAMECOLOR`, `GLOBALLISTCOLOR`). The callbacks receive the handle record `gui`:
// `hfig`, `hframe`, `hbutton`, `hlist`, `hhdr`, `invul`, `axes`.
//
// The constants file is written through the atomic MAT writer: a write that fails prints its
// error and leaves the old file, the persistent part of this process and the window as they
// were. A sample map that cannot be drawn ("plot_kaart", called by name) prints its error and
// leaves the sample axes empty; the window works without it.
#pragma once

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora::appearance {

// The window's tag and name.
inline constexpr const char* kWinTag = "setopt";
inline constexpr const char* kWinName = "Instellen Morfologie weergave opties";

// Deletes any window tagged "setopt", builds the window on the user configuration `config`,
// paints the samples, stores `config` as the window's user data and draws the sample map.
// Returns the window.
gfx::Handle setopt(const rt::Value& config);

// Paints the samples with `config`: the window colour, the frame and header background, the
// list and edit field background, the fonts (list and header in "courier").
void update(const rt::Value& gui, const rt::Value& config);

// Menu callbacks (source, event[, gui]).
// The font dialog on `GLOBALFONT`; prints the configuration as `opt`; a cancel changes nothing.
void setfont(const rt::Value& src, const rt::Value& evt, const rt::Value& gui);
// The colour dialog on `GLOBALGRAPHCOLOR`, `GLOBALFRAMECOLOR` or `GLOBALLISTCOLOR`; a
// cancelled dialog gives back the start colour.
void setcolor1(const rt::Value& src, const rt::Value& evt, const rt::Value& gui);
void setcolor2(const rt::Value& src, const rt::Value& evt, const rt::Value& gui);
void setcolor3(const rt::Value& src, const rt::Value& evt, const rt::Value& gui);
// Back to the default configuration.
void setdefault(const rt::Value& src, const rt::Value& evt, const rt::Value& gui);
// Deletes the screen measurements file "screensetting.mat" when there is one, so that the next
// window placement measures the decorations again.
void resetscreen(const rt::Value& src, const rt::Value& evt);
// Writes the configuration with its measured control heights to the constants file, rebuilds
// the constants record, closes the window and shows that the change applies to windows opened
// from now on.
void toepassen(const rt::Value& src, const rt::Value& evt);

}  // namespace pelmora::appearance
