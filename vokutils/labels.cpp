#include "vokutils/labels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "graphics/callbacks.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

// `opt` taken out of a name/value list: the value of the first name that begins with it
// (case-sensitive), or `fallback`.
Value retrieve(ValueList& list, const std::string& opt, const Value& fallback) {
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    if (!list[i].isChar() || list[i].isEmpty()) continue;
    if (list[i].toString().rfind(opt, 0) != 0) continue;
    Value v = list[i + 1];
    list.erase(list.begin() + static_cast<long>(i), list.begin() + static_cast<long>(i) + 2);
    return v;
  }
  return fallback;
}

bool isOn(const Value& v) {
  return v.isChar() && !v.isEmpty() && v.toString() == "on";
}

Value showlabelRef() {
  static const Value f = gfx::callback("showlabel", [](const ValueList& a) {
    if (a.size() < 4) throw rt::Error("showlabel needs the object and its text");
    showlabel(a[0], a[1], a[2].scalarValue(), a[3], ValueList(a.begin() + 4, a.end()));
  });
  return f;
}

Value hidelabelsRef() {
  static const Value f = gfx::callback("hidelabels", hidelabels);
  return f;
}

Value deletelabelRef() {
  static const Value f = gfx::callback("deletelabel", [](const ValueList& a) {
    if (!a.empty()) deletelabel(a[0].scalarValue(), gfx::arg(a, 1));
  });
  return f;
}

// `cbfunc`, or an empty text when it is a bare function reference to `exclude`.
Value allexcept(const Value& cbfunc, const std::string& exclude) {
  if (cbfunc.isFunction() && rt::func2str(cbfunc) == exclude) return Value("");
  return cbfunc;
}

// Runs a stored callback value.
void callback(const Value& cb) {
  if (cb.isChar()) {
    rt::evalCommand(cb.isEmpty() ? std::string() : cb.toString());
  } else if (cb.isCell() && cb.numel() > 0) {
    ValueList args{Value(), Value()};
    for (std::size_t i = 1; i < cb.numel(); ++i) args.push_back(cb.cellAt0(i));
    rt::callFunction(cb.cellAt0(0), args);
  } else if (cb.isFunction()) {
    rt::callFunction(cb, {});
  } else {
    throw rt::Error("illegal delete function");
  }
}

void eraselabels(gfx::Handle hobj) {
  if (!gfx::isappdata(hobj, "labelhandle")) return;
  const Value hs = gfx::getappdata(hobj, "labelhandle");
  for (std::size_t i = 0; i < hs.numel(); ++i)
    if (gfx::ishandle(hs.numAt0(i))) gfx::deleteObject(hs.numAt0(i));
}

std::string labelText(const Value& str, std::size_t k) {
  if (str.isCell()) {
    const Value& e = str.cellAt0(k);
    return e.isChar() && !e.isEmpty() ? e.charRows().front() : std::string();
  }
  if (!str.isChar() || str.isEmpty()) return {};
  if (str.rows() > 1) return str.charRows().at(k);
  return str.toString();
}

gfx::Handle makeText(gfx::Handle ax, const Value& position, const std::string& text,
                     const ValueList& props, const ValueList& after) {
  ValueList args{Value("Parent"), Value(ax),   Value("Position"), position,
                 Value("String"), Value(text), Value("Tag"),      Value("TEXTLABELSTR")};
  args.insert(args.end(), props.begin(), props.end());
  args.insert(args.end(), after.begin(), after.end());
  return gfx::text(args);
}

}  // namespace

namespace {

// Relative luminance of an RGB row of fractions (sRGB), 0 for black and 1 for white.
double luminance(const Value& rgb) {
  if (rgb.isChar() || rgb.numel() != 3) return 0;
  double l = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = std::clamp(rgb.numAt0(i), 0.0, 1.0);
    l += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return l;
}

double contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

Value labelBackdrop(const Value& textColour, const Value& backColour) {
  const double t = luminance(textColour);
  if (!backColour.isChar() && backColour.numel() == 3 && contrast(t, luminance(backColour)) >= 3)
    return backColour;
  return contrast(t, 0) >= contrast(t, 1) ? Value::row({0, 0, 0}) : Value::row({1, 1, 1});
}

void voklabel(const Value& h, const Value& str, const ValueList& options) {
  ValueList opts = options;
  const Value show = retrieve(opts, "show", Value("off"));
  const Value buttond = retrieve(opts, "buttond", Value("on"));
  for (std::size_t k = 0; k < h.numel(); ++k) {
    const gfx::Handle obj = h.numAt0(k);
    const std::string text = labelText(str, k);
    gfx::setappdata(obj, "prevbuttond", allexcept(gfx::get(obj, "ButtonDownFcn"), "showlabel"));
    gfx::setappdata(obj, "prevdeletef", allexcept(gfx::get(obj, "DeleteFcn"), "deletelabel"));
    eraselabels(obj);
    ValueList cell{showlabelRef(), Value(obj), Value(text)};
    cell.insert(cell.end(), opts.begin(), opts.end());
    const Value cb = Value::cellRow(cell);
    if (isOn(buttond) && !text.empty()) gfx::set(obj, "ButtonDownFcn", cb);
    if (isOn(show)) callback(cb);
  }
}

void showlabel(const Value&, const Value&, gfx::Handle hobj, const Value& LABELSTR,
               const ValueList& options) {
  const gfx::Handle ax = gfx::axesOf(hobj);
  eraselabels(hobj);
  const Value cp = gfx::get(ax, "CurrentPoint");
  ValueList props = options;
  if (props.empty())
    props = {Value("fonts"), Value(13), Value("fontwe"), Value("bold"), Value("color"), Value("y")};
  const auto [x, y] = projecton(hobj, cp(1, 1), cp(1, 2));
  const Value mode = retrieve(props, "mode", Value("arrow"));
  const std::string m = mode.isChar() && !mode.isEmpty() ? mode.toString() : std::string();
  const std::string text =
      LABELSTR.isChar() && !LABELSTR.isEmpty() ? LABELSTR.charRows().front() : std::string();
  // The label goes into the axes of the object it names.
  std::vector<double> handles;
  if (m == "arrow") {
    // The arrow gets no background box, even when the text has one: it points at the object
    // and must not hide what lies beside it.
    handles.push_back(makeText(ax, Value::row({x, y, 0}), "\\leftarrow", props,
                               {Value("fontangle"), Value("normal"), Value("vertica"),
                                Value("middle"), Value("horizontal"), Value("left"), Value("color"),
                                Value("r"), Value("BackgroundColor"), Value("none")}));
    handles.push_back(makeText(ax, Value::row({x, y, 0}), "    " + text, props, {}));
  } else if (m == "text") {
    handles.push_back(makeText(ax, Value::row({x, y, 9999}), " " + text, props, {}));
  } else if (m == "box") {
    const gfx::Handle t = makeText(ax, Value::row({x, y, 0}), text, props,
                                   {Value("linest"), Value("-"), Value("verticala"), Value("top")});
    gfx::set(t, "EdgeColor", gfx::get(t, "Color"));
    handles.push_back(t);
  } else {
    throw rt::Error("illegal value for parameter mode, use 'arrow' 'text' or 'box'");
  }
  const Value hv = Value::row(handles);
  for (double t : handles) gfx::set(t, "ButtonDownFcn", Value::cellRow({hidelabelsRef(), hv}));
  gfx::setappdata(hobj, "labelhandle", hv);
  gfx::set(hobj, "DeleteFcn", deletelabelRef());
}

void hidelabels(const Value&, const Value&, const Value& hlabels) {
  gfx::deleteObjects(hlabels);
}

void deletelabel(gfx::Handle hobj, const Value&) {
  const Value prev = gfx::getappdata(hobj, "prevdeletef");
  eraselabels(hobj);
  if (!prev.isEmpty()) callback(prev);
}

std::pair<double, double> projecton(gfx::Handle hobj, double x, double y) {
  Value xd = gfx::get(hobj, "XData"), yd = gfx::get(hobj, "YData");
  if (xd.numel() == 1 && yd.numel() == 1) return {xd.numAt0(0), yd.numAt0(0)};
  if (xd.numel() != yd.numel() || xd.numel() == 0) return {x, y};
  // A row is one polyline; the columns of a matrix are one polyline each.
  const std::size_t rows = xd.rows() == 1 ? xd.numel() : xd.rows();
  const std::size_t cols = xd.numel() / rows;
  double best = std::numeric_limits<double>::infinity();
  std::pair<double, double> at{xd.numAt0(0), yd.numAt0(0)};
  for (std::size_t c = 0; c < cols; ++c) {
    for (std::size_t r = 0; r + 1 < rows; ++r) {
      const std::size_t i = c * rows + r;
      const double x1 = xd.numAt0(i), y1 = yd.numAt0(i);
      const double dx = xd.numAt0(i + 1) - x1, dy = yd.numAt0(i + 1) - y1;
      const double len2 = dx * dx + dy * dy;
      double L = len2 > 0 ? -(dx * (x1 - x) + dy * (y1 - y)) / len2 : 0;
      L = L < 0 ? 0 : (L > 1 ? 1 : L);
      const double ex = (x1 - x) + L * dx, ey = (y1 - y) + L * dy;
      const double d2 = ex * ex + ey * ey;
      if (d2 < best) {
        best = d2;
        at = {x1 + L * dx, y1 + L * dy};
      }
    }
  }
  return at;
}

std::pair<Value, Value> pix2norm(const Value& x, const Value& y, const Value& shiftx,
                                 const Value& shifty) {
  const gfx::Handle ax = gfx::gca();
  const Value units = gfx::get(ax, "Units");
  gfx::set(ax, "Units", Value("pixels"));
  const Value pos = gfx::get(ax, "Position");
  gfx::set(ax, "Units", units);
  const Value xl = gfx::get(ax, "XLim"), yl = gfx::get(ax, "YLim");
  const double sx = (xl.numAt0(1) - xl.numAt0(0)) / pos.numAt0(2);
  const double sy = (yl.numAt0(1) - yl.numAt0(0)) / pos.numAt0(3);
  // Over the buffers: the link shift of a network plot moves every point of 100,000 links.
  auto shifted = [](const Value& v, const Value& shift, double scale) {
    Value out = v.as(rt::ClassId::Double);
    double* d = out.mutableData<double>();
    const std::size_t n = out.numel();
    if (shift.numel() == 1) {
      const double s = scale * shift.numAt0(0);
      for (std::size_t i = 0; i < n; ++i) d[i] += s;
    } else if (shift.isDouble() && !shift.isSparse() && shift.numel() >= n) {
      const double* sd = shift.data<double>();
      for (std::size_t i = 0; i < n; ++i) d[i] += scale * sd[i];
    } else {
      for (std::size_t i = 0; i < n; ++i) d[i] += scale * shift.numAt0(i);
    }
    return out;
  };
  return {shifted(x, shiftx, sx), shifted(y, shifty, sy)};
}

}  // namespace pelmora
