// The constants record that every window of both programs reads (`ApplicConstantes`): edition,
// user font and colours with the control heights measured for that font, derived colours, file
// names, marker and line styles, the intensity/capacity classes, display-mode names, directory
// numbers, the main window's position, sizes, margins and one property set per kind of control.
//
// Its persistent part, the user configuration with the heights (`userconfig`, `H`), lives in
// the constants file "initglobals.stt" of the working directory and, once read, in the global
// `constantglobals` for the rest of the process: the file is read at most once per process.
// A constants file that does not hold what the program writes there (no MAT-file, no variable
// `C`, a field of the wrong class, size or range) is reported once on the console, put aside
// under a name of its own and replaced by the defaults: the program starts.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// The name of the constants file, in the working directory.
inline constexpr const char* kConstantsFile = "initglobals.stt";

// Builds the complete record, stores it in `ApplicConstantes` and returns it.
rt::Value probeconstant();
// The form with an argument (the "Settings" menu passes 1): loads or creates the persistent
// part, opens the appearance settings window on `userconfig` when one is registered under
// "setopt", and returns the persistent part; `ApplicConstantes` keeps its value.
rt::Value probeconstant(const rt::Value& arg);

// The persistent part, read from the constants file or, when there is none, created with the
// defaults and freshly measured heights and saved there.
rt::Value initglobals();
// `C` with `H` measured for `C.userconfig.GLOBALFONT`: the natural heights of a control of each
// style ("pus", "tog", "rad", "che", "edi", "tex", "pop") showing " " in that font, then `max`.
rt::Value extendconfig(rt::Value C);
// The default user configuration: font "MS Sans Serif" 8 "normal" and the three colours.
rt::Value defaultconfig();

// The font properties a property set takes from `GLOBALFONT`: FontName, FontSize, FontWeight,
// FontAngle and FontUnits, those present in the record's order. Nothing else of a record read
// from a file reaches the controls.
rt::Value fontproperties(const rt::Value& font);

// A settings file (the constants file, the GUI settings file, the screen measurements) that does
// not hold what the program writes there: prints one console line naming the file and `why` (the
// field at fault), "Settings file %s not used (%s); renamed to %s; default settings are used",
// and puts the file aside (renameAside). False when it could not be renamed: the caller then
// uses the defaults without writing over it.
bool reportSettingsAside(const std::string& file, const std::string& why);

}  // namespace pelmora
