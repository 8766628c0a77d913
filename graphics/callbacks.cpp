#include "graphics/callbacks.h"

#include "graphics/model_state.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace gfx {

using namespace detail;

namespace {

rt::CommandContext contextFor(Handle source, Handle fig) {
  rt::CommandContext c;
  c.gcbo = ishandle(source) ? Value(source) : Value();
  c.gcbf = fig != 0 && ishandle(fig) ? Value(fig) : Value();
  c.gcf = [] { return Value(gcf()); };
  c.set = [](const ValueList& a) { setArgs(a); };
  c.del = [](const ValueList& a) {
    for (const Value& v : a) deleteObjects(v);
  };
  c.close = [](const ValueList& a) { close(a); };
  return c;
}

struct FramePush {
  explicit FramePush(CallbackFrame f) { state().callbacks.push_back(f); }
  ~FramePush() { state().callbacks.pop_back(); }
  FramePush(const FramePush&) = delete;
  FramePush& operator=(const FramePush&) = delete;
};

}  // namespace

bool inCallback() {
  return !state().callbacks.empty();
}

bool isCallbackValue(const Value& v) {
  if (v.isEmpty()) return true;
  if (v.isChar() || v.isFunction()) return true;
  if (v.isCell()) return v.cellAt0(0).isFunction() || v.cellAt0(0).isChar();
  return false;
}

void runCallback(Handle source, const Value& callback, const Value& event, bool makeCurrent) {
  if (callback.isEmpty()) return;
  const Handle fig = figureOf(source);
  if (makeCurrent && fig != 0 && ishandle(fig)) setRaw(*object(0), "CurrentFigure", Value(fig));
  FramePush frame({source, fig});
  try {
    rt::runCallback(callback, ValueList{Value(source), event}, contextFor(source, fig));
  } catch (const ScriptFailure&) {
    throw;
  } catch (const std::exception&) {
    // Whatever the callback raised ends it, the run-time's errors and failures of the
    // library alike ("Out of memory." for an allocation); the program goes on.
    rt::reportError();
  }
}

void runCallbackProperty(Handle source, std::string_view property, const Value& event,
                         bool makeCurrent) {
  Object* o = object(source);
  if (!o) return;
  const int i = o->table->tryFind(property);
  if (i < 0) return;
  const Value cb = o->props[i];
  runCallback(source, cb, event, makeCurrent);
}

const Value& arg(const ValueList& args, std::size_t i) {
  static const Value none;
  return i < args.size() ? args[i] : none;
}

const Value& requiredArg(const ValueList& args, std::size_t i) {
  if (i >= args.size()) throw rt::Error("Not enough input arguments.");
  return args[i];
}

double numberArg(const ValueList& args, std::size_t i, double fallback) {
  return i < args.size() && !args[i].isEmpty() ? args[i].scalarValue() : fallback;
}

Value boundCallback(std::string name, ValueList extras) {
  ValueList cell = {rt::functionRef(std::move(name))};
  cell.insert(cell.end(), extras.begin(), extras.end());
  return Value::cellRow(std::move(cell));
}

rt::CommandContext currentCommandContext() {
  const auto& cbs = state().callbacks;
  return cbs.empty() ? contextFor(-1, 0) : contextFor(cbs.back().object, cbs.back().figure);
}

}  // namespace gfx
