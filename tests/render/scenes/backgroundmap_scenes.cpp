// The background map under a network: land-use polygons and a lake on the lower layer, a river
// and roads as lines on the upper one, and a network link drawn at level 0 across them.
#include <cmath>
#include <vector>

#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/dxfplot.h"
#include "backgroundmap/map/topdata.h"
#include "graphics/object.h"
#include "graphics/plot.h"
#include "render/scenes/scene.h"

using gfx::Handle;
using rt::Value;

namespace {

// A point list of polylines (x, y pairs), separated as the reader separates them.
Value points(const std::vector<std::vector<double>>& polylines) {
  std::vector<double> x, y;
  for (const auto& p : polylines) {
    x.push_back(std::nan(""));
    y.push_back(std::nan(""));
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
      x.push_back(p[i]);
      y.push_back(p[i + 1]);
    }
  }
  Value xy = Value::zeros(x.size(), 2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    xy.setNumAt0(i, x[i]);
    xy.setNumAt0(x.size() + i, y[i]);
  }
  return xy;
}

Value layer(double z, const char* label, const Value& patches, const Value& lines,
            const Value& face, const Value& edge, double width) {
  Value l = pelmora::emptylayer(pelmora::NLstrings(), z, false);
  l.setField("label", Value(label));
  Value d = Value::structArray(rt::Dims(1, 1), {"multiline", "multipatch"});
  d.setField("multiline", pelmora::get_multipatch(lines));
  d.setField("multipatch", pelmora::get_multipatch(patches));
  l.setField("dxfdata", d);
  Value p = pelmora::defaultprops();
  p.setField("FaceColor", face);
  p.setField("EdgeColor", edge);
  p.setField("LineWidth", Value(width));
  l.setField("props", p);
  return l;
}

}  // namespace

namespace bgscene {

// The configuration of the scene: one map display of two layers.
Value configuration() {
  const Value fields = points({{500, 500, 4500, 600, 4200, 3800, 800, 3500},
                               {5200, 400, 9500, 500, 9400, 3600, 5500, 3900, 5100, 2000},
                               {600, 4300, 4300, 4100, 4600, 7500, 700, 7400},
                               {5300, 4400, 9300, 4200, 9600, 7600, 5600, 7300}});
  const Value lake =
      points({{6200, 5000, 7600, 4800, 8400, 5600, 8000, 6700, 6600, 6800, 6000, 6000}});
  const Value river = points({{0, 2100, 1500, 2300, 3000, 1900, 4800, 2200, 6400, 4900}});
  const Value roads = points({{0, 4000, 3000, 4050, 6000, 3950, 10000, 4000},
                              {5000, 0, 4950, 3000, 5050, 6000, 5000, 8000}});
  Value layers = pelmora::emptylayers();
  layers = rt::subsasgn(layers, {rt::Subscript::paren({1})},
                        layer(2, "water", lake, river, Value::row({0.55, 0.75, 0.95}),
                              Value::row({0.2, 0.4, 0.8}), 2));
  layers = rt::subsasgn(layers, {rt::Subscript::paren({2})},
                        layer(1, "landuse", fields, roads, Value::row({0.78, 0.9, 0.7}),
                              Value::row({0.45, 0.45, 0.45}), 1.5));
  Value disp = pelmora::emptydisplay(pelmora::NLstrings());
  disp.setField("layer", layers);
  Value t = pelmora::emptytopdata(pelmora::NLstrings());
  t.setField("display", disp);
  return t;
}

}  // namespace bgscene

PELMORA_SCENE("backgroundmap") {
  const Handle fig = gfx::figure({Value("Name"), Value("Background map"), Value("Position"),
                                  Value::row({100, 100, 520, 440}), Value("NumberTitle"),
                                  Value("off"), Value("Color"), Value("w")});
  const Handle ax =
      gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("pixels"), Value("Position"),
                 Value::row({50, 40, 440, 352}), Value("XLim"), Value::row({0, 10000}),
                 Value("YLim"), Value::row({0, 8000}), Value("Box"), Value("on")});
  // The network link is created first: its level, not its age, puts it on top.
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({1000, 3500, 8800}),
             Value("YData"), Value::row({1200, 5800, 6200}), Value("Color"), Value("r"),
             Value("LineWidth"), Value(3), Value("Tag"), Value("NETWLINK")});
  pelmora::dxfplot(ax, bgscene::configuration());
  gfx::title({Value(ax), Value("Background map under the network")});
  return {fig};
}
