/*
 * Answers a click on a flow bar by searching the patch's columns for the bar under the pointer,
 * then drawing a temporary outline and a lasting label. Corners and values are read from the patch
 * at each click, so no state is kept between clicks.
 */
#include "plotting/patchvalue.h"

#include <limits>
#include <vector>

#include "graphics/object.h"
#include "graphics/waiting.h"
#include "network/table_view.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/geometry.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Value;

// Rows past the fourth are left out because a repeated closing corner would pull the mean: 0, 10,
// 10, 0, 0 gives 20 / 4 = 5, not 20 / 5 = 4.
double meanOfFour(const std::vector<double>& v) {
  double s = 0;
  for (std::size_t i = 0; i < 4 && i < v.size(); ++i) s += v[i];
  return s / 4;
}

Handle outline(Handle ax, const std::vector<double>& x, const std::vector<double>& y,
               const char* color, double width, double z) {
  return gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row(x), Value("YData"),
                    Value::row(y), Value("ZData"), Value::row(std::vector<double>(x.size(), z)),
                    Value("Color"), Value(color), Value("LineWidth"), Value(width),
                    Value("LineStyle"), Value("-")});
}

}  // namespace

void patchvalue(const rt::ValueList& args) {
  if (args.empty() || args[0].isEmpty()) return;
  const Handle obj = args[0].numAt0(0);
  const std::string format = args.size() > 2 && !args[2].isEmpty() ? args[2].toString() : "%.0f";
  const std::string location =
      args.size() > 3 && !args[3].isEmpty() ? args[3].toString() : "center";

  // The click is read in the patch's own axes, where the press set the current point.
  const Handle ax = gfx::axesOf(obj);
  const Value cp = gfx::get(ax, "CurrentPoint");
  // CurrentPoint has one row per end of the line of sight and is read column by column, so y of
  // the first row sits at element rows(), right after the x column.
  const double x = cp.numAt0(0), y = cp.numAt0(cp.rows());
  const Value xd = gfx::get(obj, "XData"), yd = gfx::get(obj, "YData");
  const Value zd = gfx::getappdata(obj, "zdata");

  std::size_t best = 0;
  double bestD = std::numeric_limits<double>::infinity();
  double cx = 0, cy = 0;
  for (std::size_t k = 0; k < xd.cols() && k < yd.cols(); ++k) {
    const std::vector<double> bx = columnOf(xd, k + 1), by = columnOf(yd, k + 1);
    if (!rt::inpolygon(x, y, bx, by)) continue;
    const double mx = meanOfFour(bx), my = meanOfFour(by);
    // The squared distance suffices, as it is only compared.
    const double d = (mx - x) * (mx - x) + (my - y) * (my - y);
    if (d < bestD) {
      bestD = d;
      best = k + 1;
      cx = mx;
      cy = my;
    }
  }
  // `best` is 1-based, which leaves 0 free to mean that no bar was hit.
  if (best == 0) {
    rt::Console::line("geen patch gevonden");
    return;
  }
  const std::size_t k = best - 1;
  // Each column of the patch's data is one patch's corners.
  const std::vector<double> bx = columnOf(xd, best), by = columnOf(yd, best);
  // The wider black line lies below the narrower white one, so a dark rim shows on both sides and
  // the outline reads on any colour.
  const Handle black = outline(ax, bx, by, "k", 3, 10000);
  const Handle white = outline(ax, bx, by, "w", 2, 11000);

  // A bar without a column in "zdata" is labelled with value 0.
  const double value = zd.cols() > k ? meanOfFour(columnOf(zd, best)) : 0;
  const std::string text = rt::sprintf(format, {Value(value)});
  // sprintf reduces the doubled backslash to one, leaving the TeX command for an arrow. The value
  // is formatted first and passed as an argument, so its text is not read as a format.
  const std::string label = rt::sprintf("\\\\leftarrow %s", {Value(text)});
  const bool atCentre = location == "center";
  gfx::text({Value("Parent"),
             Value(ax),
             Value("Position"),
             Value::row({atCentre ? cx : x, atCentre ? cy : y, 1000}),
             Value("String"),
             Value(label),
             Value("FontSize"),
             Value(10),
             Value("FontWeight"),
             Value("bold"),
             Value("Color"),
             Value::row({0, 0, 0}),
             Value("BackgroundColor"),
             Value::row({1, 1, 1}),
             Value("Clipping"),
             Value("on"),
             Value("Tag"),
             Value("GRIDLABEL"),
             Value("ButtonDownFcn"),
             Value("delete(gcbo);")});

  // The outlines must stay until the pause ends; only the label remains afterwards.
  gfx::pause(0.5);
  gfx::deleteObject(black);
  gfx::deleteObject(white);
}

}  // namespace pelmora
