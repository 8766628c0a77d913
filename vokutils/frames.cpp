#include "vokutils/frames.h"

#include <algorithm>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "vokutils/buttonimages.h"
#include "vokutils/console_log.h"
#include "vokutils/layout.h"
#include "vokutils/options.h"

namespace pelmora {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

const std::vector<std::string> kFrameNames = {"parenthandle",        "rank",          "normsize",
                                              "pixelsize",           "splithor",      "border",
                                              "exitbutton",          "exitfunction",  "slider",
                                              "normposition",        "pixelposition", "title",
                                              "minmarges",           "enable",        "active",
                                              "inbordercoordinates", "patchprops",    "lineprops",
                                              "backgroundcolor",     "tag",           "visible"};

const std::vector<std::string> kLinkNames = {
    "visible",  "inbordercoordinates", "normpos", "pixelpos", "enable",
    "clipping", "clipframe",           "row",     "col",      "keeppixelsize",
    "minsize"};

const std::vector<std::string> kLineNames = {"Shadowed",
                                             "BeingDeleted",
                                             "BusyAction",
                                             "ButtonDownFcn",
                                             "Children",
                                             "Clipping",
                                             "Color",
                                             "CreateFcn",
                                             "DeleteFcn",
                                             "EraseMode",
                                             "HandleVisibility",
                                             "HitTest",
                                             "Interruptible",
                                             "LineStyle",
                                             "LineWidth",
                                             "Marker",
                                             "MarkerEdgeColor",
                                             "MarkerFaceColor",
                                             "MarkerSize",
                                             "Selected",
                                             "SelectionHighlight",
                                             "Tag",
                                             "Type",
                                             "UIContextMenu",
                                             "UserData",
                                             "Visible"};

const std::vector<std::string> kPatchNames = {"AlphaDataMapping",
                                              "AmbientStrength",
                                              "BackFaceLighting",
                                              "BeingDeleted",
                                              "BusyAction",
                                              "ButtonDownFcn",
                                              "CData",
                                              "CDataMapping",
                                              "Children",
                                              "Clipping",
                                              "CreateFcn",
                                              "DeleteFcn",
                                              "DiffuseStrength",
                                              "EdgeAlpha",
                                              "EdgeColor",
                                              "EdgeLighting",
                                              "EraseMode",
                                              "FaceAlpha",
                                              "FaceColor",
                                              "FaceLighting",
                                              "Faces",
                                              "FaceVertexAlphaData",
                                              "FaceVertexCData",
                                              "HandleVisibility",
                                              "HitTest",
                                              "Interruptible",
                                              "LineStyle",
                                              "LineWidth",
                                              "Marker",
                                              "MarkerEdgeColor",
                                              "MarkerFaceColor",
                                              "MarkerSize",
                                              "NormalMode",
                                              "Selected",
                                              "SelectionHighlight",
                                              "SpecularColorReflectance",
                                              "SpecularExponent",
                                              "SpecularStrength",
                                              "Tag",
                                              "Type",
                                              "UIContextMenu",
                                              "UserData",
                                              "VertexNormals",
                                              "Vertices",
                                              "Visible"};

bool isHandleValue(const Value& v) {
  return v.isDenseNumberLike() && !v.isChar() && v.numel() == 1 && gfx::ishandle(v.numAt0(0));
}

// The child defaults of a frame, in storage order.
std::vector<std::pair<std::string, Value>> childDefaults(Handle parent, double splithor) {
  return {{"treetop", Value(0)},
          {"parenthandle", Value(parent)},
          {"rank", Value(0)},
          {"normsize", Value::row({1, 1})},
          {"pixelsize", Value::row({0, 0})},
          {"normposition", Value()},
          {"pixelposition", Value()},
          {"enable", Value(1)},
          {"splithor", Value(splithor)},
          {"border", Value(1)},
          {"exitbutton", Value(0)},
          {"exitfunction", Value("")},
          {"active", Value(1)},
          {"title", Value("")},
          {"titlehandle", Value()},
          {"exitbuttonhandle", Value()},
          {"minmarges", Value::row({0, 0, 0, 0})},
          {"children", Value()},
          {"textchildren", Value()},
          {"slider", Value()},
          {"inbordercoordinates", Value(1)},
          {"patchhandle", Value()},
          {"linehandle", Value()},
          {"shadowlinehandle", Value()}};
}

void checkSize(const std::string& name, const Value& v, std::size_t r, std::size_t c) {
  if (v.rows() != r || v.cols() != c || v.ndims() != 2)
    eprintf("Invalid value for attribute '%s'", name);
}

double numberOr(const Value& v, double fallback) {
  if (v.isDenseNumberLike() && v.numel() >= 1) return v.numAt0(0);
  return fallback;
}

// Creates an object of a type with a property record's fields as its properties.
Handle createFromRecord(gfx::Type type, Handle parent, const Value& record) {
  ValueList args{Value("Parent"), Value(parent)};
  const auto& names = record.fieldNames();
  for (std::size_t f = 0; f < names.size(); ++f) {
    args.emplace_back(names[f]);
    args.push_back(record.fieldAt0(0, f));
  }
  return gfx::create(type, args);
}

void makeTitle(Handle hframe, Handle hfig, const Value& title) {
  const Handle ht =
      gfx::uicontrol({"Parent", hfig, "Style", "text", "HorizontalAlignment", "center", "String",
                      title, "BackgroundColor", gfx::get(hframe, "BackgroundColor"), "Visible",
                      "on", "Units", "pixels", "HitTest", "off"});
  const Value ext = gfx::get(ht, "Extent");
  gfx::set(ht, "Position", Value::row({0, 0, ext.numAt0(2) + 4, ext.numAt0(3)}));
  gfx::setappdata(hframe, "titlehandle", Value(ht));
}

void makeCloseButton(Handle hframe, Handle hfig) {
  ButtonImage img = bppread("cross.bmp");
  Value x = img.button.as(rt::ClassId::Double);
  for (std::size_t i = 0; i < x.numel(); ++i) x.setNumAt0(i, x.numAt0(i) + 1);
  const Value cdata = truecolor(x, img.map);
  const double a = double(img.button.rows()) + 2, b = double(img.button.cols()) + 2;
  const Handle hb = gfx::uicontrol({"Parent", hfig, "Style", "pushbutton", "CData", cdata,
                                    "Callback", "vokframeonoff", "TooltipString", "Close frame",
                                    "UserData", hframe, "HandleVisibility", "off", "Units",
                                    "pixels", "Position", Value::row({10, 10, a, b})});
  gfx::setappdata(hframe, "exitbuttonhandle", Value(hb));
}

void makeBorderLine(Handle hframe, Handle hfig, Value record) {
  const double shadowed = numberOr(record.field("Shadowed"), 0);
  record.removeField("Shadowed");
  const Handle ax = vok_initialize_axis(hfig);
  if (shadowed != 0) {
    Value shadows = Value::zeros(2, 1);
    for (std::size_t k = 0; k < 2; ++k)
      shadows.setNumAt0(k, gfx::line({"Parent", ax, "Color", Value::row({1, 1, 1}), "LineWidth", 1,
                                      "HitTest", "off", "XData", Value(), "YData", Value()}));
    gfx::setappdata(hframe, "shadowlinehandle", shadows);
  }
  gfx::setappdata(hframe, "linehandle", Value(createFromRecord(gfx::Type::Line, ax, record)));
  gfx::setappdata(hframe, "border", Value(0));
}

void makePatch(Handle hframe, Handle hfig, const Value& record) {
  const Handle ax = vok_initialize_axis(hfig);
  gfx::setappdata(hframe, "patchhandle", Value(createFromRecord(gfx::Type::Patch, ax, record)));
  gfx::setappdata(hframe, "border", Value(0));
}

void applyFramePair(Handle hframe, Handle hfig, const std::string& name, const Value& v) {
  if (name == "normsize" || name == "pixelsize") {
    checkSize(name, v, 1, 2);
  } else if (name == "normposition" || name == "pixelposition") {
    checkSize(name, v, 1, 4);
  } else if (name == "active") {
    if (!(v.isDenseNumberLike() && v.numel() == 1 && (v.numAt0(0) == 0 || v.numAt0(0) == 1)))
      eprintf("Invalid value for attribute '%s'", name);
  } else if (name == "title") {
    if (!v.isEmpty()) makeTitle(hframe, hfig, v);
  } else if (name == "exitbutton") {
    if (v.isTrue()) makeCloseButton(hframe, hfig);
  } else if (name == "slider") {
    if (!isHandleValue(v)) eprintf("Slider property should be a valid handle");
    const Handle hs = v.numAt0(0);
    if (gfx::typeOf(hs) != gfx::Type::UIControl || gfx::get(hs, "Style").toString() != "slider")
      eprintf("Slider property should be a handle of a slider object");
    gfx::set(hs, "Callback", Value("vokresize"));
  } else if (name == "patchprops") {
    makePatch(hframe, hfig, v);
    return;
  } else if (name == "lineprops") {
    makeBorderLine(hframe, hfig, v);
    return;
  } else if (name == "backgroundcolor" || name == "tag" || name == "visible") {
    gfx::set(hframe, name, v);
    return;
  }
  gfx::setappdata(hframe, name, v);
}

// The record `defaults` with the pairs applied through the accepted names.
Value propsRecord(Value rec, const std::vector<std::string>& names, const ValueList& pairs) {
  for (std::size_t k = 0; k < pairs.size(); k += 2) {
    const std::string field = getproperty(pairs[k].toString(), names);
    if (k + 1 >= pairs.size()) throw rt::Error("Index exceeds matrix dimensions.");
    rec.setField(field, pairs[k + 1]);
  }
  return rec;
}

Value lineDefaults() {
  return Value::record({{"XData", Value()},
                        {"YData", Value()},
                        {"Color", Value::row({0.6758, 0.6602, 0.6016})},
                        {"HitTest", Value("off")},
                        {"LineWidth", Value(1)},
                        {"Shadowed", Value(1)}});
}

Value patchDefaults() {
  return Value::record({{"XData", Value()},
                        {"YData", Value()},
                        {"FaceColor", Value("none")},
                        {"HitTest", Value("off")},
                        {"LineWidth", Value(1)}});
}

// Whether a property name (as the type's table resolves it) holds something that would be run.
bool runsSomething(gfx::Type type, const std::string& name) {
  const gfx::TypeTable& table = gfx::typeTable(type);
  const int i = table.tryFind(name);
  if (i >= 0 && table.props[i].kind == gfx::Kind::Callback) return true;
  // Names the table does not know are judged by their form, so that an abbreviation or a
  // callback property of another object type is not let through either.
  const std::string l = gfx::lower(name);
  return l.size() >= 3 && l.compare(l.size() - 3, 3, "fcn") == 0;
}

Value propsFromFile(const Value& record, gfx::Type type, Value defaults,
                    const std::vector<std::string>& names) {
  if (!record.isStruct() || record.numel() != 1) return defaults;
  ValueList pairs;
  const auto& fields = record.fieldNames();
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string& name = fields[f];
    const Value& v = record.fieldAt0(0, f);
    if (runsSomething(type, name)) continue;
    if (name == "XData" || name == "YData") {
      if (v.isDenseNumberLike() && !v.isChar()) defaults.setField(name, v);
      continue;
    }
    pairs.emplace_back(name);
    pairs.push_back(v);
  }
  return propsRecord(std::move(defaults), names, pairs);
}

}  // namespace

const std::vector<std::string>& layoutFrameEntries() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [k, v] : childDefaults(0, 1)) n.push_back(k);
    return n;
  }();
  return names;
}

bool isLayoutFrame(Handle h) {
  return gfx::ishandle(h) && gfx::isappdata(h, "normsize");
}

Value axesBackground(Handle ax) {
  auto isColour = [](const Value& c) {
    return c.isDenseNumberLike() && !c.isChar() && c.numel() == 3;
  };
  const Value own = gfx::get(ax, "Color");
  if (gfx::get(ax, "Visible").toString() == "on" && isColour(own)) return own;
  const Handle fig = gfx::figureOf(ax);
  for (Handle f : voklistframehandles(fig)) {
    if (!gfx::isappdata(f, "children") || !gfx::isappdata(f, "patchhandle")) continue;
    const std::vector<double> kids = gfx::getappdata(f, "children").toDoubles();
    if (std::find(kids.begin(), kids.end(), double(ax)) == kids.end()) continue;
    const Value p = gfx::getappdata(f, "patchhandle");
    if (p.numel() == 1 && gfx::ishandle(p.scalarValue())) {
      const Value face = gfx::get(p.scalarValue(), "FaceColor");
      if (isColour(face)) return face;
    }
  }
  return gfx::get(fig, "Color");
}

Handle vokcreateframe(Handle parent, const ValueList& pairs) {
  ValueList args{Value(parent)};
  args.insert(args.end(), pairs.begin(), pairs.end());
  return vokcreateframe(args);
}

Handle vokcreateframe(const ValueList& argsIn) {
  // Parent and window.
  std::size_t first = 0;
  Handle parent = 0, hfig = 0;
  bool treetop = true;
  if (!argsIn.empty() && isHandleValue(argsIn[0])) {
    parent = argsIn[0].numAt0(0);
    first = 1;
    if (gfx::typeOf(parent) == gfx::Type::Figure) {
      hfig = parent;
    } else {
      treetop = false;
      hfig = gfx::figureOf(parent);
    }
  } else {
    hfig = gfx::gcf();
    parent = hfig;
  }
  const Handle hframe = gfx::uicontrol(
      {"Parent", hfig, "Style", "frame", "BackgroundColor", gfx::get(hfig, "Color")});

  // Defaults.
  double splithor = 1;
  if (gfx::isappdata(parent, "splithor")) {
    const Value ps = gfx::getappdata(parent, "splithor");
    splithor = (ps.isDenseNumberLike() && ps.numel() == 1 && ps.numAt0(0) == 1) ? 0 : 1;
  }
  for (const auto& [name, v] : childDefaults(parent, splithor)) gfx::setappdata(hframe, name, v);
  if (treetop) {
    gfx::setappdata(hframe, "treetop", Value(1));
    gfx::setappdata(hframe, "normposition", Value::row({0, 0, 1, 1}));
    gfx::setappdata(hframe, "pixelposition", Value::row({0, 0, 0, 0}));
    gfx::setappdata(hframe, "splithor", Value(1));
    gfx::setappdata(hframe, "border", Value(0));
    gfx::setappdata(hframe, "exitbutton", Value(0));
    gfx::setappdata(hframe, "slider", Value());
    gfx::setappdata(hframe, "active", Value(1));
  }

  const std::size_t npairs = argsIn.size() - first;
  if (npairs % 2 != 0) throw rt::Error("Invalid parameter/value pair arguments.");
  for (std::size_t k = first; k < argsIn.size(); k += 2) {
    const std::string name = getproperty(argsIn[k].toString(), kFrameNames);
    applyFramePair(hframe, hfig, name, argsIn[k + 1]);
  }

  // Room on the top edge for the title and the close button.
  Value m = gfx::getappdata(hframe, "minmarges");
  if (m.numel() >= 4) {
    double top = m.numAt0(3);
    const Value ht = gfx::getappdata(hframe, "titlehandle");
    if (!ht.isEmpty()) top = std::max(top, gfx::get(ht.numAt0(0), "Position").numAt0(3) / 2 + 2);
    const Value hb = gfx::getappdata(hframe, "exitbuttonhandle");
    if (!hb.isEmpty()) top = std::max(top, gfx::get(hb.numAt0(0), "Position").numAt0(3) / 2 + 2);
    m = m.as(rt::ClassId::Double);
    m.setNumAt0(3, top);
    gfx::setappdata(hframe, "minmarges", m);
  }

  // Children of a stacked frame keep their ranks negated, so that the smallest rank ends on top.
  if (!treetop && gfx::isappdata(parent, "splithor")) {
    const Value ps = gfx::getappdata(parent, "splithor");
    if (ps.isDenseNumberLike() && ps.numel() == 1 && ps.numAt0(0) == 0) {
      Value r = gfx::getappdata(hframe, "rank").as(rt::ClassId::Double);
      for (std::size_t i = 0; i < r.numel(); ++i) r.setNumAt0(i, -r.numAt0(i));
      gfx::setappdata(hframe, "rank", r);
    }
  }
  return hframe;
}

void voklinkobj(Handle hobj, Handle hframe, const ValueList& pairs) {
  if (!gfx::ishandle(hobj) || !gfx::ishandle(hframe))
    throw rt::Error("Invalid object or frame handle arguments.");
  if (!gfx::isappdata(hframe, "normsize")) throw rt::Error("Invalid frame handle argument");
  const gfx::Type type = gfx::typeOf(hobj);
  gfx::setappdata(hobj, "normpos", Value::row({0.1, 0.1, 0, 0}));
  gfx::setappdata(hobj, "pixelpos", Value::row({UNITIALIZEDX, 0, 20, 50}));
  gfx::setappdata(hobj, "visible", Value(gfx::get(hobj, "Visible").toString() == "on" ? 1 : 0));
  if (type == gfx::Type::UIControl) {
    const std::string e = gfx::get(hobj, "Enable").toString();
    gfx::setappdata(hobj, "enable", Value(e == "on" ? 1 : e == "off" ? 0 : 2));
  }
  gfx::setappdata(hobj, "inbordercoordinates", Value(1));
  gfx::setappdata(hobj, "clipping", Value(0));
  gfx::setappdata(hobj, "clipframe", Value(0));

  const char* list = type == gfx::Type::Text ? "textchildren" : "children";
  // Objects without units (lines, patches) are placed by their data and keep them as they are.
  if (type != gfx::Type::Image && gfx::isprop(hobj, "Units")) gfx::set(hobj, "Units", "pixels");
  Value kids = gfx::getappdata(hframe, list);
  gfx::setappdata(hframe, list, rt::horzcat({kids, Value(hobj)}));

  if (pairs.size() % 2 != 0) throw rt::Error("Invalid parameter/value pair arguments.");
  for (std::size_t k = 0; k < pairs.size(); k += 2)
    gfx::setappdata(hobj, getproperty(pairs[k].toString(), kLinkNames), pairs[k + 1]);
}

Value voklineprops(const ValueList& pairs) {
  return propsRecord(lineDefaults(), kLineNames, pairs);
}

Value vokpatchprops(const ValueList& pairs) {
  return propsRecord(patchDefaults(), kPatchNames, pairs);
}

Value voklineprops_fromfile(const Value& record) {
  return propsFromFile(record, gfx::Type::Line, lineDefaults(), kLineNames);
}

Value vokpatchprops_fromfile(const Value& record) {
  return propsFromFile(record, gfx::Type::Patch, patchDefaults(), kPatchNames);
}

Handle vok_initialize_axis(Handle hfig) {
  const Value fa = gfx::getappdata(hfig, "frameaxis");
  if (!fa.isEmpty() && gfx::ishandle(fa.numAt0(0))) return fa.numAt0(0);
  const Handle ax = gfx::axes({"Parent", hfig, "Visible", "off", "Units", "normalized", "Position",
                               Value::row({0, 0, 1, 1}), "HitTest", "off", "HandleVisibility",
                               "callback", "NextPlot", "add"});
  gfx::setappdata(hfig, "frameaxis", Value(ax));
  return ax;
}

std::vector<Handle> voklistframehandles(Handle hfig) {
  if (hfig == 0) hfig = gfx::gcf();
  std::vector<Handle> hs = gfx::findall(
      {Value(hfig), Value("Type"), Value("uicontrol"), Value("Style"), Value("frame")});
  std::vector<Handle> out;
  for (Handle h : hs)
    if (gfx::isappdata(h, "normsize")) out.push_back(h);
  return out;
}

void voklinkslider2frame(Handle hslid, Handle hframe) {
  gfx::setappdata(hframe, "slider", Value(hslid));
  gfx::set(hslid, "Callback", Value("vokresize"));
}

Value vokinnerpixelsize(Handle hframe, const Value& inner) {
  const Value m = gfx::getappdata(hframe, "minmarges");
  double t[2] = {m.numAt0(0) + m.numAt0(2), m.numAt0(1) + m.numAt0(3)};
  Value out = Value::zeros(1, 2);
  for (std::size_t k = 0; k < 2; ++k) {
    const double w = inner.numAt0(k);
    if (!(w > 0)) t[k] = 0;
    out.setNumAt0(k, t[k] + w);
  }
  gfx::setappdata(hframe, "pixelsize", out);
  return out;
}

Value getuicpos(Handle h) {
  Value ext = gfx::get(h, "Extent").as(rt::ClassId::Double);
  const std::string type = gfx::get(h, "Type").toString();
  if (!type.empty() && type[0] == 'u') {
    const std::string style = gfx::get(h, "Style").toString();
    double hx = 10, vx = 0;
    if (style == "pushbutton" || style == "togglebutton") {
      hx = 8;
    } else if (style == "radiobutton" || style == "checkbox") {
      hx = 20;
    } else if (style == "edit") {
      hx = 8, vx = 2;
    } else if (style == "text" || style == "slider" || style == "frame") {
      hx = 0;
    } else if (style == "listbox") {
      hx = 25, vx = 2;
    } else if (style == "popupmenu") {
      hx = 35, vx = 6;
    }
    ext.setNumAt0(2, ext.numAt0(2) + hx);
    ext.setNumAt0(3, ext.numAt0(3) + vx);
  }
  return ext;
}

Value getuicpos_entry(Handle h) {
  if (gfx::get(h, "Style").toString() != "popupmenu") return getuicpos(h);
  const Value all = gfx::get(h, "String");
  const Value value = gfx::get(h, "Value");
  Value best = Value::row({0, 0, 0, 0});
  for (const std::string& entry : gfx::textLines(all)) {
    gfx::set(h, "String", Value(entry));
    const Value p = getuicpos(h);
    best = Value::row({p.numAt0(0), p.numAt0(1), std::max(best.numAt0(2), p.numAt0(2)),
                       std::max(best.numAt0(3), p.numAt0(3))});
  }
  gfx::set(h, {"String", all, "Value", value});
  return best;
}

void vokframeonoff() {
  const Value src = gfx::gcbo();
  if (src.isEmpty()) return;
  const Value frame = gfx::get(src.numAt0(0), "UserData");
  if (!isHandleValue(frame) || !isLayoutFrame(frame.numAt0(0))) return;
  const Handle hframe = frame.numAt0(0);
  gfx::setappdata(hframe, "active", Value(0));
  vokresize(gfx::figureOf(hframe));
}

}  // namespace pelmora
