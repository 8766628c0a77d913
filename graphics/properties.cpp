// get and set: value checks, computed properties and the side effects of setting.
#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/callbacks.h"
#include "graphics/geometry.h"
#include "graphics/model_state.h"

namespace gfx {

using namespace detail;

namespace {

// Being marked as not returning matters: checkValue relies on it to leave a case without a return
// or break.
[[noreturn]] void badValue(const Object& o, const PropDef& def) {
  throw rt::Error("Bad property value found.\nObject Name :  " + std::string(typeName(o.type)) +
                  "\nProperty Name : '" + def.name + "'.");
}

bool isNumberLike(const Value& v) {
  return v.isDenseNumberLike() && !v.isChar();
}

// The order is part of the contract: eight single letters first, then the eight long names, which
// colorFromName searches from index 8.
const std::pair<const char*, std::array<double, 3>> kColorNames[] = {
    {"y", {1, 1, 0}},      {"m", {1, 0, 1}},       {"c", {0, 1, 1}},     {"r", {1, 0, 0}},
    {"g", {0, 1, 0}},      {"b", {0, 0, 1}},       {"w", {1, 1, 1}},     {"k", {0, 0, 0}},
    {"yellow", {1, 1, 0}}, {"magenta", {1, 0, 1}}, {"cyan", {0, 1, 1}},  {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},  {"blue", {0, 0, 1}},    {"white", {1, 1, 1}}, {"black", {0, 0, 0}},
};

}  // namespace

// A colour letter or name as an RGB row (empty when the text is no colour).
Value colorFromName(std::string_view name) {
  const std::string n = lower(name);
  if (n.empty()) return Value();
  for (const auto& [cn, rgb] : kColorNames)
    if (n == cn) return Value::row({rgb[0], rgb[1], rgb[2]});
  // Unique beginnings of the long names ("bla" black, "blu" blue).
  Value found;
  int count = 0;
  // Exact matches have returned already, so "b" is blue although two long names begin with it.
  // "bl" fits both black and blue, counts 2 and gives an empty result.
  for (std::size_t i = 8; i < std::size(kColorNames); ++i) {
    const std::string full = kColorNames[i].first;
    if (full.compare(0, n.size(), n) == 0) {
      const auto& rgb = kColorNames[i].second;
      found = Value::row({rgb[0], rgb[1], rgb[2]});
      ++count;
    }
  }
  return count == 1 ? found : Value();
}

namespace detail {

// Returns the form of v that is to be stored, or raises. It changes nothing in the object, which
// lets checkPropertyValue run it on a bare probe.
Value checkValue(const Object& o, const PropDef& def, const Value& v) {
  switch (def.kind) {
    case Kind::Any:
      return v;
    case Kind::Enum:
      if (!v.isChar() || v.rows() > 1) badValue(o, def);
      return Value(matchChoice(def, v.toString(), o.type));
    case Kind::Color: {
      if (v.isChar()) {
        if (v.rows() > 1) badValue(o, def);
        const std::string s = v.toString();
        const std::string l = lower(s);
        // An exact choice of the property comes before colour names, and colour names come before
        // the looser matchChoice, so a shortened choice cannot hide a colour.
        for (const std::string& c : def.choices)
          if (l == c) return Value(c);
        Value rgb = colorFromName(s);
        if (!rgb.isEmpty()) return rgb;
        if (!def.choices.empty()) {
          // A failed match is swallowed here so that the caller gets the general bad value message
          // below.
          try {
            return Value(matchChoice(def, s, o.type));
          } catch (const rt::Error&) {
          }
        }
        badValue(o, def);
      }
      if (!isNumberLike(v) || v.numel() != 3) badValue(o, def);
      Value rgb = Value::zeros(1, 3);
      for (std::size_t i = 0; i < 3; ++i) {
        const double c = v.numAt0(i);
        // Written as a negated range test so that NaN is rejected too.
        if (!(c >= 0 && c <= 1)) badValue(o, def);
        rgb.setNumAt0(i, c);
      }
      return rgb;
    }
    case Kind::Number:
      if (!isNumberLike(v)) badValue(o, def);
      // A count of zero or less in the definition means that any number of elements is accepted.
      if (def.numel > 0 && int(v.numel()) != def.numel) badValue(o, def);
      return v.isDouble() ? v : v.as(rt::ClassId::Double);
    case Kind::Text:
      if (v.isChar() || v.isCell()) return v;
      if (isNumberLike(v)) {
        // Numbers given as texts are shown as their default text form.
        if (v.isEmpty()) return Value("");
        std::string s;
        for (std::size_t i = 0; i < v.numel(); ++i) {
          char buf[64];
          const double x = v.numAt0(i);
          // Whole numbers below 1e15 keep all their digits, others get four significant ones:
          // 123456 stays "123456" and 2.34567 becomes "2.346". Several elements are joined by two
          // spaces.
          if (x == std::floor(x) && std::fabs(x) < 1e15)
            std::snprintf(buf, sizeof buf, "%.0f", x);
          else
            std::snprintf(buf, sizeof buf, "%.4g", x);
          if (i) s += "  ";
          s += buf;
        }
        return Value(s);
      }
      badValue(o, def);
    case Kind::Handle:
      // Empty is a valid handle value and clears the property; anything else must be one live
      // handle.
      if (v.isEmpty()) return Value();
      if (!isNumberLike(v) || v.numel() != 1 || !ishandle(v.numAt0(0))) badValue(o, def);
      return Value(v.numAt0(0));
    case Kind::Callback:
      if (!isCallbackValue(v)) badValue(o, def);
      return v;
  }
  return v;
}

}  // namespace detail

namespace {

std::string unitsOf(const Object& o) {
  return rawText(o, "Units");
}

// Patch faces and vertices follow XData/YData (one polygon per column) and the other way.
void syncPatchFromData(Object& o) {
  const Value& xd = raw(o, "XData");
  const Value& yd = raw(o, "YData");
  // XData and YData are set one after the other, so their sizes may differ in between. The faces
  // are emptied until both fit, rather than built from mismatched data.
  if (xd.isEmpty() || yd.isEmpty() || xd.numel() != yd.numel()) {
    setRaw(o, "Faces", Value());
    setRaw(o, "Vertices", Value());
    return;
  }
  // A vector is a single polygon whether it is a row or a column; a matrix holds one polygon per
  // column.
  const std::size_t rows = xd.isVector() ? xd.numel() : xd.rows();
  const std::size_t cols = xd.isVector() ? 1 : xd.cols();
  const std::size_t n = rows * cols;
  Value verts = Value::zeros(n, 2);
  Value faces = Value::zeros(cols, rows);
  // Typed buffers: a patch of many faces (a background-map group) is filled in one pass.
  double* v = verts.mutableData<double>();
  if (xd.isDouble() && yd.isDouble()) {
    std::copy_n(xd.data<double>(), n, v);
    // Storage runs by column: the first n values are the x coordinates, the next n the y
    // coordinates.
    std::copy_n(yd.data<double>(), n, v + n);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      v[k] = xd.numAt0(k);
      v[n + k] = yd.numAt0(k);
    }
  }
  double* f = faces.mutableData<double>();
  // Vertex numbers are 1-based and no vertex is shared between faces. With 4 rows and 2 columns,
  // the second face is 5, 6, 7, 8.
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) f[r * cols + c] = double(c * rows + r + 1);
  // Stored with setRaw, since going through setProperty would start the opposite conversion in
  // syncPatchFromFaces.
  setRaw(o, "Vertices", std::move(verts));
  setRaw(o, "Faces", std::move(faces));
}

void syncPatchFromFaces(Object& o) {
  const Value& f = raw(o, "Faces");
  const Value& v = raw(o, "Vertices");
  // Until both parts are there, the coordinate data stays as it was. Vertices need two columns;
  // further ones are not read here.
  if (f.isEmpty() || v.isEmpty() || v.cols() < 2) return;
  const std::size_t nf = f.rows(), nv = f.cols();
  Value xd = Value::zeros(nv, nf), yd = Value::zeros(nv, nf);
  for (std::size_t i = 0; i < nf; ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      const double idx = f.numAt0(j * nf + i);
      double x = std::nan(""), y = std::nan("");
      // An index outside the vertex list gives a NaN corner. The same holds for a NaN index, which
      // fails both comparisons, so faces with fewer corners can be padded with NaN.
      if (idx >= 1 && idx <= double(v.rows())) {
        x = v.numAt0(std::size_t(idx) - 1);
        y = v.numAt0(v.rows() + std::size_t(idx) - 1);
      }
      xd.setNumAt0(i * nv + j, x);
      yd.setNumAt0(i * nv + j, y);
    }
  setRaw(o, "XData", xd);
  setRaw(o, "YData", yd);
}

// Checks everything before touching the tree: the new parent must exist, be of a type that may
// hold this object, and not lie below it.
void reparent(Object& o, Handle newParent) {
  Object* p = object(newParent);
  if (!p) throw rt::Error("Invalid handle");
  const Type pt = p->type;
  bool ok = false;
  switch (o.type) {
    case Type::Figure:
      ok = pt == Type::Root;
      break;
    case Type::Axes:
    case Type::UIControl:
    case Type::UIContextMenu:
      ok = pt == Type::Figure;
      break;
    case Type::UIMenu:
      ok = pt == Type::Figure || pt == Type::UIMenu || pt == Type::UIContextMenu;
      break;
    case Type::Root:
      ok = false;
      break;
    default:
      ok = pt == Type::Axes;
      break;
  }
  // Climbs from the new parent to the root. Meeting the object itself on the way would mean a
  // cycle, for example a menu moved into its own submenu.
  for (Object* a = p; a && ok; a = a->type == Type::Root ? nullptr : object(a->parent))
    if (a->handle == o.handle) ok = false;
  if (!ok) badValue(o, typeTable(o.type).props[typeTable(o.type).find("Parent")]);
  // Returning here keeps the object's place among its siblings when the parent does not change.
  if (o.parent == newParent) return;
  detach(o.handle);
  attach(*p, o.handle);
}

void reorderChildren(Object& o, const Value& v) {
  // The new order names the visible children, newest first; hidden ones keep their places.
  std::vector<Handle> visible = children(o.handle);
  std::vector<double> order = v.toDoubles();
  // Comparing sorted copies rejects missing, repeated, foreign and hidden handles in one test, and
  // also ensures that the loop below has a value for each visible slot.
  std::vector<double> a = visible, b = order;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b) throw rt::Error("Children may only be set to a permutation of itself");
  std::size_t next = 0;
  // Children are stored oldest first, so the walk goes backwards. With 11, 12, 13 stored and 12
  // hidden, the order 13, 11 changes nothing, while 11, 13 stores 13, 12, 11.
  for (auto it = o.kids.rbegin(); it != o.kids.rend(); ++it)
    if (handleVisible(*it)) *it = order[next++];
}

// The object must already be a child of its parent, since it is searched there and taken out
// without a check.
void setMenuPosition(Object& o, const Value& v) {
  Object& p = *object(o.parent);
  std::vector<Handle> menus;
  for (Handle k : p.kids)
    if (object(k)->type == Type::UIMenu) menus.push_back(k);
  menus.erase(std::find(menus.begin(), menus.end(), o.handle));
  const double want = v.scalarValue();
  // The wanted position is 1-based and clamped: below 1 means first, beyond the end means last.
  // The size is that of the other menus, so moving the first of three to position 3 puts it after
  // both of them.
  std::size_t pos = want < 1 ? 0 : std::min<std::size_t>(std::size_t(want) - 1, menus.size());
  menus.insert(menus.begin() + pos, o.handle);
  // The menus take the slots menus had among the children, in the new order.
  std::size_t m = 0;
  for (Handle& k : p.kids)
    if (object(k)->type == Type::UIMenu) k = menus[m++];
}

// Counts the menus up to and including this one, hidden ones too, which gives the 1-based position
// that setMenuPosition accepts.
double menuPosition(const Object& o) {
  const Object& p = *object(o.parent);
  double n = 0;
  for (Handle k : p.kids) {
    if (object(k)->type == Type::UIMenu) ++n;
    if (k == o.handle) return n;
  }
  return n;
}

}  // namespace

namespace detail {

// The index must come from the object's own type table. Properties with side effects or rules of
// their own have a branch here, and the rest go through checkValue. Listeners are notified at the
// end, so a value that raises is not announced.
void setProperty(Object& o, int index, const Value& v) {
  const PropDef& def = o.table->props[index];
  const std::string& name = def.name;
  if (def.readOnly)
    throw rt::Error("Attempt to modify a property that is read-only.\nObject Name :  " +
                    std::string(typeName(o.type)) + "\nProperty Name :  '" + name + "'.");
  if (name == "Parent") {
    if (v.isEmpty() || !isNumberLike(v)) badValue(o, def);
    reparent(o, v.scalarValue());
  } else if (name == "Children") {
    reorderChildren(o, v);
  } else if (name == "Units" && o.type != Type::Root) {
    const std::string to = checkValue(o, def, v).toString();
    const std::string from = unitsOf(o);
    const int pi = propIndex(o.type, "Position");
    // A change of units keeps the object where it is by converting its position. Text in data
    // units is left out here because that conversion needs the scales of the axes.
    if (pi >= 0 && from != to && o.props[pi].numel() == 4 &&
        !(o.type == Type::Text && (from == "data" || to == "data"))) {
      o.props[pi] = convertPosition(o.props[pi], from, to, parentPixelSize(o.handle));
    } else if (pi >= 0 && o.type == Type::Text && from != to) {
      // Text positions are points: convert through the axes' pixel mapping.
      double px = 0, py = 0;
      // Without a pixel anchor the position numbers stay as they are and only the unit changes.
      if (textAnchorPixels(o, px, py)) {
        o.props[index] = Value(to);
        const Handle ax = axesOf(o.handle);
        const AxesMap m = axesMap(ax);
        Value pos = o.props[pi];
        // Offsets are taken from the corner of the axes box, so an anchor 50 pixels into a box 200
        // wide becomes 0.25 in normalized units. The data mapping takes the unshifted pixels
        // instead.
        double x = px - m.box.x, y = py - m.box.y;
        if (to == "data") {
          x = m.toDataX(px);
          y = m.toDataY(py);
        } else if (to == "normalized") {
          x /= m.box.w;
          y /= m.box.h;
        } else {
          const Size2 s = unitScale(to, {m.box.w, m.box.h});
          x /= s.w;
          y /= s.h;
        }
        // Only the first two elements are replaced, so a third coordinate survives the change of
        // units.
        pos.setNumAt0(0, x);
        pos.setNumAt0(1, y);
        o.props[pi] = pos;
      }
    }
    o.props[index] = Value(to);
  } else if (name == "CurrentFigure" && o.type == Type::Root) {
    const Value h = checkValue(o, def, v);
    if (!h.isEmpty() && typeOf(h.numAt0(0)) != Type::Figure) badValue(o, def);
    o.props[index] = h;
  } else if (name == "CurrentAxes") {
    const Value h = checkValue(o, def, v);
    // The axes must be direct children of this very object; axes of another figure are refused.
    if (!h.isEmpty() &&
        (typeOf(h.numAt0(0)) != Type::Axes || object(h.numAt0(0))->parent != o.handle))
      badValue(o, def);
    o.props[index] = h;
  } else if (name == "UIContextMenu") {
    const Value h = checkValue(o, def, v);
    if (!h.isEmpty() && typeOf(h.numAt0(0)) != Type::UIContextMenu) badValue(o, def);
    o.props[index] = h;
  } else if (name == "Position" && o.type == Type::UIMenu) {
    if (!isNumberLike(v) || v.numel() != 1) badValue(o, def);
    // Nothing is stored in the property itself: the position is the order among the siblings, and
    // getProperty computes it from there.
    setMenuPosition(o, v);
  } else if (name == "Position" && o.type == Type::Text) {
    if (!isNumberLike(v) || (v.numel() != 2 && v.numel() != 3)) badValue(o, def);
    // Two numbers are accepted as well, and the third coordinate is then 0.
    Value p = Value::zeros(1, 3);
    for (std::size_t i = 0; i < v.numel(); ++i) p.setNumAt0(i, v.numAt0(i));
    o.props[index] = p;
  } else {
    o.props[index] = checkValue(o, def, v);
    // Limits and ticks set by hand switch their mode to manual.
    if (o.type == Type::Axes && name.size() == 4 && name.substr(1) == "Lim") {
      const Value& l = o.props[index];
      if (!(l.numAt0(0) < l.numAt0(1))) badValue(o, def);
      setRaw(o, name + "Mode", Value("manual"));
    } else if (o.type == Type::Axes && (name == "XTick" || name == "YTick")) {
      // Without the switch to manual, getProperty would go on returning computed ticks and ignore
      // the ones just stored.
      setRaw(o, name + "Mode", Value("manual"));
    } else if (o.type == Type::Axes && name == "DataAspectRatio") {
      setRaw(o, "DataAspectRatioMode", Value("manual"));
    } else if (o.type == Type::Patch && (name == "XData" || name == "YData")) {
      syncPatchFromData(o);
    } else if (o.type == Type::Patch && (name == "Faces" || name == "Vertices")) {
      syncPatchFromFaces(o);
    }
  }
  notifyChanged(o.handle, name);
}

// Computed properties are sorted by their first letter, so a new one must go under the matching
// case; otherwise the stored value is returned.
Value getProperty(const Object& o, int index) {
  const PropDef& def = o.table->props[index];
  const std::string& name = def.name;
  switch (name[0]) {
    case 'T':
      if (name == "Type") return Value(typeName(o.type));
      break;
    case 'P':
      if (name == "Parent") return o.type == Type::Root ? Value() : Value(o.parent);
      if (name == "Position" && o.type == Type::UIMenu) return Value(menuPosition(o));
      break;
    case 'C':
      if (name == "Children") return handlesValue(children(o.handle));
      if (name == "CurrentFigure") {
        const Handle f = currentFigure();
        return f == 0 ? Value() : Value(f);
      }
      if (name == "CallbackObject") return gcbo();
      break;
    case 'B':
      if (name == "BeingDeleted") return Value(o.beingDeleted ? "on" : "off");
      break;
    case 'O':
      if (name == "OuterPosition") {
        // Computed in pixels first and converted to the object's units only when those differ.
        const Rect r = outerPixelPosition(o.handle);
        const Value px = Value::row({r.x, r.y, r.w, r.h});
        const std::string units = rawText(o, "Units");
        return units == "pixels" ? px
                                 : convertPosition(px, "pixels", units, parentPixelSize(o.handle));
      }
      break;
    case 'E':
      if (name == "Extent") return o.type == Type::Text ? textExtent(o) : controlExtent(o);
      break;
    case 'X':
    case 'Y':
      if (o.type == Type::Axes) {
        // Automatic limits are worked out at each read and not stored, so they follow the current
        // contents. The arithmetic turns 'X' into 'x' for autoLimits.
        if (name.size() == 4 && name.substr(1) == "Lim" && rawText(o, name + "Mode") == "auto")
          return autoLimits(o.handle, char(name[0] + 'a' - 'A'));
        if ((name == "XTick" || name == "YTick") && rawText(o, name + "Mode") == "auto") {
          const std::string ax(1, name[0]);
          // The limits are read through getProperty, not from storage, so that automatic ticks
          // match automatic limits.
          return autoTicks(getProperty(o, o.table->find(ax + "Lim")),
                           rawText(o, ax + "Scale") == "log");
        }
      }
      break;
    default:
      break;
  }
  return o.props[index];
}

}  // namespace detail

Value get(Handle h, std::string_view name) {
  const Object& o = objectOrRaise(h);
  return getProperty(o, o.table->find(name));
}

Value get(Handle h) {
  const Object& o = objectOrRaise(h);
  std::vector<std::pair<std::string, Value>> f;
  // Stored values and table entries share the same index. Reading through getProperty puts
  // computed properties in the record with their current values.
  for (std::size_t i = 0; i < o.props.size(); ++i)
    f.emplace_back(o.table->props[i].name, getProperty(o, int(i)));
  return Value::record(f);
}

Value getMany(const Value& handles, std::string_view name) {
  // One handle gives the bare value; none or several give a cell column, so callers must handle
  // both forms.
  if (handles.numel() == 1) return get(handles.numAt0(0), name);
  ValueList out;
  for (std::size_t i = 0; i < handles.numel(); ++i) out.push_back(get(handles.numAt0(i), name));
  return Value::cellCol(out);
}

Value getMany(const Value& handles, const std::vector<std::string>& ns) {
  const std::size_t n = handles.numel();
  ValueList cells(n * ns.size());
  // Handles run down the rows and names across the columns. With 3 handles, the second name of the
  // second handle goes to cell 1 * 3 + 1 = 4. The result is a cell array even for a single value.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < ns.size(); ++j) cells[j * n + i] = get(handles.numAt0(i), ns[j]);
  return Value::cellArray(rt::Dims(n, ns.size()), cells);
}

void set(Handle h, std::string_view name, const Value& v) {
  Object& o = objectOrRaise(h);
  setProperty(o, o.table->find(name), v);
}

// Pairs take effect one by one in the given order, so those before a failing pair remain set. A
// struct may stand in place of a pair and sets one property per field.
void set(Handle h, const ValueList& pairs) {
  std::size_t i = 0;
  while (i < pairs.size()) {
    const Value& a = pairs[i];
    if (a.isStruct()) {
      // Only the first element of a struct array is read, and an empty one sets nothing.
      for (std::size_t f = 0; f < a.numFields() && a.numel() > 0; ++f)
        set(h, a.fieldNames()[f], a.fieldAt0(0, f));
      ++i;
      continue;
    }
    if (!a.isChar() || i + 1 >= pairs.size())
      throw rt::Error("Invalid parameter/value pair arguments.");
    set(h, a.toString(), pairs[i + 1]);
    i += 2;
  }
}

void setMany(const Value& handles, const ValueList& args) {
  const std::vector<double> hs = handles.toDoubles();
  if (args.size() == 2 && args[0].isCell() && args[1].isCell()) {
    // set(H, {names}, {values}): row i of the values goes to handle i.
    const std::vector<std::string> names = args[0].cellTexts();
    const Value& vals = args[1];
    // One column is needed per name, and one row per handle or a single row for all. Three handles
    // and two names take a 3 by 2 or a 1 by 2 cell.
    if (vals.cols() != names.size() || (vals.rows() != hs.size() && vals.rows() != 1))
      throw rt::Error("Value cell array handle dimension must match handle vector length.");
    for (std::size_t i = 0; i < hs.size(); ++i)
      for (std::size_t j = 0; j < names.size(); ++j) {
        const std::size_t r = vals.rows() == 1 ? 0 : i;
        set(hs[i], names[j], vals.cellAt0(j * vals.rows() + r));
      }
    return;
  }
  // In the plain form all handles receive the same arguments, one handle after the other.
  for (double h : hs) set(h, args);
}

void setArgs(const ValueList& args) {
  if (args.empty()) throw rt::Error("Not enough input arguments.");
  setMany(args[0], ValueList(args.begin() + 1, args.end()));
}

// Tests a value without creating an object, using a probe that has just a type and its table. The
// extra rules in setProperty, such as read-only properties or ascending limits, are not covered.
void checkPropertyValue(Type t, std::string_view name, const Value& v) {
  Object probe;
  probe.type = t;
  probe.table = &typeTable(t);
  detail::checkValue(probe, probe.table->props[probe.table->find(name)], v);
}

// A dead handle gives false here, whereas get and set go through objectOrRaise.
bool isprop(Handle h, std::string_view name) {
  const Object* o = object(h);
  return o && o->table->tryFind(name) >= 0;
}

}  // namespace gfx
