/*
 * Binds the layer's C++ functions to the names that command strings and calls by name use. Each
 * direct entry is a small adapter: it unpacks the argument list into the types the C++ function
 * takes and packs the result as a list, which is empty for a procedure. Entries that serve as
 * control callbacks go through gfx::callable instead.
 */
#include "backgroundmap/register.h"

#include "backgroundmap/antennas/antenna_panel.h"
#include "backgroundmap/contours/contour_panel.h"
#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/dxfplot.h"
#include "backgroundmap/map/setup_window.h"
#include "backgroundmap/map/topdata.h"
#include "backgroundmap/map/topfiles.h"
#include "graphics/callbacks.h"
#include "runtime/registry.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

void registerBackgroundmapFunctions() {
  // The contour editor: its entry and the command words of its callbacks ("linedit editxy;").
  rt::Registry::add("linedit", -1, 1,
                    [](const ValueList& args, int) -> ValueList { return {linedit(args)}; });
  // The builders of the control column's antenna and contour panels (constants record, frame).
  rt::Registry::add("define_antenna", 2, 0, [](const ValueList& a, int) -> ValueList {
    define_antenna(a[0], a[1].scalarValue());
    return {};
  });
  rt::Registry::add("define_contour", 2, 0, [](const ValueList& a, int) -> ValueList {
    define_contour(a[0], a[1].scalarValue());
    return {};
  });
  rt::Registry::add("load_top", -1, 0, gfx::callable(load_top));
  // save_top(source, event, window) saves the top window's map when no window is given.
  rt::Registry::add("save_top", -1, 1, gfx::callable([](const ValueList& a) {
                      // The number of arguments varies here, so the window is fetched with
                      // gfx::arg and tested for empty, where a plain a[2] would read past the end
                      // of a two-argument call.
                      const Value& hwin = gfx::arg(a, 2);
                      return save_top(gfx::arg(a, 0), gfx::arg(a, 1),
                                      hwin.isEmpty() ? topwindow() : hwin.scalarValue());
                    }));
  rt::Registry::add("dxm_import", -1, 0, gfx::callable(dxm_import));
  rt::Registry::add("dxf_import", -1, 0, gfx::callable(dxf_import));
  rt::Registry::add("copy2wgb", 5, 0, [](const ValueList& a, int) {
    copy2wgb(a[0].scalarValue(), a[1], a[2].toString(), a[3].toString(), a[4].toString());
    return ValueList{};
  });
  rt::Registry::add("getlayerind", 1, 1,
                    [](const ValueList& a, int) { return ValueList{getlayerind(a[0])}; });
  rt::Registry::add("dxf2mat", -2, 2, [](const ValueList& a, int) {
    // Without a second argument the standard texts of NLstrings() are used. The success flag
    // becomes a second result of 1 or 0, beside the geometry.
    const Dxf2matResult r = dxf2mat(a[0].toString(), a.size() > 1 ? a[1] : NLstrings());
    return ValueList{r.dxfdata, Value(r.ok ? 1 : 0)};
  });
  rt::Registry::add("emptytopdata", -1, 1, [](const ValueList& a, int) {
    return ValueList{emptytopdata(gfx::arg(a, 0))};
  });
  rt::Registry::add("emptydisplay", -1, 1, [](const ValueList& a, int) {
    return ValueList{emptydisplay(gfx::arg(a, 0))};
  });
  rt::Registry::add("emptylayer", 3, 1, [](const ValueList& a, int) {
    return ValueList{emptylayer(a[0], a[1].scalarValue(), a[2].isTrue())};
  });
  rt::Registry::add("dxfplot", 4, 0, [](const ValueList& a, int) {
    dxfplot(a[0], a[1], a[2].scalarValue(), a[3]);
    return ValueList{};
  });
  // The setup window: dxfview(fname) gives the applied *.top file or ''.
  rt::Registry::add("dxfview", -1, 1, [](const ValueList& a, int) {
    // A missing name and an empty one both become the empty string. The test of a.empty() must
    // stay first, because a[0] needs an element to exist.
    return ValueList{Value(dxfview(a.empty() || a[0].isEmpty() ? std::string() : a[0].toString()))};
  });
  registerNationalOutline();
}

}  // namespace pelmora
