// The main window with antennas loaded: the antenna list, the ring and sector list of the
// selected antenna, the antennas with their rings and sector boundaries on the map, and one
// ring sector with the candidate points of the network inside it, the map zoomed on that antenna
// and the antenna's boxed label shown.

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
#include "graphics/object.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "network/netconst.h"
#include "network/workspace_store.h"
#include "render/scenes/scene.h"
#include "render/scenes/working_folder.h"
#include "runtime/value.h"
#include "vokutils/layout.h"

using gfx::Handle;
using rt::Value;

namespace {

// A 12 x 12 grid of roads 1 km apart, links both ways.
Value gridNetwork() {
  constexpr int side = 12;
  std::vector<double> nds, lnks;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      nds.insert(nds.end(), {r * side + c + 1.0, c * 1000.0, r * 1000.0});
  int id = 0;
  auto link = [&](double a, double b) {
    lnks.insert(lnks.end(), {++id + 0.0, a, b, 1.0, 0, 1, 1, 0, 1, 1, 1});
  };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const double n = r * side + c + 1.0;
      if (c + 1 < side) link(n, n + 1), link(n + 1, n);
      if (r + 1 < side) link(n, n + side), link(n + side, n);
    }
  auto table = [](const std::vector<double>& rows, std::size_t cols) {
    const std::size_t n = rows.size() / cols;
    std::vector<double> colMajor(rows.size());
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < cols; ++j) colMajor[j * n + i] = rows[i * cols + j];
    return Value::matrix(n, cols, colMajor);
  };
  Value net = pelmora::emptynetwork();
  net.setField("nds", table(nds, 3));
  net.setField("lnks", table(lnks, 11));
  return net;
}

}  // namespace

PELMORA_SCENE("mainwindow-antennas") {
  return {scenes::inWorkingFolder("antennas", [] {
    const Handle fig = scenes::startMainWindow();
    pelmora::store_workspace(fig, {rt::Subscript::field("network")}, gridNetwork(), "network");
    pelmora::store_workspace(fig, {rt::Subscript::field("antennadata")},
                             Value::matrix({{3000, 3000, 3, 0, 800, 4},
                                            {8500, 3500, 4, 45, 700, 4},
                                            {5500, 8000, 1, 0, 1000, 3},
                                            {9000, 9000, 3, 30, 600, 4}}),
                             "antennas");
    gfx::selectRows(gfx::findByTag("listantenna", fig, true).at(0), {1});
    gfx::selectRows(gfx::findByTag("sectorantenna", fig, true).at(0), {5});
    const Handle ax = gfx::findByTag("KAART", fig, true).at(0);
    gfx::set(ax, {Value("XLim"), Value::row({1000, 5000}), Value("YLim"), Value::row({500, 4500})});
    // The label of the antenna in view, shown as a click on its star shows it.
    for (Handle h : gfx::findByTag("antenna", fig, true))
      if (gfx::typeOf(h) == gfx::Type::Line && gfx::get(h, "XData").numel() == 1 &&
          gfx::get(h, "XData").numAt0(0) == 3000)
        gfx::runCallbackProperty(h, "ButtonDownFcn");
    pelmora::vokresize(fig);
    return fig;
  })};
}
