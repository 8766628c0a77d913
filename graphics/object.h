// The graphics and user-interface object model: a tree of objects (root, figures, axes,
// lines, patches, texts, rectangles, images, controls, menus, context menus) addressed by
// handles, with properties by name, application data and current objects. No toolkit is
// involved; a display layer observes the model through ModelListener and feeds user input
// back through the entry points of events.h.
//
// Handles are doubles, as the system stores them in values, user data and lists: the root is
// 0, figures are whole numbers (the lowest free one from 1), every other object has a
// non-integer handle.
//
// Search order (findobj, findall, get(h,'Children')): depth first, the object itself before
// its descendants, children newest first. Callers take the first match, so this order is
// part of the contract.
//
// Implemented in graphics/model.cpp (the registry of objects, creation, deletion, current
// objects), graphics/properties.cpp (get and set by name) and graphics/tables.cpp (the property
// tables of each type).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace gfx {

using rt::Value;
using rt::ValueList;
using Handle = double;

enum class Type {
  Root,
  Figure,
  Axes,
  Line,
  Patch,
  Text,
  Rectangle,
  Image,
  UIControl,
  UIMenu,
  UIContextMenu,
};

// The type name as the Type property reads it: "root", "figure", "axes", "line", ...
const char* typeName(Type t);

// What a property accepts.
enum class Kind {
  Any,       // any value
  Enum,      // one of the choices (abbreviations accepted, stored in full)
  Color,     // RGB triple in [0,1], a colour letter or name, or one of the choices ("none")
  Number,    // number-like array (numel fixed when PropDef::numel > 0)
  Text,      // char array or cell of texts
  Handle,    // a handle or empty
  Callback,  // empty, command string, function reference or cell {reference, extras...}
};

struct PropDef {
  std::string name;
  Value def;
  Kind kind = Kind::Any;
  std::vector<std::string> choices;
  bool readOnly = false;
  int numel = 0;  // for Kind::Number: required element count (0: any)
};

// The property table of one type, in the order get(h) lists the properties.
struct TypeTable {
  Type type;
  std::vector<PropDef> props;
  // Position of a property by name: case-insensitive, unique leading part, an exact name
  // winning over longer names it begins. Raises for no match or an ambiguous one.
  int find(std::string_view name) const;
  // -1 instead of raising.
  int tryFind(std::string_view name) const;
};

const TypeTable& typeTable(Type t);

// Resolves an enumerated value against the choices the same way names are matched; returns
// the full choice or raises.
std::string matchChoice(const PropDef& def, std::string_view value, Type type);

// One graphics object.
struct Object {
  Handle handle = 0;
  Type type = Type::Root;
  const TypeTable* table = nullptr;
  std::vector<Value> props;  // indexed as table->props
  Handle parent = 0;
  std::vector<Handle> kids;                            // oldest first; presented newest first
  std::vector<std::pair<std::string, Value>> appdata;  // insertion order
  bool beingDeleted = false;
  const Value& prop(int i) const { return props[i]; }
};

// Notified of every change so that a display layer can create, repaint and destroy widgets.
class ModelListener {
 public:
  virtual ~ModelListener() = default;
  virtual void created(Handle) {}
  virtual void changed(Handle, const std::string& /*property, full name*/) {}
  virtual void deleted(Handle) {}
  virtual void raised(Handle /*figure*/) {}
  virtual void drawnow() {}
};

// ---- the model -------------------------------------------------------------------------------

// Drops every object but a fresh root, clears current objects, timers and wait state.
void resetModel();
void addListener(ModelListener* l);
void removeListener(ModelListener* l);

bool ishandle(Handle h);
// Element-wise ishandle of a value of handles.
Value ishandle(const Value& handles);
Object* object(Handle h);         // nullptr for an invalid handle
Object& objectOrRaise(Handle h);  // raises "Invalid handle"
Type typeOf(Handle h);
// The figure an object lies in (0 for the root, h for a figure).
Handle figureOf(Handle h);
// The axes an object lies in (0 when none).
Handle axesOf(Handle h);

// Creates an object of a type with property pairs (names matched as for set; a record of
// pairs is accepted too). Without "Parent" a figure goes under the root, axes, controls and
// menus under the current figure and axes children under the current axes, creating them
// when there are none. Runs CreateFcn.
Handle create(Type t, const ValueList& args = {});
Handle figure(const ValueList& args = {});
// figure(h): makes h current and raises it (creates figure h when h is a free whole number).
Handle figure(Handle h);
Handle axes(const ValueList& args = {});
void axes(Handle h);  // makes h the current axes of its figure and its figure current
Handle line(const ValueList& args = {});
Handle patch(const ValueList& args = {});
Handle text(const ValueList& args = {});
Handle rectangle(const ValueList& args = {});
Handle image(const ValueList& args = {});
Handle uicontrol(const ValueList& args = {});
Handle uimenu(const ValueList& args = {});
Handle uicontextmenu(const ValueList& args = {});

// Deletes the objects (invalid handles and empties are ignored), each with its descendants;
// DeleteFcn runs for every object, children before their parent, with BeingDeleted "on".
void deleteObjects(const Value& handles);
void deleteObject(Handle h);
// close(h): runs each figure's CloseRequestFcn; close() the current figure; close("all").
void close(const ValueList& args = {});
// The run-time's default close request: deletes the current figure.
void closereq();

// ---- properties ------------------------------------------------------------------------------

Value get(Handle h, std::string_view name);
// get(h) of all properties, as a record in table order.
Value get(Handle h);
// get(handles, name): a cell column for several handles, the value itself for one.
Value getMany(const Value& handles, std::string_view name);
// get(handles, {names}): a cell array, one row per handle, one column per name.
Value getMany(const Value& handles, const std::vector<std::string>& names);

void set(Handle h, std::string_view name, const Value& v);
// Pairs of name and value; a record in place of a name sets all its fields.
void set(Handle h, const ValueList& pairs);
// The run-time's set(H, ...) for a value of handles: the same pairs for every handle, or
// set(H, {names}, {values}) with one row of values per handle.
void setMany(const Value& handles, const ValueList& args);
// The run-time's set called with all arguments (handles first), as command strings call it.
void setArgs(const ValueList& args);

// Whether a property name (abbreviation allowed) exists for the type.
bool isprop(Handle h, std::string_view name);
// Raises the refusal that setting property `name` of an object of type t to v would raise,
// without any object: for checking stored styles before anything is drawn with them.
void checkPropertyValue(Type t, std::string_view name, const Value& v);

// Application data in insertion order.
void setappdata(Handle h, const std::string& name, const Value& v);
Value getappdata(Handle h, const std::string& name);  // [] when absent
Value getappdata(Handle h);                           // all entries as one record
bool isappdata(Handle h, const std::string& name);
void rmappdata(Handle h, const std::string& name);

// ---- tree and search ------------------------------------------------------------------------

// Children as get(h,'Children') lists them: newest first, without hidden handles (see
// visible()).
std::vector<Handle> children(Handle h);
// All children, hidden ones included, newest first.
std::vector<Handle> allChildren(Handle h);
// Whether a handle may be seen by findobj, gcf, gca and Children: HandleVisibility "on",
// "callback" while a callback runs, or the root's ShowHiddenHandles "on".
bool handleVisible(Handle h);

// Turns the root's ShowHiddenHandles "on" for its lifetime and puts the earlier setting back
// when it ends, on an error too:
//
//   { gfx::HiddenHandlesShown shown; ... findobj sees the hidden handles here ... }
class HiddenHandlesShown {
 public:
  HiddenHandlesShown();
  ~HiddenHandlesShown();
  HiddenHandlesShown(const HiddenHandlesShown&) = delete;
  HiddenHandlesShown& operator=(const HiddenHandlesShown&) = delete;

 private:
  Value saved_;
};

// findobj(args): optional handles first (the subtrees to search, the root when absent),
// then "-depth", d, and property/value pairs ("-property", name also works). Texts compare
// exactly and case-sensitively, other values by equality. Results in search order.
std::vector<Handle> findobj(const ValueList& args);
std::vector<Handle> findall(const ValueList& args);
// Convenience: every object (within root) whose Tag equals tag, in search order.
std::vector<Handle> findByTag(std::string_view tag, Handle within = 0, bool all = false);
Value handlesValue(const std::vector<Handle>& hs);  // column of handles ([] when none)

// ---- current objects -------------------------------------------------------------------------

Handle gcf();  // creates a figure when there is none
Handle gca();  // creates axes in gcf when it has none
Handle gco();  // the figure's CurrentObject (0 when none)
// The current figure without creating one (0 when none).
Handle currentFigure();
// The object whose callback runs and its figure (empty values outside callbacks).
Value gcbo();
Value gcbf();

// ---- small helpers shared by the model's families --------------------------------------------

// Equality used by findobj and waitfor: numbers by value, texts exactly, cells elementwise.
bool sameValue(const Value& a, const Value& b);
// Lower-case ASCII.
std::string lower(std::string_view s);
// A text property as lines (char matrix rows with trailing blanks removed, or cell texts).
std::vector<std::string> textLines(const Value& v);
// Whole model objects by handle for the listener and realisation layers (no visibility filter).
std::vector<Handle> allObjects();
void notifyChanged(Handle h, const std::string& prop);
void notifyRaised(Handle fig);
void notifyDrawnow();

}  // namespace gfx
