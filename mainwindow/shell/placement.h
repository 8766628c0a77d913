// Window placement by the outer rectangle: figures are positioned by their client area, so
// the decorations the window system adds (borders, title bar, menu bar, toolbar) are measured
// once per working directory and kept in the screen measurements file "screensetting.mat"
// (variable `wind`: BorderWidth, TitleHeight, MenuHeight, ToolbarHeight, in pixels).
//
// The measurement shows a test figure "test" and reads its outer rectangle against its client
// area with no bars, with a menu bar, and with a menu bar and a toolbar; it needs no pointer.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// The bare name of the screen measurements file; the MAT writer adds ".mat".
inline constexpr const char* kScreenSettingName = "screensetting";

struct WindowPos {
  rt::Value pos;   // the figure position
  rt::Value wind;  // the decoration sizes used
};

// The normalised figure position whose window, decorations included, fills `outer`
// (normalised; default [0 0.5 0.5 0.5]) for the bars `bars` = [menu bar, toolbar], each 1 or 0
// (default [1 1]).
WindowPos windowpos(const rt::Value& outer = rt::Value(), const rt::Value& bars = rt::Value());
// The same in pixels; reads the measurements, measuring and saving them first when they cannot
// be read.
WindowPos cmp_pixelpos(const rt::Value& outer, const rt::Value& bars);
// Measures the decorations and saves `wind` in the MAT-file `fname` (".mat" added).
void cmp_screensetting(const std::string& fname);
// The four decoration sizes, measured on a test figure, each printed as it is found.
rt::Value getborderwidth();

// Moves a window so that its corner `corner` ("lu", "ld", "ru", "rd", any case; default "lu")
// lies at the pointer, kept on the screen; the window keeps its size. `win` 0 (or an empty
// value) is the current figure. An unknown corner raises ": Invalid argument for input
// variable corner" and leaves the window where it is.
void popuplocation(gfx::Handle win = 0, const std::string& corner = "lu");
// The run-time calling forms: (), (win), (win, corner); an empty win is the current figure.
void popuplocation(const rt::ValueList& args);

}  // namespace pelmora
