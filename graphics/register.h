// The names the graphics model provides to command strings and by-name calls.
//
// registerGraphicsFunctions adds them and installs the model's callback objects and built-ins
// (gcbo, gcbf, gcf, set, delete, close) as the run-time's command context. The display layer
// (graphics/qt) adds "icon" while it is installed.
#pragma once

#include "runtime/registry.h"

namespace gfx {

void registerGraphicsFunctions();

// Names this layer's command strings and by-name calls use.
inline constexpr rt::NameUse kGraphicsNamesCalled[] = {
    {"closereq"},  // the default CloseRequestFcn of figures
};

}  // namespace gfx
