// Functions by name: the registry behind feval, function references and the command strings
// that callbacks hold.
//
// Implemented in runtime/registry.cpp (the registry, function references, callFunction) and
// runtime/command.cpp (command strings, evalCommand, runCallback).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace rt {

// Declared numbers of inputs and outputs: k for exactly k, -1 for a variable list only,
// -(k+1) for k fixed ones followed by a variable list.
struct FunctionInfo {
  std::string name;
  int nargin = -1;
  int nargout = -1;
  Callable fn;
};

class Registry {
 public:
  static void add(std::string name, int nargin, int nargout, Callable fn);
  static bool has(std::string_view name);
  // nullptr when the name is not registered; valid until the name is removed or added again.
  static const FunctionInfo* find(std::string_view name);
  // Calls a registered function; raises "Undefined function '%s'." for an unknown name,
  // "Too many input arguments." / "Too many output arguments." when the call exceeds the
  // declared counts, and "One or more output arguments not assigned during call to '%s'." when
  // the function gives fewer outputs than asked for. At most max(nargout, 1) outputs come back.
  static ValueList feval(std::string_view name, const ValueList& args, int nargout = 0);
  // The checks and call of feval on an entry already at hand.
  static ValueList invoke(const FunctionInfo& info, const ValueList& args, int nargout);
  static void remove(std::string_view name);
  // Registered names in sorted order.
  static std::vector<std::string> names();
};

// A name that a layer's code reaches through the registry (a by-name call or a command string it
// installs). `optional`: the caller checks for it first and works without it, because only some
// programs provide it. Each layer lists its uses in its register.h, so that a test of the whole
// system can resolve them all.
struct NameUse {
  std::string_view name;
  bool optional = false;
};

// A function reference to a registered name with bound extra arguments. Its target stays
// empty: the name is resolved through the registry at each call, with its declared counts.
Value functionRef(std::string name, ValueList extras = {});
// A function reference that carries its target directly (no lookup, no declared counts);
// `name` is its readable name.
Value functionRef(std::string name, Callable target, ValueList extras = {});
// The readable name of a function reference.
std::string func2str(const Value& f);
// Calls a function reference or a name: f(args..., extras...). Anything else raises
// "Argument must contain a string or function_handle.".
ValueList callFunction(const Value& f, const ValueList& args, int nargout = 0);

// What a command string may refer to besides registered functions: the objects of the
// callback that runs it and the three built-ins, which the graphics layer provides. A built-in
// whose hook is empty falls back to a registered function of the same name.
struct CommandContext {
  Value gcbo;  // the object whose callback runs ([] outside callbacks)
  Value gcbf;  // its figure
  std::function<Value()> gcf;
  std::function<void(const ValueList&)> set;
  std::function<void(const ValueList&)> del;
  std::function<void(const ValueList&)> close;
};

// Runs a command string of the forms the system installs in callbacks (statements separated by
// "," or ";": `name`, `name(args)` with numbers, quoted texts, gcbo/gcbf/gcf and [], `name word`,
// and set/delete/close). Anything else raises; text is never evaluated as an expression. The
// whole string is parsed and every name checked before the first statement runs, so a string
// that raises for its form or an unknown name calls nothing.
void evalCommand(std::string_view command, const CommandContext& context);
// The same with the context of the process's provider (an empty context when none is set).
void evalCommand(std::string_view command);
// Installs the provider of the context for evalCommand(command) (the graphics layer's current
// callback objects and built-ins); returns the previous one.
using CommandContextProvider = std::function<CommandContext()>;
CommandContextProvider setCommandContextProvider(CommandContextProvider provider);

// Runs a callback value: a command string (evalCommand), a function reference or name called as
// f(args..., extras...), or a cell {f, extra1, ...} called as f(args..., extra1, ...). An empty
// value does nothing; anything else raises "Invalid callback.".
void runCallback(const Value& callback, const ValueList& args, const CommandContext& context);

}  // namespace rt
