// The layout engine (tree-top rectangles, splits, scroll bars) and the placement step.
#include "vokutils/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/geometry.h"
#include "runtime/format.h"
#include "vokutils/console_log.h"
#include "vokutils/frames.h"

namespace pelmora {

using gfx::Handle;
using rt::Value;

namespace {

// The height of a text row of the controls, in pixels: the least a scroll arrow moves.
constexpr double kTextRowPixels = 16;

}  // namespace

namespace {

std::vector<double> padded(std::vector<double> v, std::size_t n, double fill) {
  v.resize(n, fill);
  return v;
}

Value rowOf(const std::vector<double>& v) {
  return Value::row(std::span<const double>(v.data(), v.size()));
}

Value columnOf(std::initializer_list<double> l) {
  return Value::col(l);
}

const char* onoff(bool on) {
  return on ? "on" : "off";
}

bool entryTrue(Handle h, const char* name) {
  return gfx::getappdata(h, name).isTrue();
}

double entryNumber(Handle h, const char* name, double fallback) {
  const Value v = gfx::getappdata(h, name);
  if (!v.isDenseNumberLike() || v.isEmpty()) return fallback;
  return v.numAt0(0);
}

// Four numbers of a linked object's position entry; anything else cannot be placed.
std::vector<double> fourNumbers(Handle h, const char* name) {
  const Value v = gfx::getappdata(h, name);
  if (!v.isDenseNumberLike() || v.isChar() || v.numel() != 4)
    throw rt::Error("Matrix dimensions must agree.");
  return v.toDoubles();
}

void InitializeTreetops(std::vector<FrameRecord>& frames, Handle hfig) {
  const gfx::Rect win = gfx::pixelPosition(hfig);
  const double W = win.w, H = win.h;
  const Value fa = gfx::getappdata(hfig, "frameaxis");
  if (!fa.isEmpty() && gfx::ishandle(fa.numAt0(0))) {
    gfx::set(fa.numAt0(0), "XLim", Value::row({0, W}));
    gfx::set(fa.numAt0(0), "YLim", Value::row({0, H}));
  }
  for (FrameRecord& r : frames) {
    if (r.parentindex != 0) continue;
    std::vector<double> np = r.numbers("normposition");
    std::vector<double> pp = r.numbers("pixelposition");
    if (np.size() != 4) np = {0, 0, 1, 1};
    if (pp.size() != 4) pp = {0, 0, 0, 0};
    r.inborderpos = {np[0] * W + pp[0], np[1] * H + pp[1], np[2] * W + pp[2], np[3] * H + pp[3]};
  }
}

std::vector<double> Inbordersize(const FrameRecord& r) {
  const std::vector<double> m = padded(r.numbers("minmarges"), 4, 0);
  const std::vector<double>& o = r.outborderpos;
  return {o[0] + m[0], o[1] + m[1], o[2] - m[0] - m[2], o[3] - m[1] - m[3]};
}

// The run-time's listing of an object's properties, one "Name = value" line each.
void printProperties(Handle h) {
  const Value all = gfx::get(h);
  const auto& names = all.fieldNames();
  for (std::size_t f = 0; f < names.size(); ++f) {
    const Value& v = all.fieldAt0(0, f);
    std::string text;
    if (v.isChar() && v.rows() <= 1) {
      text = "'" + v.toString() + "'";
    } else if (v.isDenseNumberLike() && v.numel() <= 16) {
      text = v.numel() == 1 ? "" : "[";
      for (std::size_t i = 0; i < v.numel(); ++i) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s%.14g", i ? " " : "", v.numAt0(i));
        text += buf;
      }
      if (v.numel() != 1) text += "]";
    } else {
      text = "[" + v.dims().toString() + " " + v.className() + "]";
    }
    rt::Console::line("\t" + names[f] + " = " + text);
  }
}

void reportRefusedPosition(Handle h, const std::vector<double>& pos) {
  const std::string rule(67, '=');
  rt::Console::line(rule);
  dprintf("Problem with setting the position of object : %.14f", h);
  dprintf("Proposed position                           : [%d %d %d %d]", rowOf(pos));
  rt::Console::line(" ");
  rt::Console::line("Object properties:");
  rt::Console::line(" ");
  try {
    printProperties(h);
  } catch (const rt::Error&) {
    // An object that cannot even list its properties is reported without them.
  }
  rt::Console::line(" ");
  rt::Console::line(rule);
}

void placeObject(Handle h, const FrameRecord& frame, const std::vector<double>& inner,
                 const std::vector<FrameRecord>& frames) {
  // 1-2: the rectangle to place in and the object's rectangle.
  const bool inbc = entryTrue(h, "inbordercoordinates");
  const std::vector<double>& rect =
      (inbc || frame.outborderpos.empty()) ? inner : frame.outborderpos;
  const std::vector<double> np = fourNumbers(h, "normpos");
  const std::vector<double> pp = fourNumbers(h, "pixelpos");
  const std::vector<double> pos = {pp[0] + np[0] * rect[2] + rect[0],
                                   pp[1] + np[1] * rect[3] + rect[1], pp[2] + np[2] * rect[2],
                                   pp[3] + np[3] * rect[3]};
  // 3-4: visibility and clipping.
  gfx::set(h, "Visible", Value(onoff(entryTrue(h, "visible"))));
  if (entryTrue(h, "clipping")) {
    std::vector<double> clip = rect;
    const double cf = entryNumber(h, "clipframe", 0);
    if (cf != 0)
      for (const FrameRecord& r : frames)
        if (r.handle == cf) {
          if (r.inborderpos.size() == 4) clip = r.inborderpos;
          break;
        }
    const Edges o = objectedges(pos), c = objectedges(clip);
    if (o.xmin < c.xmin || o.xmax > c.xmax || o.ymin < c.ymin || o.ymax > c.ymax)
      gfx::set(h, "Visible", Value("off"));
  }
  const gfx::Type type = gfx::typeOf(h);
  // An object given a minimum size that its rectangle does not reach is hidden whole, like a
  // clipped one, rather than squeezed past reading (a plot whose ticks would print over each
  // other); an axes is also moved out of the window, far enough for its title above the box,
  // so that nothing drawn in it shows.
  const Value minsize = gfx::getappdata(h, "minsize");
  if (minsize.isDenseNumberLike() && !minsize.isChar() && minsize.numel() == 2 &&
      (pos[2] < minsize.numAt0(0) || pos[3] < minsize.numAt0(1))) {
    gfx::set(h, "Visible", Value("off"));
    if (type == gfx::Type::Axes) {
      gfx::set(h, "Position",
               Value::row({pos[0], -std::max(pos[3], 1.0) - 100, std::max(pos[2], 1.0),
                           std::max(pos[3], 1.0)}));
      return;
    }
  }
  // 5: enabled state of controls.
  if (type == gfx::Type::UIControl) {
    const double en = entryNumber(h, "enable", 1);
    const bool on = (frame.enablednode && *frame.enablednode != 0 && en != 0) || en == 2;
    gfx::set(h, "Enable", Value(onoff(on)));
  }
  // 6: the position, protected.
  try {
    if (type == gfx::Type::Image) {
      const std::size_t n = gfx::get(h, "XData").numel(), m = gfx::get(h, "YData").numel();
      Value xd = Value::zeros(1, n), yd = Value::zeros(1, m);
      for (std::size_t i = 0; i < n; ++i) xd.setNumAt0(i, pos[0] + double(i) * pos[2] / double(n));
      for (std::size_t i = 0; i < m; ++i) yd.setNumAt0(i, pos[1] + double(i) * pos[3] / double(m));
      gfx::set(h, "XData", xd);
      gfx::set(h, "YData", yd);
    } else if (type == gfx::Type::Text) {
      gfx::set(h, "Position", Value::row({pos[0], pos[1]}));
    } else {
      gfx::set(h, "Position", rowOf(pos));
    }
  } catch (const rt::Error&) {
    reportRefusedPosition(h, pos);
    gfx::set(h, "Visible", Value("off"));
  }
}

std::vector<Handle> linkedObjects(const FrameRecord& frame) {
  std::vector<Handle> all = frame.handles("children");
  const std::vector<Handle> texts = frame.handles("textchildren");
  all.insert(all.end(), texts.begin(), texts.end());
  return all;
}

void hideFrame(const FrameRecord& frame) {
  gfx::set(frame.handle, "Visible", Value("off"));
  for (const char* name : {"titlehandle", "exitbuttonhandle"})
    for (Handle h : frame.handles(name)) gfx::set(h, "Visible", Value("off"));
  for (const char* name : {"patchhandle", "linehandle", "shadowlinehandle"})
    for (Handle h : frame.handles(name)) {
      gfx::set(h, "XData", Value());
      gfx::set(h, "YData", Value());
    }
  const std::vector<Handle> objs = linkedObjects(frame);
  for (Handle h : objs)
    if (gfx::ishandle(h)) gfx::set(h, "Visible", Value("off"));
  // Axes are moved out of the window as well, so that nothing drawn in them shows.
  for (Handle h : frame.handles("children")) {
    if (!gfx::ishandle(h) || gfx::typeOf(h) != gfx::Type::Axes) continue;
    const std::vector<double> p = gfx::get(h, "Position").toDoubles();
    if (p.size() == 4 && p[1] + p[3] > -10)
      gfx::set(h, "Position", Value::row({p[0], -p[3] - 10, p[2], p[3]}));
  }
}

}  // namespace

Edges objectedges(const std::vector<double>& pos) {
  return {pos[0], pos[0] + pos[2], pos[1], pos[1] + pos[3]};
}

void BepaalPositie(const std::vector<double>& relsizes, const std::vector<double>& pixsizes,
                   double L, double W, std::vector<double>& framepos,
                   std::vector<double>& framesizes) {
  const std::size_t n = pixsizes.size();
  double pixsum = 0, relsum = 0;
  for (double p : pixsizes) pixsum += p;
  for (double r : relsizes) relsum += r;
  const double remaining = std::max(0.0, W - pixsum);
  std::vector<double> normalized(n, 0), gaps(n, 0);
  if (relsum != 0) {
    for (std::size_t i = 0; i < n; ++i) normalized[i] = remaining * relsizes[i] / relsum;
  } else {
    for (std::size_t i = 0; i < n; ++i) gaps[i] = remaining / double(n);
    if (n > 0) gaps[0] /= 2;
  }
  framesizes.assign(n, 0);
  framepos.assign(n, 0);
  double run = L;
  for (std::size_t i = 0; i < n; ++i) {
    framesizes[i] = pixsizes[i] + normalized[i];
    run += gaps[i];
    framepos[i] = run;
    run += framesizes[i];
  }
}

void SplitFrame(std::vector<FrameRecord*>& children, const FrameRecord& parent) {
  const int d = parent.number("splithor", 1) != 0 ? 0 : 1;  // along the split
  const int a = 1 - d;                                      // across it
  std::vector<double> rel, pix;
  double pospixtotal[2] = {0, 0};
  for (FrameRecord* c : children) {
    rel.push_back(c->normsize(d));
    pix.push_back(c->pixelsize(d));
    pospixtotal[0] += c->pixelsize(0);
    pospixtotal[1] += c->pixelsize(1);
  }
  const std::vector<double>& pin = parent.inborderpos;
  std::vector<double> framepos, framesizes;
  BepaalPositie(rel, pix, pin[d], pin[2 + d], framepos, framesizes);

  double shift = 0;
  const std::vector<Handle> slider = parent.handles("slider");
  if (d == 1 && !slider.empty() && gfx::ishandle(slider[0])) {
    const Handle hs = slider[0];
    const double ZDF = pin[3];
    const double Hmin = pospixtotal[1];
    const double Hmax = gfx::get(hs, "Max").numAt0(0);
    const Value vv = gfx::get(hs, "Value");
    const double value = vv.isEmpty() ? 0 : vv.numAt0(0);
    if (Hmin <= ZDF) {
      gfx::set(hs, "Enable", Value("off"));
      gfx::set(hs, "SliderStep", Value::row({0.01, 10000}));
    } else {
      const double remainingWidth = 1 - ZDF / Hmin;
      const double slidpar2 = std::min(10000.0, std::round(1 / remainingWidth));
      // A bar without range (Max 0 or below) cannot give a shift.
      shift = Hmax > 0 ? (Hmin - ZDF) * value / Hmax : 0;
      // A click on an arrow moves the stack by a hundredth of what is hidden, and at least by
      // a text row (a hundredth of a small overflow is a pixel or two).
      const double arrow = std::clamp(kTextRowPixels / (Hmin - ZDF), 0.01, 1.0);
      gfx::set(hs, "SliderStep", Value::row({arrow, slidpar2}));
      gfx::set(hs, "Enable", Value("on"));
    }
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    FrameRecord& c = *children[i];
    c.outborderpos.assign(4, 0);
    c.outborderpos[d] = framepos[i] - shift;
    c.outborderpos[2 + d] = framesizes[i];
    c.outborderpos[a] = pin[a];
    c.outborderpos[2 + a] = pin[2 + a];
    c.inborderpos = Inbordersize(c);
  }
}

void PlotFrame(FrameRecord frame, const std::vector<FrameRecord>& frames) {
  if (!frame.activenode) {
    hideFrame(frame);
    return;
  }
  std::vector<double> in =
      frame.inborderpos.size() == 4 ? frame.inborderpos : std::vector<double>{0, 0, 0, 0};
  if (in[2] <= 0 || in[3] <= 0) {
    in[2] = std::max(1.0, in[2]);
    in[3] = std::max(1.0, in[3]);
  }
  frame.inborderpos = in;
  const double x = in[0], y = in[1], w = in[2], h = in[3];
  const bool enabled = frame.enablednode && *frame.enablednode == 1;

  gfx::set(frame.handle, "Position", rowOf(in));
  if (frame.number("border", 0) != 0) {
    gfx::set(frame.handle, "Visible", Value("on"));
    gfx::set(frame.handle, "Enable", Value(onoff(enabled)));
  } else {
    gfx::set(frame.handle, "Visible", Value("off"));
  }
  const Value outlineX = columnOf({x, x + w, x + w, x, x});
  const Value outlineY = columnOf({y, y, y + h, y + h, y});
  for (Handle hp : frame.handles("patchhandle")) {
    gfx::set(hp, "XData", outlineX);
    gfx::set(hp, "YData", outlineY);
  }
  const std::vector<Handle> shadows = frame.handles("shadowlinehandle");
  for (Handle hl : frame.handles("linehandle")) {
    if (shadows.empty()) {
      gfx::set(hl, "XData", outlineX);
      gfx::set(hl, "YData", outlineY);
    } else {
      gfx::set(hl, "XData", columnOf({x, x + w - 1, x + w - 1, x, x}));
      gfx::set(hl, "YData", columnOf({y + 1, y + 1, y + h, y + h, y + 1}));
    }
  }
  if (shadows.size() >= 2) {
    gfx::set(shadows[0], "XData", columnOf({x + 1, x + 1, x + w - 2}));
    gfx::set(shadows[0], "YData", columnOf({y + 2, y + h - 1, y + h - 1}));
    gfx::set(shadows[1], "XData", columnOf({x, x + w, x + w}));
    gfx::set(shadows[1], "YData", columnOf({y, y, y + h}));
  }
  for (Handle ht : frame.handles("titlehandle")) {
    const std::vector<double> p = gfx::get(ht, "Position").toDoubles();
    gfx::set(ht, "Position", Value::row({x + 3, y + h - p[3] / 2, p[2], p[3]}));
    gfx::set(ht, "Visible", Value("on"));
    gfx::set(ht, "Enable", Value(onoff(enabled)));
  }
  for (Handle hb : frame.handles("exitbuttonhandle")) {
    const std::vector<double> p = gfx::get(hb, "Position").toDoubles();
    gfx::set(hb, "Position", Value::row({x + w - p[2] - 4, y + h - p[3] / 4 - 5, p[2], p[3]}));
    gfx::set(hb, "Visible", Value("on"));
  }
  // Objects deleted since they were linked are passed over.
  for (Handle o : linkedObjects(frame))
    if (gfx::ishandle(o)) placeObject(o, frame, in, frames);
}

void vokresize(Handle hfig) {
  if (hfig == 0) hfig = gfx::gcf();
  FrameTable t = voksortframes(hfig);
  if (t.frames.empty()) return;
  std::vector<FrameRecord>& frames = t.frames;
  InitializeTreetops(frames, hfig);
  std::vector<bool> shown(frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k) shown[k] = frames[k].activenode;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (!shown[k] || frames[k].inborderpos.size() != 4) continue;
    std::vector<FrameRecord*> kids;
    for (std::size_t c = 0; c < frames.size(); ++c)
      if (frames[c].parentindex == k + 1 && shown[c]) kids.push_back(&frames[c]);
    if (!kids.empty()) SplitFrame(kids, frames[k]);
  }
  for (const FrameRecord& r : frames) PlotFrame(r, frames);
}

void vokshrink(Handle hframe) {
  const Handle hfig = gfx::get(hframe, "Parent").numAt0(0);
  const Value units = gfx::get(hfig, "Units");
  gfx::set(hfig, "Units", Value("pixels"));
  const Value wh = vokpixelsize(hframe);
  const std::vector<double> p = gfx::get(hfig, "Position").toDoubles();
  const double w = wh.numAt0(0), h = wh.numAt0(1);
  gfx::set(hfig, "Position", Value::row({p[0] + p[2] / 2 - w / 2, p[1] + p[3] / 2 - h / 2, w, h}));
  gfx::set(hfig, "Units", units);
  vokresize(hfig);
}

}  // namespace pelmora
