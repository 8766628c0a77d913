#include "graphics/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/model_state.h"

namespace gfx {

using namespace detail;

namespace {
std::shared_ptr<FontMetrics>& metricsSlot() {
  static std::shared_ptr<FontMetrics> m = std::make_shared<ApproximateFontMetrics>();
  return m;
}

double ppi() {
  return raw(*object(0), "ScreenPixelsPerInch").numAt0(0);
}
}  // namespace

Size2 ApproximateFontMetrics::textSize(const std::vector<std::u16string>& lines, const std::string&,
                                       double sizePixels, bool) {
  std::size_t longest = 0;
  for (const auto& l : lines) longest = std::max(longest, l.size());
  return {0.6 * sizePixels * double(longest), 1.2 * sizePixels * double(lines.size())};
}

FontMetrics& fontMetrics() {
  return *metricsSlot();
}
void setFontMetrics(std::shared_ptr<FontMetrics> m) {
  metricsSlot() = m ? std::move(m) : std::make_shared<ApproximateFontMetrics>();
}

Size2 unitScale(const std::string& units, Size2 parent) {
  if (units == "normalized") return parent;
  if (units == "points") return {ppi() / 72, ppi() / 72};
  if (units == "inches") return {ppi(), ppi()};
  if (units == "centimeters") return {ppi() / 2.54, ppi() / 2.54};
  if (units == "characters") return fontMetrics().characterCell();
  return {1, 1};
}

Value convertPosition(const Value& pos, const std::string& from, const std::string& to,
                      Size2 parent) {
  const Size2 a = unitScale(from, parent), b = unitScale(to, parent);
  Value out = Value::zeros(1, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    const double s = (i % 2 == 0) ? a.w / b.w : a.h / b.h;
    out.setNumAt0(i, pos.numAt0(i) * s);
  }
  return out;
}

Size2 parentPixelSize(Handle h) {
  const Object* o = object(h);
  if (!o) return {1, 1};
  const Object* p = object(o->parent);
  if (!p || p->type == Type::Root || o->type == Type::Figure) {
    const Value& ss = raw(*object(0), "ScreenSize");
    return {ss.numAt0(2), ss.numAt0(3)};
  }
  if (p->type == Type::Figure) {
    const Rect r = pixelPosition(p->handle);
    return {r.w, r.h};
  }
  if (p->type == Type::Axes) {
    const AxesMap m = axesMap(p->handle);
    return {m.box.w, m.box.h};
  }
  return parentPixelSize(p->handle);
}

Rect pixelPosition(Handle h) {
  const Object* o = object(h);
  if (!o) return {};
  const int pi = propIndex(o->type, "Position");
  if (pi < 0 || o->props[pi].numel() != 4) return {};
  const std::string units = rawText(*o, "Units");
  const Value p = units == "pixels"
                      ? o->props[pi]
                      : convertPosition(o->props[pi], units, "pixels", parentPixelSize(h));
  return {p.numAt0(0), p.numAt0(1), p.numAt0(2), p.numAt0(3)};
}

double AxesMap::toPixelX(double x) const {
  if (logX) x = std::log10(x);
  const double f = (x - x0) / (x1 - x0);
  return box.x + (revX ? 1 - f : f) * box.w;
}
double AxesMap::toPixelY(double y) const {
  if (logY) y = std::log10(y);
  const double f = (y - y0) / (y1 - y0);
  return box.y + (revY ? 1 - f : f) * box.h;
}
double AxesMap::toDataX(double px) const {
  double f = (px - box.x) / box.w;
  if (revX) f = 1 - f;
  const double x = x0 + f * (x1 - x0);
  return logX ? std::pow(10.0, x) : x;
}
double AxesMap::toDataY(double py) const {
  double f = (py - box.y) / box.h;
  if (revY) f = 1 - f;
  const double y = y0 + f * (y1 - y0);
  return logY ? std::pow(10.0, y) : y;
}

AxesMap axesMap(Handle ax) {
  AxesMap m;
  const Object* o = object(ax);
  if (!o || o->type != Type::Axes) return m;
  m.box = pixelPosition(ax);
  const Value xl = get(ax, "XLim"), yl = get(ax, "YLim");
  m.logX = rawText(*o, "XScale") == "log";
  m.logY = rawText(*o, "YScale") == "log";
  m.revX = rawText(*o, "XDir") == "reverse";
  m.revY = rawText(*o, "YDir") == "reverse";
  m.x0 = m.logX ? std::log10(xl.numAt0(0)) : xl.numAt0(0);
  m.x1 = m.logX ? std::log10(xl.numAt0(1)) : xl.numAt0(1);
  m.y0 = m.logY ? std::log10(yl.numAt0(0)) : yl.numAt0(0);
  m.y1 = m.logY ? std::log10(yl.numAt0(1)) : yl.numAt0(1);
  if (rawText(*o, "DataAspectRatioMode") == "manual" && !m.logX && !m.logY) {
    // Equal data units: the plot box shrinks about its centre.
    const Value& dar = raw(*o, "DataAspectRatio");
    const double ux = (m.x1 - m.x0) / dar.numAt0(0), uy = (m.y1 - m.y0) / dar.numAt0(1);
    if (ux > 0 && uy > 0 && m.box.w > 0 && m.box.h > 0) {
      const double k = std::min(m.box.w / ux, m.box.h / uy);
      const double w = k * ux, h = k * uy;
      m.box.x += (m.box.w - w) / 2;
      m.box.y += (m.box.h - h) / 2;
      m.box.w = w;
      m.box.h = h;
    }
  }
  return m;
}

namespace {

void extend(const Value& v, bool log, double& lo, double& hi) {
  if (!v.isDenseNumberLike() || v.isChar()) return;
  const std::size_t n = v.numel();
  if (v.isDouble()) {
    const double* d = v.data<double>();
    for (std::size_t i = 0; i < n; ++i) {
      const double x = d[i];
      if (!std::isfinite(x) || (log && x <= 0)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double x = v.numAt0(i);
    if (!std::isfinite(x) || (log && x <= 0)) continue;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
}

double niceStep(double range) {
  const double raw = range / 5;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return nice * mag;
}

}  // namespace

Value autoLimits(Handle ax, char axis) {
  const Object* o = object(ax);
  const bool log = rawText(*o, axis == 'x' ? "XScale" : "YScale") == "log";
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  const char* dataName = axis == 'x' ? "XData" : "YData";
  for (Handle k : o->kids) {
    const Object* c = object(k);
    if (!c || !rawOn(*c, "Visible")) continue;
    switch (c->type) {
      case Type::Line:
      case Type::Patch:
      case Type::Image:
        extend(raw(*c, dataName), log, lo, hi);
        break;
      case Type::Rectangle: {
        const Value& p = raw(*c, "Position");
        const std::size_t i = axis == 'x' ? 0 : 1;
        Value ends = Value::row({p.numAt0(i), p.numAt0(i) + p.numAt0(i + 2)});
        extend(ends, log, lo, hi);
        break;
      }
      case Type::Text:
        if (rawText(*c, "Units") == "data") {
          const Value& p = raw(*c, "Position");
          extend(Value(p.numAt0(axis == 'x' ? 0 : 1)), log, lo, hi);
        }
        break;
      default:
        break;
    }
  }
  if (!(lo <= hi)) return log ? Value::row({1, 10}) : Value::row({0, 1});
  if (log) {
    double a = std::floor(std::log10(lo)), b = std::ceil(std::log10(hi));
    if (a == b) b = a + 1;
    return Value::row({std::pow(10.0, a), std::pow(10.0, b)});
  }
  if (lo == hi) return Value::row({lo - 1, hi + 1});
  const double step = niceStep(hi - lo);
  return Value::row({std::floor(lo / step) * step, std::ceil(hi / step) * step});
}

Value autoTicks(const Value& lim, bool log) {
  const double lo = lim.numAt0(0), hi = lim.numAt0(1);
  std::vector<double> t;
  if (log) {
    for (double e = std::ceil(std::log10(lo)); e <= std::floor(std::log10(hi)) + 1e-9; ++e)
      t.push_back(std::pow(10.0, e));
  } else if (hi > lo) {
    const double step = niceStep(hi - lo);
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k) {
      double v = k * step;
      if (std::fabs(v) < step * 1e-9) v = 0;
      t.push_back(v);
    }
  }
  return Value::row(std::span<const double>(t.data(), t.size()));
}

// ---- text ------------------------------------------------------------------------------------

std::u16string texToPlain(std::string_view tex) {
  const std::u16string s = Value(tex).toU16();
  std::u16string out;
  static const std::pair<const char16_t*, char16_t> symbols[] = {
      {u"rightarrow", u'\u2192'}, {u"leftarrow", u'\u2190'}, {u"uparrow", u'\u2191'},
      {u"downarrow", u'\u2193'},  {u"alpha", u'\u03b1'},     {u"beta", u'\u03b2'},
      {u"gamma", u'\u03b3'},      {u"delta", u'\u03b4'},     {u"mu", u'\u03bc'},
      {u"pi", u'\u03c0'},         {u"sigma", u'\u03c3'},     {u"lambda", u'\u03bb'},
      {u"Delta", u'\u0394'},      {u"deg", u'\u00b0'},       {u"pm", u'\u00b1'},
      {u"times", u'\u00d7'},      {u"leq", u'\u2264'},       {u"geq", u'\u2265'},
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\\' && i + 1 < s.size()) {
      const char16_t n = s[i + 1];
      if (n == u'\\' || n == u'_' || n == u'^' || n == u'{' || n == u'}') {
        out += n;
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < s.size() && ((s[j] >= u'a' && s[j] <= u'z') || (s[j] >= u'A' && s[j] <= u'Z')))
        ++j;
      const std::u16string word = s.substr(i + 1, j - i - 1);
      bool done = false;
      for (const auto& [w, sym] : symbols)
        if (word == w) {
          out += sym;
          done = true;
          break;
        }
      if (done) {
        i = j - 1;
        continue;
      }
      out += c;
      continue;
    }
    if ((c == u'_' || c == u'^') && i + 1 < s.size()) {
      // Sub- and superscripts occupy their characters' room in the plain form.
      if (s[i + 1] == u'{') {
        const std::size_t close = s.find(u'}', i + 2);
        if (close != std::u16string::npos) {
          out += s.substr(i + 2, close - i - 2);
          i = close;
          continue;
        }
      }
      out += s[i + 1];
      ++i;
      continue;
    }
    if (c == u'{' || c == u'}') continue;
    out += c;
  }
  return out;
}

namespace {

std::vector<std::u16string> shownLines(const Object& o, bool tex) {
  std::vector<std::u16string> lines;
  for (const std::string& l : textLines(raw(o, "String")))
    lines.push_back(tex ? texToPlain(l) : Value(l).toU16());
  return lines;
}

// The lines of a control's String as measured: a one-row text and the texts of a cell keep
// their trailing blanks, which widen the control they pad; the blanks that pad the rows of a
// character matrix to one width are not the texts' own and are dropped.
std::vector<std::u16string> controlLines(const Object& o) {
  const Value& v = raw(o, "String");
  std::vector<std::u16string> lines;
  const auto add = [&lines](const Value& text) {
    if (text.isChar() && text.rows() == 1) {
      lines.push_back(text.toU16());
      return;
    }
    for (const std::string& l : textLines(text)) lines.push_back(Value(l).toU16());
  };
  if (v.isCell()) {
    for (std::size_t i = 0; i < v.numel(); ++i) {
      const Value& c = v.cellAt0(i);
      if (!c.isChar()) continue;
      if (c.isEmpty())
        lines.emplace_back();
      else
        add(c);
    }
  } else if (v.isChar() && !v.isEmpty()) {
    add(v);
  }
  return lines;
}

double fontPixels(const Object& o) {
  const double size = raw(o, "FontSize").numAt0(0);
  const std::string fu = rawText(o, "FontUnits");
  if (fu == "pixels") return size;
  if (fu == "inches") return size * ppi();
  if (fu == "centimeters") return size * ppi() / 2.54;
  return size * ppi() / 72;
}

Size2 measured(const Object& o, bool tex) {
  const std::vector<std::u16string> lines = shownLines(o, tex);
  if (lines.empty()) return {0, 0};
  return fontMetrics().textSize(lines, rawText(o, "FontName"), fontPixels(o),
                                rawText(o, "FontWeight") == "bold");
}

}  // namespace

Value controlExtent(const Object& o) {
  const std::vector<std::u16string> lines = controlLines(o);
  const std::string font = rawText(o, "FontName");
  const bool bold = rawText(o, "FontWeight") == "bold";
  const Size2 text =
      lines.empty() ? Size2{0, 0} : fontMetrics().textSize(lines, font, fontPixels(o), bold);
  const Size2 s = fontMetrics().controlSize(o, text, lines.size());
  Value px = Value::row({0, 0, s.w, s.h});
  const std::string units = rawText(o, "Units");
  if (units == "pixels") return px;
  return convertPosition(px, "pixels", units, parentPixelSize(o.handle));
}

bool textAnchorPixels(const Object& o, double& px, double& py) {
  const Handle ax = axesOf(o.handle);
  if (ax == 0) return false;
  const AxesMap m = axesMap(ax);
  const Value& p = raw(o, "Position");
  const std::string units = rawText(o, "Units");
  if (units == "data") {
    px = m.toPixelX(p.numAt0(0));
    py = m.toPixelY(p.numAt0(1));
  } else if (units == "normalized") {
    px = m.box.x + p.numAt0(0) * m.box.w;
    py = m.box.y + p.numAt0(1) * m.box.h;
  } else {
    const Size2 s = unitScale(units, {m.box.w, m.box.h});
    px = m.box.x + p.numAt0(0) * s.w;
    py = m.box.y + p.numAt0(1) * s.h;
  }
  return true;
}

Value textExtent(const Object& o) {
  const Size2 s = measured(o, rawText(o, "Interpreter") == "tex");
  double px = 0, py = 0;
  if (!textAnchorPixels(o, px, py)) return Value::row({0, 0, s.w, s.h});
  const std::string ha = rawText(o, "HorizontalAlignment");
  const std::string va = rawText(o, "VerticalAlignment");
  double left = px - (ha == "center" ? s.w / 2 : ha == "right" ? s.w : 0);
  double bottom = py - (va == "top" || va == "cap" ? s.h : va == "middle" ? s.h / 2 : 0);
  const std::string units = rawText(o, "Units");
  const AxesMap m = axesMap(axesOf(o.handle));
  if (units == "data") {
    const double x0 = m.toDataX(left), x1 = m.toDataX(left + s.w);
    const double y0 = m.toDataY(bottom), y1 = m.toDataY(bottom + s.h);
    return Value::row({std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
  }
  Value r = Value::row({left - m.box.x, bottom - m.box.y, s.w, s.h});
  if (units == "pixels") return r;
  return convertPosition(r, "pixels", units, {m.box.w, m.box.h});
}

}  // namespace gfx

namespace gfx {

namespace {

DecorationSizes& sizesSlot() {
  static DecorationSizes s;
  return s;
}

class FixedWindowFrames : public WindowFrames {
 public:
  Decorations decorations(Handle fig) override { return fixedDecorations(fig); }
};

std::shared_ptr<WindowFrames>& framesSlot() {
  static std::shared_ptr<WindowFrames> f = std::make_shared<FixedWindowFrames>();
  return f;
}

bool hasVisibleKid(const Object& f, Type t) {
  for (Handle k : f.kids) {
    const Object* o = object(k);
    if (o && o->type == t && rawOn(*o, "Visible")) return true;
  }
  return false;
}

}  // namespace

void setDecorationSizes(const DecorationSizes& s) {
  sizesSlot() = s;
}
DecorationSizes decorationSizes() {
  return sizesSlot();
}

WindowFrames& windowFrames() {
  return *framesSlot();
}
void setWindowFrames(std::shared_ptr<WindowFrames> f) {
  framesSlot() = f ? std::move(f) : std::make_shared<FixedWindowFrames>();
}

bool figureHasMenuBar(Handle fig) {
  const Object* f = object(fig);
  if (!f || f->type != Type::Figure) return false;
  return rawIs(*f, "MenuBar", "figure") || hasVisibleKid(*f, Type::UIMenu);
}

bool figureHasToolBar(Handle fig) {
  const Object* f = object(fig);
  if (!f || f->type != Type::Figure) return false;
  if (rawIs(*f, "ToolBar", "figure")) return true;
  return rawIs(*f, "ToolBar", "auto") && rawIs(*f, "MenuBar", "figure") &&
         !hasVisibleKid(*f, Type::UIControl);
}

Decorations fixedDecorations(Handle fig) {
  const DecorationSizes& s = sizesSlot();
  Decorations d{s.border, s.border, s.border, s.title};
  if (figureHasMenuBar(fig)) d.top += s.menu;
  if (figureHasToolBar(fig)) d.top += s.toolbar;
  return d;
}

Rect outerPixelPosition(Handle fig) {
  const Rect p = pixelPosition(fig);
  const Decorations d = windowFrames().decorations(fig);
  return {p.x - d.left, p.y - d.bottom, p.w + d.left + d.right, p.h + d.bottom + d.top};
}

}  // namespace gfx
