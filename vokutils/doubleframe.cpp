#include "vokutils/doubleframe.h"

#include <cmath>

#include "graphics/callbacks.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"

namespace pelmora {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

namespace {

ValueList joined(ValueList a, const ValueList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Value switchCallback(Handle h_uit, Handle h_aan) {
  // Called as f(source, event, frame to switch off, frame to switch on).
  return gfx::callback(
      "switchframes",
      [](const Value&, const Value&, Handle uit, Handle aan) { switchframes(uit, aan); },
      {Value(h_uit), Value(h_aan)});
}

Handle imageButton(Handle hfig, const char* bitmap, const char* tooltip, Handle frame) {
  const Handle b = gfx::uicontrol(
      {"Parent", hfig, "Style", "pushbutton", "CData", vokcdata(bitmap), "TooltipString", tooltip});
  voklinkobj(b, frame,
             {"normpos", Value::row({1, 1, 0, 0}), "pixelpos", Value::row({-13, -13, 12, 12}),
              "enable", 2});
  return b;
}

}  // namespace

DoubleFrame vokdoubleframe(Handle h_parent, const Value& titlestr, const ValueList& outer_opt,
                           const ValueList& inner_opt) {
  DoubleFrame out;
  out.h_frame = vokcreateframe(
      h_parent, joined({"normsize", Value::row({1, 0}), "pixelsize", Value::row({0, NAN}),
                        "exitbutton", 0, "border", 0, "splithor", 0},
                       outer_opt));
  out.h_itemframe = vokcreateframe(
      out.h_frame, joined({"title", titlestr, "normsize", Value::row({1, 1}), "exitbutton", 0,
                           "lineprops", voklineprops(), "active", 1},
                          inner_opt));
  const Handle minimised =
      vokcreateframe(out.h_frame, {"backgroundcolor", Value::row({0.8, 0.8, 0.8}), "title",
                                   titlestr, "rank", 2, "active", 0, "normsize", Value::row({1, 1}),
                                   "pixelsize", Value::row({10, 40})});
  const Handle hfig = gfx::figureOf(out.h_frame);
  const Handle bmin =
      imageButton(hfig, "smnmz.bmp", "Minimalisrer dit bewerkingsscherm", out.h_itemframe);
  const Handle bmax =
      imageButton(hfig, "smxmz.bmp", "Maximaliseer dit bewerkingsscherm", minimised);
  gfx::set(bmin, "Callback", switchCallback(out.h_itemframe, minimised));
  gfx::set(bmax, "Callback", switchCallback(minimised, out.h_itemframe));
  return out;
}

void switchframes(Handle h_uit, Handle h_aan) {
  gfx::setappdata(h_uit, "active", Value(0));
  gfx::setappdata(h_aan, "active", Value(1));
  vokresize();
}

}  // namespace pelmora
