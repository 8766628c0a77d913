// The one dispatcher every callback runs through.
//
// A callback value is a command string (run by the run-time's command-string parser with
// gcbo, gcbf, gcf, set, delete and close bound to the model), a function reference called
// f(source, event), or a cell {reference, extras...} called f(source, event, extras...).
// While it runs gcbo and gcbf name the source and its figure. An error escaping the callback
// is printed on the console and ends that callback only.
#pragma once

#include <stdexcept>

#include "graphics/object.h"
#include "runtime/registry.h"

namespace gfx {

// A failure of a scripted test implementation (a wait nothing can end, an unexpected
// dialog). Unlike run-time errors it is never caught by the dispatcher: it ends the test.
class ScriptFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Runs a callback of object source. makeCurrent: the source's figure becomes the current
// figure first (presses, menu choices and control callbacks do this).
void runCallback(Handle source, const Value& callback, const Value& event = Value(),
                 bool makeCurrent = true);
// Runs the named callback property of an object when it is set.
void runCallbackProperty(Handle source, std::string_view property, const Value& event = Value(),
                         bool makeCurrent = true);
// Whether a callback is running.
bool inCallback();
// Whether a value is an acceptable callback (empty, text, function reference, cell whose first
// element is a reference or a name).
bool isCallbackValue(const Value& v);

// The objects and built-ins a command string sees: those of the innermost running callback,
// or none outside callbacks. graphics/register.cpp installs it as the run-time's provider.
rt::CommandContext currentCommandContext();

}  // namespace gfx
