// The object registry, the tree, deletion, search and current objects.
#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/callbacks.h"
#include "graphics/model_state.h"
#include "graphics/waiting.h"

namespace gfx {

namespace detail {

ModelState& state() {
  static ModelState s;
  static bool initialised = false;
  if (!initialised) {
    initialised = true;
    auto root = std::make_unique<Object>();
    root->handle = 0;
    root->type = Type::Root;
    root->table = &typeTable(Type::Root);
    for (const PropDef& d : root->table->props) root->props.push_back(d.def);
    s.objects.emplace(0.0, std::move(root));
  }
  return s;
}

void storeObject(std::unique_ptr<Object> o) {
  ModelState& s = state();
  const Handle h = o->handle;
  if (h != std::floor(h)) {
    const std::size_t k = std::size_t(std::floor(h));
    if (s.byCounter.size() <= k) s.byCounter.resize(k + 1024, nullptr);
    s.byCounter[k] = o.get();
  }
  s.objects.emplace(h, std::move(o));
}

void eraseObject(Handle h) {
  ModelState& s = state();
  if (h != std::floor(h)) {
    const std::size_t k = std::size_t(std::floor(h));
    if (k < s.byCounter.size()) s.byCounter[k] = nullptr;
  }
  s.objects.erase(h);
}

int propIndex(Type t, std::string_view exactName) {
  const auto& props = typeTable(t).props;
  for (std::size_t i = 0; i < props.size(); ++i)
    if (props[i].name == exactName) return int(i);
  return -1;
}

namespace {
// Cache of exact-name lookups per type: the hot paths (findobj by Tag, drawing) ask for the
// same few names over and over.
int cachedIndex(Type t, std::string_view name) {
  static std::vector<std::pair<std::string, std::array<int, 11>>> cache;
  for (auto& [n, idx] : cache)
    if (n == name) return idx[int(t)];
  std::array<int, 11> idx{};
  for (int k = 0; k < 11; ++k) idx[k] = propIndex(Type(k), name);
  cache.emplace_back(std::string(name), idx);
  return idx[int(t)];
}
}  // namespace

const Value& raw(const Object& o, std::string_view exactName) {
  static const Value empty;
  const int i = cachedIndex(o.type, exactName);
  return i >= 0 ? o.props[i] : empty;
}

void setRaw(Object& o, std::string_view exactName, Value v) {
  const int i = cachedIndex(o.type, exactName);
  if (i >= 0) o.props[i] = std::move(v);
}

std::string rawText(const Object& o, std::string_view exactName) {
  const Value& v = raw(o, exactName);
  if (!v.isChar() || v.rows() > 1) return {};
  return v.toString();
}

bool rawIs(const Object& o, std::string_view exactName, std::string_view ascii) {
  const Value& v = raw(o, exactName);
  if (!v.isChar() || v.numel() != ascii.size()) return false;
  const char16_t* d = v.data<char16_t>();
  for (std::size_t i = 0; i < ascii.size(); ++i)
    if (d[i] != char16_t(ascii[i])) return false;
  return true;
}

bool rawOn(const Object& o, std::string_view exactName) {
  return rawIs(o, exactName, "on");
}

void attach(Object& parent, Handle child) {
  parent.kids.push_back(child);
  if (Object* c = object(child)) c->parent = parent.handle;
}

void detach(Handle child) {
  Object* c = object(child);
  if (!c) return;
  if (Object* p = object(c->parent)) {
    auto it = std::find(p->kids.begin(), p->kids.end(), child);
    if (it != p->kids.end()) p->kids.erase(it);
  }
}

}  // namespace detail

using namespace detail;

// ---- helpers ---------------------------------------------------------------------------------

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::vector<std::string> textLines(const Value& v) {
  std::vector<std::string> out;
  if (v.isChar()) {
    if (v.isEmpty()) return out;
    for (std::string r : v.charRows()) {
      while (!r.empty() && r.back() == ' ') r.pop_back();
      out.push_back(r);
    }
  } else if (v.isCell()) {
    for (std::size_t i = 0; i < v.numel(); ++i) {
      const Value& c = v.cellAt0(i);
      if (c.isChar()) {
        for (const std::string& r : textLines(c)) out.push_back(r);
        if (c.isEmpty()) out.push_back("");
      }
    }
  }
  return out;
}

bool sameValue(const Value& a, const Value& b) {
  if (a.isChar() != b.isChar()) return a.isEmpty() && b.isEmpty();
  if (a.isCell() || b.isCell()) {
    if (!a.isCell() || !b.isCell() || a.dims() != b.dims()) return false;
    for (std::size_t i = 0; i < a.numel(); ++i)
      if (!sameValue(a.cellAt0(i), b.cellAt0(i))) return false;
    return true;
  }
  if (a.isDenseNumberLike() && b.isDenseNumberLike()) {
    if (a.isEmpty() && b.isEmpty()) return true;
    if (a.dims() != b.dims()) return false;
    for (std::size_t i = 0; i < a.numel(); ++i)
      if (a.numAt0(i) != b.numAt0(i)) return false;
    return true;
  }
  if (a.isFunction() && b.isFunction()) return a.functionRef().name == b.functionRef().name;
  return false;
}

Value handlesValue(const std::vector<Handle>& hs) {
  if (hs.empty()) return Value();
  return Value::col(std::span<const double>(hs.data(), hs.size()));
}

std::vector<Handle> allObjects() {
  std::vector<Handle> out;
  for (auto& [h, o] : state().objects) out.push_back(h);
  std::sort(out.begin(), out.end());
  return out;
}

void addListener(ModelListener* l) {
  state().listeners.push_back(l);
}
void removeListener(ModelListener* l) {
  auto& v = state().listeners;
  v.erase(std::remove(v.begin(), v.end(), l), v.end());
}
void notifyChanged(Handle h, const std::string& prop) {
  for (ModelListener* l : state().listeners) l->changed(h, prop);
}
void notifyRaised(Handle fig) {
  for (ModelListener* l : state().listeners) l->raised(fig);
}
void notifyDrawnow() {
  for (ModelListener* l : state().listeners) l->drawnow();
}

// ---- registry --------------------------------------------------------------------------------

void resetModel() {
  ModelState& s = state();
  std::vector<ModelListener*> keep = s.listeners;
  s.objects.clear();
  s.byCounter.clear();
  s.callbacks.clear();
  s.resumed.clear();
  s.nextCounter = 1;
  auto root = std::make_unique<Object>();
  root->handle = 0;
  root->type = Type::Root;
  root->table = &typeTable(Type::Root);
  for (const PropDef& d : root->table->props) root->props.push_back(d.def);
  s.objects.emplace(0.0, std::move(root));
  s.listeners = keep;
  resetWaiting();
}

Object* object(Handle h) {
  ModelState& s = state();
  if (h > 0 && h != std::floor(h)) {
    const double k = std::floor(h);
    if (k < double(s.byCounter.size())) {
      Object* o = s.byCounter[std::size_t(k)];
      return o && o->handle == h ? o : nullptr;
    }
    return nullptr;
  }
  auto& objs = s.objects;
  auto it = objs.find(h);
  return it == objs.end() ? nullptr : it->second.get();
}

Object& objectOrRaise(Handle h) {
  Object* o = object(h);
  if (!o) throw rt::Error("Invalid handle");
  return *o;
}

bool ishandle(Handle h) {
  return std::isfinite(h) && object(h) != nullptr;
}

Value ishandle(const Value& handles) {
  if (!handles.isDenseNumberLike() || handles.isChar()) return Value(false);
  std::vector<bool> r;
  for (std::size_t i = 0; i < handles.numel(); ++i) r.push_back(ishandle(handles.numAt0(i)));
  std::unique_ptr<bool[]> b(new bool[r.size()]);
  for (std::size_t i = 0; i < r.size(); ++i) b[i] = r[i];
  return Value::logicalArray(handles.dims(), std::span<const bool>(b.get(), r.size()));
}

Type typeOf(Handle h) {
  return objectOrRaise(h).type;
}

Handle figureOf(Handle h) {
  Object* o = object(h);
  while (o && o->type != Type::Figure && o->type != Type::Root) o = object(o->parent);
  return o && o->type == Type::Figure ? o->handle : 0;
}

Handle axesOf(Handle h) {
  Object* o = object(h);
  while (o && o->type != Type::Axes && o->type != Type::Figure && o->type != Type::Root)
    o = object(o->parent);
  return o && o->type == Type::Axes ? o->handle : 0;
}

// ---- visibility and search -------------------------------------------------------------------

bool handleVisible(Handle h) {
  const Object* o = object(h);
  if (!o) return false;
  if (o->type == Type::Root) return true;
  if (rawIs(*o, "HandleVisibility", "on")) return true;
  if (rawOn(*object(0), "ShowHiddenHandles")) return true;
  return rawIs(*o, "HandleVisibility", "callback") && !state().callbacks.empty();
}

HiddenHandlesShown::HiddenHandlesShown() : saved_(get(0, "ShowHiddenHandles")) {
  set(0, "ShowHiddenHandles", Value("on"));
}

HiddenHandlesShown::~HiddenHandlesShown() {
  try {
    set(0, "ShowHiddenHandles", saved_);
  } catch (...) {
    // A destructor must not raise.
  }
}

std::vector<Handle> allChildren(Handle h) {
  const Object* o = object(h);
  if (!o) return {};
  return std::vector<Handle>(o->kids.rbegin(), o->kids.rend());
}

std::vector<Handle> children(Handle h) {
  std::vector<Handle> out;
  const Object* o = object(h);
  if (!o) return out;
  for (auto it = o->kids.rbegin(); it != o->kids.rend(); ++it)
    if (handleVisible(*it)) out.push_back(*it);
  return out;
}

namespace {

struct Criterion {
  std::string name;
  Value value;
};

bool matches(const Object& o, const std::vector<Criterion>& crit) {
  for (const Criterion& c : crit) {
    const int i = o.table->tryFind(c.name);
    if (i < 0) return false;
    const PropDef& def = o.table->props[i];
    if (def.name == "Type") {
      if (!c.value.isChar() || lower(c.value.toString()) != typeName(o.type)) return false;
      continue;
    }
    const Value v = getProperty(o, i);
    if (def.kind == Kind::Enum && c.value.isChar()) {
      if (!v.isChar() || lower(v.toString()) != lower(c.value.toString())) return false;
      continue;
    }
    if (!sameValue(v, c.value)) return false;
  }
  return true;
}

// Tag-only searches are the common case; they avoid the general matcher.
bool tagMatches(const Object& o, const std::u16string& tag) {
  const Value& v = raw(o, "Tag");
  if (!v.isChar() || v.numel() != tag.size()) return false;
  const char16_t* d = v.data<char16_t>();
  return std::equal(tag.begin(), tag.end(), d);
}

void search(Handle h, int depth, bool all, const std::vector<Criterion>& crit,
            const std::u16string* tag, std::vector<Handle>& out) {
  const Object* o = object(h);
  if (!o) return;
  if (tag ? tagMatches(*o, *tag) : matches(*o, crit)) out.push_back(h);
  if (depth == 0) return;
  for (auto it = o->kids.rbegin(); it != o->kids.rend(); ++it) {
    if (!all && !handleVisible(*it)) continue;
    search(*it, depth - 1, all, crit, tag, out);
  }
}

std::vector<Handle> findImpl(const ValueList& args, bool all) {
  std::size_t i = 0;
  std::vector<Handle> starts;
  bool startsGiven = false;
  if (!args.empty() && args[0].isDenseNumberLike() && !args[0].isChar()) {
    startsGiven = true;
    for (std::size_t k = 0; k < args[0].numel(); ++k) starts.push_back(args[0].numAt0(k));
    i = 1;
  }
  if (!startsGiven) starts.push_back(0);
  int depth = -1;
  std::vector<Criterion> crit;
  while (i < args.size()) {
    if (!args[i].isChar()) throw rt::Error("Invalid argument to findobj.");
    const std::string a = args[i].toString();
    const std::string la = lower(a);
    if (la == "flat") {
      depth = 0;
      ++i;
    } else if (la == "-depth") {
      if (i + 1 >= args.size()) throw rt::Error("Missing depth value for findobj.");
      const double d = args[i + 1].scalarValue();
      depth = std::isinf(d) ? -1 : int(d);
      i += 2;
    } else if (la == "-property") {
      if (i + 1 >= args.size()) throw rt::Error("Missing property name for findobj.");
      crit.push_back({args[i + 1].toString(), Value()});
      // -property only asks for presence: a criterion whose value is ignored.
      crit.back().value = Value::str("\x01presence");
      i += 2;
    } else {
      if (i + 1 >= args.size()) throw rt::Error("Invalid argument to findobj.");
      crit.push_back({a, args[i + 1]});
      i += 2;
    }
  }
  // Presence criteria are tested apart.
  std::vector<Criterion> valued, presence;
  for (Criterion& c : crit)
    (c.value.isChar() && c.value.toString() == "\x01presence" ? presence : valued).push_back(c);
  std::vector<Handle> out;
  const bool onlyTag = presence.empty() && valued.size() == 1 && lower(valued[0].name) == "tag" &&
                       valued[0].value.isChar() && valued[0].value.rows() <= 1;
  const std::u16string tag = onlyTag ? valued[0].value.toU16() : std::u16string();
  for (Handle s : starts) {
    if (!ishandle(s)) continue;
    if (!all && !handleVisible(s)) continue;
    std::vector<Handle> part;
    search(s, depth, all, valued, onlyTag ? &tag : nullptr, part);
    for (Handle h : part) {
      bool ok = true;
      for (const Criterion& p : presence) ok = ok && object(h)->table->tryFind(p.name) >= 0;
      if (ok) out.push_back(h);
    }
  }
  return out;
}

}  // namespace

std::vector<Handle> findobj(const ValueList& args) {
  return findImpl(args, false);
}
std::vector<Handle> findall(const ValueList& args) {
  return findImpl(args, true);
}

std::vector<Handle> findByTag(std::string_view tag, Handle within, bool all) {
  ValueList args{Value(within), Value("Tag"), Value(tag)};
  return findImpl(args, all);
}

// ---- current objects -------------------------------------------------------------------------

Handle currentFigure() {
  Object& root = *object(0);
  const Value& cf = raw(root, "CurrentFigure");
  if (!cf.isEmpty() && ishandle(cf.numAt0(0)) && handleVisible(cf.numAt0(0))) return cf.numAt0(0);
  for (auto it = root.kids.rbegin(); it != root.kids.rend(); ++it)
    if (handleVisible(*it)) return *it;
  return 0;
}

Handle gcf() {
  const Handle f = currentFigure();
  return f != 0 ? f : figure();
}

Handle gca() {
  const Handle f = gcf();
  Object& fig = *object(f);
  const Value& ca = raw(fig, "CurrentAxes");
  if (!ca.isEmpty() && ishandle(ca.numAt0(0)) && handleVisible(ca.numAt0(0))) return ca.numAt0(0);
  for (auto it = fig.kids.rbegin(); it != fig.kids.rend(); ++it)
    if (object(*it)->type == Type::Axes && handleVisible(*it)) {
      setRaw(fig, "CurrentAxes", Value(*it));
      return *it;
    }
  return axes({Value("Parent"), Value(f)});
}

Handle gco() {
  const Handle f = currentFigure();
  if (f == 0) return 0;
  const Value& co = raw(*object(f), "CurrentObject");
  return co.isEmpty() || !ishandle(co.numAt0(0)) ? 0 : co.numAt0(0);
}

Value gcbo() {
  const auto& cbs = state().callbacks;
  if (cbs.empty() || !ishandle(cbs.back().object)) return Value();
  return Value(cbs.back().object);
}

Value gcbf() {
  const auto& cbs = state().callbacks;
  if (cbs.empty() || !ishandle(cbs.back().figure) || cbs.back().figure == 0) return Value();
  return Value(cbs.back().figure);
}

// ---- creation --------------------------------------------------------------------------------

namespace {

Handle freeFigureNumber() {
  for (double n = 1;; ++n)
    if (!object(n)) return n;
}

bool parentAccepts(Type parent, Type child) {
  switch (child) {
    case Type::Root:
      return false;
    case Type::Figure:
      return parent == Type::Root;
    case Type::Axes:
    case Type::UIControl:
    case Type::UIContextMenu:
      return parent == Type::Figure;
    case Type::UIMenu:
      return parent == Type::Figure || parent == Type::UIMenu || parent == Type::UIContextMenu;
    default:
      return parent == Type::Axes;
  }
}

// Splits creation arguments into pairs, taking records apart; returns the Parent if given.
ValueList flattenPairs(const ValueList& args, Handle* parent, Type t) {
  ValueList out;
  std::size_t i = 0;
  while (i < args.size()) {
    const Value& a = args[i];
    if (a.isStruct()) {
      for (std::size_t e = 0; e < std::min<std::size_t>(a.numel(), 1); ++e)
        for (std::size_t f = 0; f < a.numFields(); ++f) {
          out.push_back(Value(a.fieldNames()[f]));
          out.push_back(a.fieldAt0(e, f));
        }
      ++i;
      continue;
    }
    if (!a.isChar()) throw rt::Error("Invalid parameter/value pair arguments.");
    if (i + 1 >= args.size()) throw rt::Error("Invalid parameter/value pair arguments.");
    out.push_back(a);
    out.push_back(args[i + 1]);
    i += 2;
  }
  // The parent is taken out so that it is known before the object exists.
  ValueList rest;
  const TypeTable& table = typeTable(t);
  for (std::size_t k = 0; k + 1 < out.size(); k += 2) {
    const int idx = table.find(out[k].toString());
    if (table.props[idx].name == "Parent") {
      if (out[k + 1].isEmpty()) throw rt::Error("Invalid handle");
      *parent = out[k + 1].scalarValue();
    } else {
      rest.push_back(out[k]);
      rest.push_back(out[k + 1]);
    }
  }
  return rest;
}

}  // namespace

namespace detail {
void applyDefaults(Object& o) {
  if (o.type == Type::UIControl) {
    const Object& root = *object(0);
    setRaw(o, "FontName", raw(root, "DefaultUicontrolFontName"));
    setRaw(o, "FontSize", raw(root, "DefaultUicontrolFontSize"));
  }
}
}  // namespace detail

Handle create(Type t, const ValueList& args) {
  if (t == Type::Root) throw rt::Error("The root object cannot be created.");
  Handle parent = -1;
  ValueList pairs = flattenPairs(args, &parent, t);
  if (parent == -1) {
    switch (t) {
      case Type::Figure:
        parent = 0;
        break;
      case Type::Axes:
      case Type::UIControl:
      case Type::UIMenu:
      case Type::UIContextMenu:
        parent = gcf();
        break;
      default:
        parent = gca();
        break;
    }
  }
  Object* p = object(parent);
  if (!p) throw rt::Error("Invalid handle");
  if (!parentAccepts(p->type, t))
    throw rt::Error(std::string(typeName(t)) + " may not be a child of " + typeName(p->type) + ".");
  ModelState& s = state();
  auto o = std::make_unique<Object>();
  o->handle = t == Type::Figure ? freeFigureNumber() : s.nextCounter++ + kHandleFraction;
  o->type = t;
  o->table = &typeTable(t);
  o->props.reserve(o->table->props.size());
  for (const PropDef& d : o->table->props) o->props.push_back(d.def);
  applyDefaults(*o);
  const Handle h = o->handle;
  Object& obj = *o;
  storeObject(std::move(o));
  attach(*p, h);
  if (t == Type::UIMenu) setRaw(obj, "Position", Value(double(p->kids.size())));
  if (t == Type::Axes) {
    // Title and axis labels: hidden text objects owned by the axes.
    for (const char* which : {"Title", "XLabel", "YLabel"}) {
      auto txt = std::make_unique<Object>();
      txt->handle = s.nextCounter++ + kHandleFraction;
      txt->type = Type::Text;
      txt->table = &typeTable(Type::Text);
      for (const PropDef& d : txt->table->props) txt->props.push_back(d.def);
      setRaw(*txt, "HandleVisibility", Value("off"));
      setRaw(*txt, "HorizontalAlignment", Value("center"));
      setRaw(*txt, "Units", Value("normalized"));
      const std::string w = which;
      if (w == "Title") {
        setRaw(*txt, "Position", Value::row({0.5, 1.01, 0}));
        setRaw(*txt, "VerticalAlignment", Value("bottom"));
      } else if (w == "XLabel") {
        setRaw(*txt, "Position", Value::row({0.5, -0.08, 0}));
        setRaw(*txt, "VerticalAlignment", Value("top"));
      } else {
        setRaw(*txt, "Position", Value::row({-0.1, 0.5, 0}));
        setRaw(*txt, "Rotation", Value(90));
        setRaw(*txt, "VerticalAlignment", Value("bottom"));
      }
      const Handle th = txt->handle;
      storeObject(std::move(txt));
      attach(obj, th);
      setRaw(obj, which, Value(th));
    }
  }
  try {
    set(h, pairs);
  } catch (...) {
    // A refused pair leaves no half-made object behind.
    deleteObject(h);
    throw;
  }
  if (t == Type::Figure) {
    setRaw(*object(0), "CurrentFigure", Value(h));
  } else if (t == Type::Axes) {
    setRaw(*p, "CurrentAxes", Value(h));
  }
  for (ModelListener* l : s.listeners) l->created(h);
  if (Object* made = object(h)) {
    const Value cf = raw(*made, "CreateFcn");
    if (!cf.isEmpty()) runCallback(h, cf, Value(), false);
  }
  return h;
}

Handle figure(const ValueList& args) {
  return create(Type::Figure, args);
}

Handle figure(Handle h) {
  if (!ishandle(h)) {
    if (h >= 1 && h == std::floor(h)) {
      Handle made = figure();
      if (made != h) {
        // Renumber: the figure takes the number asked for.
        ModelState& s = state();
        auto node = s.objects.extract(made);
        node.key() = h;
        node.mapped()->handle = h;
        s.objects.insert(std::move(node));
        Object& root = *object(0);
        std::replace(root.kids.begin(), root.kids.end(), made, h);
        for (Handle k : object(h)->kids) object(k)->parent = h;
        setRaw(root, "CurrentFigure", Value(h));
      }
      return h;
    }
    throw rt::Error("Invalid figure handle.");
  }
  Object& f = *object(h);
  if (f.type != Type::Figure) throw rt::Error("Invalid figure handle.");
  Object& root = *object(0);
  setRaw(root, "CurrentFigure", Value(h));
  auto it = std::find(root.kids.begin(), root.kids.end(), h);
  if (it != root.kids.end()) {
    root.kids.erase(it);
    root.kids.push_back(h);
  }
  notifyRaised(h);
  return h;
}

Handle axes(const ValueList& args) {
  return create(Type::Axes, args);
}

void axes(Handle h) {
  Object& a = objectOrRaise(h);
  if (a.type != Type::Axes) throw rt::Error("Invalid axes handle.");
  setRaw(*object(a.parent), "CurrentAxes", Value(h));
  setRaw(*object(0), "CurrentFigure", Value(a.parent));
}

Handle line(const ValueList& args) {
  return create(Type::Line, args);
}
Handle patch(const ValueList& args) {
  return create(Type::Patch, args);
}
Handle text(const ValueList& args) {
  return create(Type::Text, args);
}
Handle rectangle(const ValueList& args) {
  return create(Type::Rectangle, args);
}
Handle image(const ValueList& args) {
  return create(Type::Image, args);
}
Handle uicontrol(const ValueList& args) {
  return create(Type::UIControl, args);
}
Handle uimenu(const ValueList& args) {
  return create(Type::UIMenu, args);
}
Handle uicontextmenu(const ValueList& args) {
  return create(Type::UIContextMenu, args);
}

// ---- deletion --------------------------------------------------------------------------------

namespace {

void markSubtree(Object& o) {
  o.beingDeleted = true;
  for (Handle k : o.kids)
    if (Object* c = object(k)) markSubtree(*c);
}

void destroy(Handle h) {
  Object* o = object(h);
  if (!o) return;
  // Children first, newest first; a DeleteFcn may delete or create objects, so the list is
  // read again after every step.
  for (;;) {
    o = object(h);
    if (!o || o->kids.empty()) break;
    const Handle k = o->kids.back();
    if (Object* c = object(k)) {
      c->beingDeleted = true;
      destroy(k);
    }
    o = object(h);
    if (o && !o->kids.empty() && o->kids.back() == k && !object(k)) o->kids.pop_back();
  }
  o = object(h);
  if (!o) return;
  const Value dfcn = raw(*o, "DeleteFcn");
  if (!dfcn.isEmpty()) runCallback(h, dfcn, Value(), false);
  o = object(h);
  if (!o) return;
  // Objects made by the DeleteFcn under the dying object go too.
  while (!o->kids.empty()) {
    const Handle k = o->kids.back();
    destroy(k);
    o = object(h);
    if (!o) return;
    if (!o->kids.empty() && o->kids.back() == k) o->kids.pop_back();
  }
  const Handle parent = o->parent;
  const Type type = o->type;
  detach(h);
  ModelState& s = state();
  eraseObject(h);
  s.resumed.erase(std::remove(s.resumed.begin(), s.resumed.end(), h), s.resumed.end());
  if (Object* p = object(parent)) {
    if (type == Type::Figure && raw(*p, "CurrentFigure").numel() == 1 &&
        raw(*p, "CurrentFigure").numAt0(0) == h) {
      setRaw(*p, "CurrentFigure", p->kids.empty() ? Value() : Value(p->kids.back()));
    }
    if (type == Type::Axes && raw(*p, "CurrentAxes").numel() == 1 &&
        raw(*p, "CurrentAxes").numAt0(0) == h) {
      Value next;
      for (auto it = p->kids.rbegin(); it != p->kids.rend(); ++it)
        if (object(*it)->type == Type::Axes) {
          next = Value(*it);
          break;
        }
      setRaw(*p, "CurrentAxes", next);
    }
  }
  const Handle fig = type == Type::Figure ? 0 : figureOf(parent);
  if (Object* f = object(fig)) {
    const Value& co = raw(*f, "CurrentObject");
    if (co.numel() == 1 && co.numAt0(0) == h) setRaw(*f, "CurrentObject", Value());
  }
  for (ModelListener* l : s.listeners) l->deleted(h);
}

}  // namespace

void deleteObject(Handle h) {
  Object* o = object(h);
  if (!o || o->type == Type::Root || o->beingDeleted) return;
  markSubtree(*o);
  destroy(h);
}

void deleteObjects(const Value& handles) {
  if (!handles.isDenseNumberLike() || handles.isChar()) return;
  const std::vector<double> hs = handles.toDoubles();
  for (double h : hs) deleteObject(h);
}

void closereq() {
  const Value f = gcbf();
  if (!f.isEmpty()) {
    deleteObject(f.numAt0(0));
  } else if (Handle cf = currentFigure()) {
    deleteObject(cf);
  }
}

void close(const ValueList& args) {
  std::vector<Handle> figs;
  if (args.empty()) {
    if (Handle f = currentFigure()) figs.push_back(f);
  } else if (args[0].isChar()) {
    const std::string a = lower(args[0].toString());
    if (a == "all") {
      figs = children(0);
    } else {
      for (Handle f : children(0))
        if (rawText(*object(f), "Name") == args[0].toString()) figs.push_back(f);
    }
  } else {
    for (double h : args[0].toDoubles()) figs.push_back(h);
  }
  for (Handle f : figs) {
    Object* o = object(f);
    if (!o || o->type != Type::Figure) continue;
    const Value crf = raw(*o, "CloseRequestFcn");
    if (crf.isEmpty()) continue;
    runCallback(f, crf, Value(), false);
  }
}

// ---- application data ------------------------------------------------------------------------

void setappdata(Handle h, const std::string& name, const Value& v) {
  Object& o = objectOrRaise(h);
  for (auto& [n, val] : o.appdata)
    if (n == name) {
      val = v;
      return;
    }
  o.appdata.emplace_back(name, v);
}

Value getappdata(Handle h, const std::string& name) {
  Object& o = objectOrRaise(h);
  for (auto& [n, val] : o.appdata)
    if (n == name) return val;
  return Value();
}

Value getappdata(Handle h) {
  Object& o = objectOrRaise(h);
  std::vector<std::pair<std::string, Value>> f(o.appdata.begin(), o.appdata.end());
  return Value::record(f);
}

bool isappdata(Handle h, const std::string& name) {
  Object* o = object(h);
  if (!o) return false;
  for (auto& [n, val] : o->appdata)
    if (n == name) return true;
  return false;
}

void rmappdata(Handle h, const std::string& name) {
  Object& o = objectOrRaise(h);
  for (auto it = o.appdata.begin(); it != o.appdata.end(); ++it)
    if (it->first == name) {
      o.appdata.erase(it);
      return;
    }
  throw rt::Error("Invalid appdata name: " + name);
}

}  // namespace gfx
