#include "mainwindow/panels/panelcallbacks.h"

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/workspace_store.h"
#include "runtime/error.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "runtime/strings.h"
#include "runtime/substruct.h"
#include "vokutils/undo.h"
#include "vokutils/vokparse.h"

namespace pelmora {

namespace {
using rt::Value;
using rt::ValueList;

constexpr const char* kBackgroundLabel = "Modify Background layer";

// The control a callback runs for: its source, or the running callback's object.
gfx::Handle sourceControl(const Value& obj) {
  const Value h = obj.isEmpty() ? gfx::gcbo() : obj;
  if (h.isEmpty() || !h.isNumeric() || !gfx::ishandle(h.scalarValue()))
    throw rt::Error("The field that was edited no longer exists");
  return h.scalarValue();
}

// Reads the typed field and prints both results, accepted or not.
FieldValue readField(const Value& obj) {
  const FieldValue r = vokparse(sourceControl(obj));
  rt::display("val", r.val);
  rt::display("ok", Value(r.ok ? 1.0 : 0.0));
  return r;
}

// An accepted entry of a typed field stored at `parent`.<fldname> of the workspace.
void storeFieldEntry(const Value& obj, rt::Chain path, const std::string& fldname) {
  if (fldname.empty()) throw rt::Error("Not enough input arguments.");
  const gfx::Handle hwin = mainwindow_handle();
  const FieldValue r = readField(obj);
  if (!r.ok) return;
  path.push_back(rt::Subscript::field(fldname));
  store_workspace(hwin, path, r.val, "Change field " + fldname);
}

// One change of the GUI options store (application data "undodata" of the main window), shown
// at once; the store goes back only when the display succeeded.
void storeOption(const char* field, const Value& value) {
  const gfx::Handle hwin = mainwindow_handle();
  Value store = gfx::getappdata(hwin, "undodata");
  store = voksubsasgn(store, {rt::Subscript::field(field)}, value);
  gfx::setappdata(hwin, "undodata", store);
}

}  // namespace

void parsefield(const Value& obj, const Value&, const std::string& fldname) {
  storeFieldEntry(obj, {rt::Subscript::field("network"), rt::Subscript::field("Option")}, fldname);
}

void parsesimopt(const Value& obj, const Value&, const std::string& fldname) {
  storeFieldEntry(obj, {rt::Subscript::field("siminput")}, fldname);
}

void dxfdata_set(const Value& obj, const Value&) {
  const FieldValue r = vokparse(sourceControl(obj));
  if (!r.ok) return;
  store_workspace(mainwindow_handle(), {rt::Subscript::field("dxf_config")}, r.val,
                  kBackgroundLabel);
}

void dxfdata_mod(const Value&, const Value&) {
  const gfx::Handle hwin = mainwindow_handle();
  Value config = gfx::get(hwin, "UserData").field("ud").field("data").field("dxf_config");
  if (config.isChar()) config = Value(besideworkspace(hwin, config.toString()));
  // The setup window is not modal: the workspace may change while it is open.
  const ValueList r = rt::Registry::feval("dxfview", {config}, 1);
  const Value file = r.empty() ? Value() : r.front();
  if (file.isEmpty() || !file.isChar()) return;
  store_workspace(mainwindow_handle(), {rt::Subscript::field("dxf_config")}, file,
                  kBackgroundLabel);
}

void dxfdata_show(const Value& obj, const Value&) {
  const Value v = gfx::get(sourceControl(obj), "Value");
  storeOption("geoshow", Value(!v.isEmpty() && v.scalarValue() != 0 ? 1.0 : 0.0));
}

void displaymode(const Value& obj, const Value&) {
  const gfx::Handle h = sourceControl(obj);
  const auto rows = gfx::textLines(gfx::get(h, "String"));
  const double sel = gfx::get(h, "Value").scalarValue();
  if (!(sel >= 1 && sel <= static_cast<double>(rows.size()))) return;
  storeOption("displaymode", Value(rt::deblank(rows[static_cast<std::size_t>(sel) - 1])));
}

void installPanelCallbacks() {
  // The field's name is the bound extra; a call without one names no field.
  const auto name = [](const Value& n) {
    return n.isChar() && !n.isEmpty() ? n.toString() : std::string();
  };
  rt::Registry::add("parsefield", -1, 0,
                    gfx::callable([name](const Value& src, const Value& evt, const Value& n) {
                      parsefield(src, evt, name(n));
                    }));
  rt::Registry::add("parsesimopt", -1, 0,
                    gfx::callable([name](const Value& src, const Value& evt, const Value& n) {
                      parsesimopt(src, evt, name(n));
                    }));
  const struct {
    const char* name;
    void (*fn)(const Value&, const Value&);
  } plain[] = {{"dxfdata_set", dxfdata_set},
               {"dxfdata_mod", dxfdata_mod},
               {"dxfdata_show", dxfdata_show},
               {"displaymode", displaymode}};
  for (const auto& p : plain) rt::Registry::add(p.name, -1, 0, gfx::callable(p.fn));
}

}  // namespace pelmora
