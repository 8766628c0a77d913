// A stand-in of the background-map setup window for the file actions: a figure tagged
// "DxfViewSetup" with the application data "undodata" (a store over {topdata} whose display
// function records its calls) and "handles" (the two list boxes the actions read).
//
//   bgtest::SetupStub w(configuration);   // the window, current figure
//   pelmora::load_top(Value(), Value());
//   EXPECT_EQ(w.calls(), 1u);  w.topdata(); w.store();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/topdata.h"
#include "graphics/object.h"
#include "runtime/registry.h"
#include "vokutils/undo.h"

namespace bgtest {

using rt::Value;

class SetupStub {
 public:
  explicit SetupStub(const Value& topdata = pelmora::emptytopdata(pelmora::NLstrings()))
      : calls_(std::make_shared<std::size_t>(0)) {
    fig = gfx::figure({Value("Tag"), Value("DxfViewSetup")});
    displaylist = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox")});
    layerlist = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("listbox")});
    auto calls = calls_;
    const Value show = rt::functionRef("paint_all", [calls](const rt::ValueList&, int) {
      ++*calls;
      return rt::ValueList{};
    });
    gfx::setappdata(fig, "undodata",
                    pelmora::vokundoobj(Value::record({{"topdata", topdata}}),
                                        {Value("displayfunction"), show}));
    gfx::setappdata(
        fig, "handles",
        Value::record({{"displaylist", Value(displaylist)}, {"layerlist", Value(layerlist)}}));
    gfx::figure(fig);
  }
  Value store() const { return gfx::getappdata(fig, "undodata"); }
  Value topdata() const { return store().field("data").field("topdata"); }
  void setStore(const Value& s) { gfx::setappdata(fig, "undodata", s); }
  std::size_t calls() const { return *calls_; }
  void selectDisplay(double k) { gfx::set(displaylist, "Value", Value(k)); }

  gfx::Handle fig = 0, displaylist = 0, layerlist = 0;

 private:
  std::shared_ptr<std::size_t> calls_;
};

// A converted geometry of one polygon of `n` points from x0 and one line of four points.
inline Value geometry(double x0 = 0, std::size_t n = 3) {
  Value xy = Value::zeros(n, 2);
  for (std::size_t i = 0; i < n; ++i) {
    xy.setNumAt0(i, x0 + double(i) * 10);
    xy.setNumAt0(n + i, double(i % 2) * 10);
  }
  Value d = Value::structArray(rt::Dims(1, 1), {"multiline", "multipatch"});
  d.setField("multipatch", pelmora::get_multipatch(xy));
  d.setField("multiline",
             pelmora::get_multipatch(Value::matrix({{0, 0}, {5, 5}, {10, 0}, {15, 5}})));
  return d;
}

// A configuration with one map display whose layers have the given levels.
inline Value configuration(const std::vector<double>& levels, double area = 130000) {
  const Value D = pelmora::NLstrings();
  Value disp = pelmora::emptydisplay(D);
  disp.setField("area", Value(area));
  Value layers = pelmora::emptylayers();
  for (std::size_t k = 0; k < levels.size(); ++k) {
    Value l = pelmora::emptylayer(D, levels[k], false);
    l.setField("dxfdata", geometry(double(k) * 100));
    layers = rt::subsasgn(layers, {rt::Subscript::paren({double(k + 1)})}, l);
  }
  disp.setField("layer", layers);
  Value t = pelmora::emptytopdata(D);
  t.setField("display", disp);
  return t;
}

}  // namespace bgtest
