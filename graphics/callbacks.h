// The one dispatcher every callback runs through.
//
// A callback value is a command string (run by the run-time's command-string parser with
// gcbo, gcbf, gcf, set, delete and close bound to the model), a function reference called
// f(source, event), or a cell {reference, extras...} called f(source, event, extras...).
// While it runs gcbo and gcbf name the source and its figure. An error escaping the callback
// is printed on the console and ends that callback only.
//
// Also the one family that turns a C++ function into a callback value or a registered
// function: gfx::callable(fn) for the registry, gfx::callback(name, fn, extras) for a
// reference that carries fn, gfx::boundCallback(name, extras) for the cell of a registered
// name, and the argument pickers gfx::arg, gfx::requiredArg and gfx::numberArg.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

// ---- callback values from C++ functions --------------------------------------------------
//
// A callback is called f(source, event, extras...); a command string's call `name(1)` passes
// its arguments alone. The pickers read that list by 0-based position.

// The argument at position i, or [] when the call has fewer.
const Value& arg(const ValueList& args, std::size_t i);
// The argument at position i, which the call must have: raises "Not enough input arguments."
// when it has fewer.
const Value& requiredArg(const ValueList& args, std::size_t i);
// The argument at position i as a number, or fallback when it is missing or [].
double numberArg(const ValueList& args, std::size_t i, double fallback);

namespace callback_detail {

template <class F>
struct Signature : Signature<decltype(&std::decay_t<F>::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

// One parameter of fn from the argument at position i: a Value as it comes ([] when missing);
// the source as a handle (0 when missing or []); a number, handle, whole number, flag, text or
// list of numbers converted from an argument the call must have.
template <class P>
decltype(auto) pick(const ValueList& a, std::size_t i) {
  using T = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<T, Value>) {
    return arg(a, i);
  } else if constexpr (std::is_same_v<T, bool>) {
    return requiredArg(a, i).isTrue();
  } else if constexpr (std::is_same_v<T, int>) {
    return static_cast<int>(requiredArg(a, i).scalarValue());
  } else if constexpr (std::is_same_v<T, double>) {
    // The source as a handle is 0 when the call has none.
    return i == 0 ? numberArg(a, 0, 0) : requiredArg(a, i).scalarValue();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return requiredArg(a, i).toString();
  } else if constexpr (std::is_same_v<T, std::vector<double>>) {
    return requiredArg(a, i).toDoubles();
  } else {
    static_assert(sizeof(T) == 0, "no argument conversion for this parameter type");
  }
}

template <class F, class Params, std::size_t... I>
decltype(auto) apply(const F& fn, const ValueList& a, std::index_sequence<I...>) {
  return fn(pick<std::tuple_element_t<I, Params>>(a, I)...);
}

template <class F>
ValueList call(const F& fn, const ValueList& a) {
  using Sig = Signature<F>;
  using Params = typename Sig::Params;
  constexpr std::size_t n = std::tuple_size_v<Params>;
  if constexpr (n == 1 &&
                std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, Params>>, ValueList>) {
    // The whole list as it comes.
    if constexpr (std::is_void_v<typename Sig::Result>) {
      fn(a);
      return {};
    } else {
      return {Value(fn(a))};
    }
  } else if constexpr (std::is_void_v<typename Sig::Result>) {
    apply<F, Params>(fn, a, std::make_index_sequence<n>());
    return {};
  } else if constexpr (std::is_same_v<std::remove_cvref_t<typename Sig::Result>, ValueList>) {
    return apply<F, Params>(fn, a, std::make_index_sequence<n>());
  } else {
    return {Value(apply<F, Params>(fn, a, std::make_index_sequence<n>()))};
  }
}

}  // namespace callback_detail

// A registry entry or reference target calling fn, which takes either the whole argument list
// (const ValueList&) or one parameter per position, picked as callback_detail::pick does:
// fn(source, event) for a menu action, fn(source, event, extra, ...) for bound extras, typed
// extras (double, int, bool, std::string) converted. Extra arguments beyond fn's are ignored.
// fn gives nothing, one value (the first output) or a list of outputs.
template <class F>
rt::Callable callable(F fn) {
  return [fn = std::move(fn)](const ValueList& a, int) -> ValueList {
    return callback_detail::call(fn, a);
  };
}

// A callback value: a function reference named `name` that carries fn (see callable) with
// bound extras, called fn(source, event, extras...).
template <class F>
Value callback(std::string name, F fn, ValueList extras = {}) {
  return rt::functionRef(std::move(name), callable(std::move(fn)), std::move(extras));
}

// The cell {reference to the registered name, extras...}: a callback whose extras stay
// readable in the property, called name(source, event, extras...).
Value boundCallback(std::string name, ValueList extras = {});

}  // namespace gfx
