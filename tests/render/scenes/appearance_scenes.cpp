// The appearance settings window on the default configuration, with its sample controls and
// the sample map drawn from a small outline file of its own.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/display/appearance.h"
#include "mainwindow/shell/constants.h"
#include "render/scenes/scene.h"
#include "render/scenes/working_folder.h"
#include "runtime/matfile.h"
#include "runtime/value.h"

using gfx::Handle;
using rt::Value;

namespace {

Value column(const std::vector<double>& v) {
  Value c = Value::zeros(v.size(), 1);
  for (std::size_t i = 0; i < v.size(); ++i) c.setNumAt0(i, v[i]);
  return c;
}

// A closed ring around (cx, cy) with radii rx, ry, made irregular by two waves.
void ring(double cx, double cy, double rx, double ry, double wave, std::vector<double>& x,
          std::vector<double>& y) {
  const int n = 120;
  for (int k = 0; k <= n; ++k) {
    const double a = 2 * M_PI * k / n;
    const double r = 1 + wave * (std::sin(3 * a) * 0.6 + std::sin(7 * a + 1) * 0.4);
    x.push_back(cx + rx * r * std::cos(a));
    y.push_back(cy + ry * r * std::sin(a));
  }
}

// An outline file: coast, lake shore, border and rivers, in kilometres.
void writeOutline(const std::string& file) {
  std::vector<double> xc, yc, xl, yl;
  ring(150, 200, 110, 160, 0.12, xc, yc);
  ring(175, 300, 18, 12, 0.1, xl, yl);
  const std::vector<double> xb = {235, 245, 250, 242, 255, 248}, yb = {70, 120, 180, 240, 300, 330};
  std::vector<double> xr, yr;
  for (int k = 0; k <= 40; ++k) {
    xr.push_back(245 - 4.5 * k);
    yr.push_back(170 + 12 * std::sin(k / 5.0) - 0.6 * k);
  }
  rt::saveMat(file, {{"x_lin", column(xc)},
                     {"y_lin", column(yc)},
                     {"xijselm", column(xl)},
                     {"yijselm", column(yl)},
                     {"xgrens", column(xb)},
                     {"ygrens", column(yb)},
                     {"xrivier", column(xr)},
                     {"yrivier", column(yr)}});
}

}  // namespace

PELMORA_SCENE("appearance") {
  return {scenes::inWorkingFolder("appearance", [] {
    scenes::registerLayers();
    Handle fig = 0;
    writeOutline("kuststrook.kst");
    pelmora::probeconstant(Value(1));
    fig = gfx::findByTag(pelmora::appearance::kWinTag, 0, true).at(0);
    gfx::set(fig, "Units", Value("pixels"));
    gfx::set(fig, "Position", Value::row({60, 60, 640, 460}));
    return fig;
  })};
}
