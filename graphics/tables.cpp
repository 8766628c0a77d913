// The property tables of every object type: names, defaults, accepted values.
#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/colormaps.h"
#include "graphics/model_state.h"

namespace gfx {

namespace {

using Choices = std::vector<std::string>;

const Choices kOnOff = {"on", "off"};
const Choices kUnits = {"pixels", "normalized", "points", "characters", "inches", "centimeters"};
const Choices kLineStyles = {"-", "--", ":", "-.", "none"};
const Choices kMarkers = {".", "o", "x", "+", "*",      "s",       "d",         "v",        "^",
                          "<", ">", "p", "h", "square", "diamond", "pentagram", "hexagram", "none"};
const Choices kEraseModes = {"normal", "xor", "none", "background"};
const Choices kFontWeights = {"normal", "bold", "light", "demi"};
const Choices kFontAngles = {"normal", "italic", "oblique"};
const Choices kFontUnits = {"points", "normalized", "inches", "centimeters", "pixels"};

struct Builder {
  std::vector<PropDef> props;
  Builder& any(const std::string& n, Value d = Value()) {
    props.push_back({n, std::move(d), Kind::Any, {}, false, 0});
    return *this;
  }
  Builder& ro(const std::string& n, Value d = Value()) {
    props.push_back({n, std::move(d), Kind::Any, {}, true, 0});
    return *this;
  }
  Builder& en(const std::string& n, const Choices& c, const std::string& d = {}) {
    props.push_back({n, Value(d.empty() ? c.front() : d), Kind::Enum, c, false, 0});
    return *this;
  }
  Builder& onoff(const std::string& n, bool on) { return en(n, kOnOff, on ? "on" : "off"); }
  Builder& color(const std::string& n, Value d, Choices extra = {}) {
    props.push_back({n, std::move(d), Kind::Color, std::move(extra), false, 0});
    return *this;
  }
  Builder& num(const std::string& n, Value d, int count = 0) {
    props.push_back({n, std::move(d), Kind::Number, {}, false, count});
    return *this;
  }
  Builder& txt(const std::string& n, Value d = Value("")) {
    props.push_back({n, std::move(d), Kind::Text, {}, false, 0});
    return *this;
  }
  Builder& hnd(const std::string& n) {
    props.push_back({n, Value(), Kind::Handle, {}, false, 0});
    return *this;
  }
  Builder& cb(const std::string& n, Value d = Value()) {
    props.push_back({n, std::move(d), Kind::Callback, {}, false, 0});
    return *this;
  }
  Builder& common() {
    ro("Type");
    txt("Tag");
    any("UserData");
    hnd("Parent");
    any("Children");
    onoff("Visible", true);
    en("HandleVisibility", {"on", "callback", "off"});
    onoff("HitTest", true);
    onoff("Interruptible", true);
    en("BusyAction", {"queue", "cancel"});
    ro("BeingDeleted", Value("off"));
    cb("ButtonDownFcn");
    cb("CreateFcn");
    cb("DeleteFcn");
    hnd("UIContextMenu");
    onoff("Selected", false);
    onoff("SelectionHighlight", true);
    onoff("Clipping", true);
    return *this;
  }
  Builder& markers() {
    en("Marker", kMarkers, "none");
    num("MarkerSize", 6, 1);
    color("MarkerEdgeColor", Value("auto"), {"none", "auto", "flat"});
    color("MarkerFaceColor", Value("none"), {"none", "auto", "flat"});
    return *this;
  }
  Builder& font(const std::string& name, double size) {
    txt("FontName", Value(name));
    num("FontSize", size, 1);
    en("FontWeight", kFontWeights);
    en("FontAngle", kFontAngles);
    en("FontUnits", kFontUnits);
    return *this;
  }
  TypeTable done(Type t) {
    std::stable_sort(props.begin(), props.end(), [](const PropDef& a, const PropDef& b) {
      return lower(a.name) < lower(b.name);
    });
    return TypeTable{t, std::move(props)};
  }
};

Value rgb(double r, double g, double b) {
  return Value::row({r, g, b});
}

Value nanMatrix(std::size_t r, std::size_t c) {
  Value v = Value::zeros(r, c);
  for (std::size_t i = 0; i < r * c; ++i) v.setNumAt0(i, std::nan(""));
  return v;
}

std::array<TypeTable, 11> buildTables() {
  const Value grey = rgb(0.8, 0.8, 0.8);
  std::array<TypeTable, 11> t{};
  t[int(Type::Root)] = Builder()
                           .common()
                           .num("ScreenSize", Value::row({1, 1, 1280, 1024}), 4)
                           .num("ScreenPixelsPerInch", 96, 1)
                           .num("PointerLocation", Value::row({0, 0}), 2)
                           .ro("PointerWindow", 0)
                           .en("Units", kUnits)
                           .onoff("ShowHiddenHandles", false)
                           .hnd("CurrentFigure")
                           .ro("CallbackObject")
                           .txt("DefaultUicontrolFontName", Value("Helvetica"))
                           .num("DefaultUicontrolFontSize", 8, 1)
                           .txt("FixedWidthFontName", Value("Courier"))
                           .done(Type::Root);
  t[int(Type::Figure)] =
      Builder()
          .common()
          .txt("Name")
          .onoff("NumberTitle", true)
          .en("MenuBar", {"figure", "none"})
          .en("ToolBar", {"auto", "figure", "none"})
          .en("Units", kUnits)
          .num("Position", Value::row({232, 258, 560, 420}), 4)
          .ro("OuterPosition")
          .color("Color", grey, {"none"})
          .onoff("Resize", true)
          .en("WindowStyle", {"normal", "modal"})
          .en("Pointer", {"arrow", "watch", "fleur", "crosshair", "right", "left", "ibeam", "topl",
                          "topr", "botl", "botr", "circle", "cross", "hand", "custom"})
          .num("PointerShapeCData", nanMatrix(16, 16))
          .num("PointerShapeHotSpot", Value::row({1, 1}), 2)
          .num("CurrentPoint", Value::row({0, 0}), 2)
          .en("SelectionType", {"normal", "extend", "alt", "open"})
          .txt("CurrentCharacter")
          .cb("CloseRequestFcn", Value("closereq"))
          .cb("ResizeFcn")
          .cb("KeyPressFcn")
          .cb("WindowButtonDownFcn")
          .cb("WindowButtonMotionFcn")
          .cb("WindowButtonUpFcn")
          .en("PaperPositionMode", {"manual", "auto"})
          .num("PaperPosition", Value::row({0.25, 2.5, 8, 6}), 4)
          .en("PaperUnits", {"inches", "centimeters", "normalized", "points"})
          .en("PaperOrientation", {"portrait", "landscape", "rotated"})
          .txt("PaperType", Value("usletter"))
          .onoff("InvertHardcopy", true)
          .num("Colormap", colormap("jet", 64))
          .hnd("CurrentAxes")
          .hnd("CurrentObject")
          .onoff("IntegerHandle", true)
          .onoff("DoubleBuffer", true)
          .en("Renderer", {"painters", "zbuffer", "opengl", "none"})
          .en("RendererMode", {"auto", "manual"})
          .onoff("BackingStore", true)
          .txt("FileName")
          .done(Type::Figure);
  t[int(Type::Axes)] = Builder()
                           .common()
                           .en("Units", kUnits, "normalized")
                           .num("Position", Value::row({0.13, 0.11, 0.775, 0.815}), 4)
                           .num("XLim", Value::row({0, 1}), 2)
                           .num("YLim", Value::row({0, 1}), 2)
                           .num("ZLim", Value::row({-1, 1}), 2)
                           .en("XLimMode", {"auto", "manual"})
                           .en("YLimMode", {"auto", "manual"})
                           .en("ZLimMode", {"auto", "manual"})
                           .num("XTick", Value())
                           .num("YTick", Value())
                           .en("XTickMode", {"auto", "manual"})
                           .en("YTickMode", {"auto", "manual"})
                           .any("XTickLabel", Value(""))
                           .any("YTickLabel", Value(""))
                           .en("XTickLabelMode", {"auto", "manual"})
                           .en("YTickLabelMode", {"auto", "manual"})
                           .en("XScale", {"linear", "log"})
                           .en("YScale", {"linear", "log"})
                           .en("XDir", {"normal", "reverse"})
                           .en("YDir", {"normal", "reverse"})
                           .onoff("XGrid", false)
                           .onoff("YGrid", false)
                           .en("GridLineStyle", kLineStyles, ":")
                           .num("DataAspectRatio", Value::row({1, 1, 1}), 3)
                           .en("DataAspectRatioMode", {"auto", "manual"})
                           .num("PlotBoxAspectRatio", Value::row({1, 1, 1}), 3)
                           .color("Color", rgb(1, 1, 1), {"none"})
                           .color("XColor", rgb(0, 0, 0))
                           .color("YColor", rgb(0, 0, 0))
                           .onoff("Box", false)
                           .en("NextPlot", {"replace", "add", "replacechildren"})
                           .num("CurrentPoint", Value::zeros(2, 3))
                           .num("ColorOrder", detail::defaultColorOrder())
                           .hnd("Title")
                           .hnd("XLabel")
                           .hnd("YLabel")
                           .font("Helvetica", 10)
                           .num("LineWidth", 0.5, 1)
                           .en("TickDir", {"in", "out"})
                           .num("TickLength", Value::row({0.01, 0.025}), 2)
                           .en("XAxisLocation", {"bottom", "top"})
                           .en("YAxisLocation", {"left", "right"})
                           .en("Layer", {"bottom", "top"})
                           .num("View", Value::row({0, 90}), 2)
                           .num("CLim", Value::row({0, 1}), 2)
                           .en("CLimMode", {"auto", "manual"})
                           .en("DrawMode", {"normal", "fast"})
                           .done(Type::Axes);
  t[int(Type::Line)] = Builder()
                           .common()
                           .num("XData", Value::row({0, 1}))
                           .num("YData", Value::row({0, 1}))
                           .num("ZData", Value())
                           .color("Color", rgb(0, 0, 1))
                           .en("LineStyle", kLineStyles)
                           .num("LineWidth", 0.5, 1)
                           .markers()
                           .en("EraseMode", kEraseModes)
                           .done(Type::Line);
  t[int(Type::Patch)] = Builder()
                            .common()
                            .num("XData", Value())
                            .num("YData", Value())
                            .num("ZData", Value())
                            .num("Faces", Value())
                            .num("Vertices", Value())
                            .color("FaceColor", rgb(0, 0, 0), {"none", "flat", "interp"})
                            .color("EdgeColor", rgb(0, 0, 0), {"none", "flat", "interp"})
                            .en("LineStyle", kLineStyles)
                            .num("LineWidth", 0.5, 1)
                            .markers()
                            .num("CData", Value())
                            .en("CDataMapping", {"scaled", "direct"})
                            .num("FaceVertexCData", Value())
                            .en("AlphaDataMapping", {"scaled", "direct", "none"})
                            .num("AmbientStrength", 0.3, 1)
                            .en("BackFaceLighting", {"reverselit", "unlit", "lit"})
                            .num("DiffuseStrength", 0.6, 1)
                            .any("EdgeAlpha", 1)
                            .en("EdgeLighting", {"none", "flat", "gouraud", "phong"})
                            .any("FaceAlpha", 1)
                            .en("FaceLighting", {"flat", "none", "gouraud", "phong"})
                            .num("FaceVertexAlphaData", Value())
                            .en("NormalMode", {"auto", "manual"})
                            .num("SpecularColorReflectance", 1, 1)
                            .num("SpecularExponent", 10, 1)
                            .num("SpecularStrength", 0.9, 1)
                            .num("VertexNormals", Value())
                            .en("EraseMode", kEraseModes)
                            .done(Type::Patch);
  t[int(Type::Text)] = Builder()
                           .common()
                           .txt("String")
                           .num("Position", Value::row({0, 0, 0}))
                           .en("Units", {"data", "pixels", "normalized", "points", "characters",
                                         "inches", "centimeters"})
                           .num("Rotation", 0, 1)
                           .color("Color", rgb(0, 0, 0))
                           .font("Helvetica", 10)
                           .en("HorizontalAlignment", {"left", "center", "right"})
                           .en("VerticalAlignment", {"middle", "top", "cap", "baseline", "bottom"})
                           .num("Margin", 2, 1)
                           .color("EdgeColor", Value("none"), {"none"})
                           .color("BackgroundColor", Value("none"), {"none"})
                           .en("LineStyle", kLineStyles)
                           .num("LineWidth", 0.5, 1)
                           .en("Interpreter", {"tex", "none", "latex"})
                           .ro("Extent")
                           .onoff("Editing", false)
                           .en("EraseMode", kEraseModes)
                           .done(Type::Text);
  t[int(Type::Rectangle)] = Builder()
                                .common()
                                .num("Position", Value::row({0, 0, 1, 1}), 4)
                                .num("Curvature", Value::row({0, 0}))
                                .color("EdgeColor", rgb(0, 0, 0), {"none"})
                                .color("FaceColor", Value("none"), {"none"})
                                .en("LineStyle", kLineStyles)
                                .num("LineWidth", 0.5, 1)
                                .en("EraseMode", kEraseModes)
                                .done(Type::Rectangle);
  t[int(Type::Image)] = Builder()
                            .common()
                            .num("XData", Value::row({1, 1}))
                            .num("YData", Value::row({1, 1}))
                            .num("CData", Value())
                            .en("CDataMapping", {"direct", "scaled"})
                            .en("EraseMode", kEraseModes)
                            .done(Type::Image);
  t[int(Type::UIControl)] =
      Builder()
          .common()
          .en("Style", {"pushbutton", "togglebutton", "radiobutton", "checkbox", "edit", "text",
                        "slider", "listbox", "popupmenu", "frame"})
          .txt("String")
          .num("Value", 0)
          .num("Min", 0, 1)
          .num("Max", 1, 1)
          .num("ListboxTop", 1, 1)
          .num("SliderStep", Value::row({0.01, 0.1}), 2)
          .en("Enable", {"on", "off", "inactive"})
          .num("Position", Value::row({20, 20, 60, 20}), 4)
          .en("Units", kUnits)
          .ro("Extent")
          .color("BackgroundColor", grey)
          .color("ForegroundColor", rgb(0, 0, 0))
          .font("Helvetica", 8)
          .en("HorizontalAlignment", {"center", "left", "right"})
          .cb("Callback")
          .cb("KeyPressFcn")
          .txt("TooltipString")
          .num("CData", Value())
          .done(Type::UIControl);
  t[int(Type::UIMenu)] = Builder()
                             .common()
                             .txt("Label")
                             .cb("Callback")
                             .onoff("Checked", false)
                             .txt("Accelerator")
                             .onoff("Separator", false)
                             .onoff("Enable", true)
                             .num("Position", 1, 1)
                             .color("ForegroundColor", rgb(0, 0, 0))
                             .done(Type::UIMenu);
  t[int(Type::UIContextMenu)] = Builder()
                                    .common()
                                    .cb("Callback")
                                    .num("Position", Value::row({0, 0}), 2)
                                    .done(Type::UIContextMenu);
  for (std::size_t i = 0; i < t.size(); ++i) t[i].type = Type(i);
  return t;
}

}  // namespace

namespace detail {

Value defaultColorOrder() {
  return Value::matrix({{0, 0, 1},
                        {0, 0.5, 0},
                        {1, 0, 0},
                        {0, 0.75, 0.75},
                        {0.75, 0, 0.75},
                        {0.75, 0.75, 0},
                        {0.25, 0.25, 0.25}});
}

}  // namespace detail

const TypeTable& typeTable(Type t) {
  static const std::array<TypeTable, 11> tables = buildTables();
  return tables[int(t)];
}

const char* typeName(Type t) {
  switch (t) {
    case Type::Root:
      return "root";
    case Type::Figure:
      return "figure";
    case Type::Axes:
      return "axes";
    case Type::Line:
      return "line";
    case Type::Patch:
      return "patch";
    case Type::Text:
      return "text";
    case Type::Rectangle:
      return "rectangle";
    case Type::Image:
      return "image";
    case Type::UIControl:
      return "uicontrol";
    case Type::UIMenu:
      return "uimenu";
    case Type::UIContextMenu:
      return "uicontextmenu";
  }
  return "";
}

namespace {
char lowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether `name` begins with `key`, letters compared without their case.
bool beginsWithNoCase(std::string_view name, std::string_view key) {
  if (name.size() < key.size()) return false;
  for (std::size_t k = 0; k < key.size(); ++k)
    if (lowerChar(name[k]) != lowerChar(key[k])) return false;
  return true;
}

// Shared matcher: exact (case-insensitive) wins, else the unique name the text begins.
// Returns the position, -1 for none, -2 for several. Every get and set comes here, so it
// compares in place instead of lowering copies of the names.
template <class Names>
int matchName(const Names& names, std::string_view text) {
  if (text.empty()) return -1;
  int found = -1;
  int count = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view n = names[i];
    if (!beginsWithNoCase(n, text)) continue;
    if (n.size() == text.size()) return int(i);
    found = int(i);
    ++count;
  }
  return count == 1 ? found : (count == 0 ? -1 : -2);
}

struct NameView {
  const std::vector<PropDef>& p;
  std::size_t size() const { return p.size(); }
  const std::string& operator[](std::size_t i) const { return p[i].name; }
};
}  // namespace

int TypeTable::tryFind(std::string_view name) const {
  const int i = matchName(NameView{props}, name);
  return i >= 0 ? i : -1;
}

int TypeTable::find(std::string_view name) const {
  const int i = matchName(NameView{props}, name);
  if (i == -1)
    throw rt::Error("Invalid " + std::string(typeName(type)) + " property: '" + std::string(name) +
                    "'.");
  if (i == -2)
    throw rt::Error("Ambiguous " + std::string(typeName(type)) + " property: '" +
                    std::string(name) + "'.");
  return i;
}

std::string matchChoice(const PropDef& def, std::string_view value, Type type) {
  const int i = matchName(def.choices, value);
  if (i < 0)
    throw rt::Error("Bad property value found.\nObject Name :  " + std::string(typeName(type)) +
                    "\nProperty Name : '" + def.name + "'.");
  return def.choices[i];
}

}  // namespace gfx
