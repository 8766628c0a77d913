#include "backgroundmap/register.h"

#include "backgroundmap/antennas/antenna_panel.h"
#include "backgroundmap/contours/contour_panel.h"
#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/dxfplot.h"
#include "backgroundmap/map/setup_window.h"
#include "backgroundmap/map/topdata.h"
#include "backgroundmap/map/topfiles.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {

using rt::Value;
using rt::ValueList;

const Value& arg(const ValueList& a, std::size_t i) {
  static const Value none;
  return i < a.size() ? a[i] : none;
}

gfx::Handle handleArg(const ValueList& a, std::size_t i) {
  const Value& v = arg(a, i);
  return v.isEmpty() ? topwindow() : v.scalarValue();
}

}  // namespace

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
  rt::Registry::add("load_top", -1, 0, [](const ValueList& a, int) {
    load_top(arg(a, 0), arg(a, 1));
    return ValueList{};
  });
  rt::Registry::add("save_top", -1, 1, [](const ValueList& a, int) {
    return ValueList{Value(save_top(arg(a, 0), arg(a, 1), handleArg(a, 2)))};
  });
  rt::Registry::add("dxm_import", -1, 0, [](const ValueList& a, int) {
    dxm_import(arg(a, 0), arg(a, 1));
    return ValueList{};
  });
  rt::Registry::add("dxf_import", -1, 0, [](const ValueList& a, int) {
    dxf_import(arg(a, 0), arg(a, 1));
    return ValueList{};
  });
  rt::Registry::add("copy2wgb", 5, 0, [](const ValueList& a, int) {
    copy2wgb(a[0].scalarValue(), a[1], a[2].toString(), a[3].toString(), a[4].toString());
    return ValueList{};
  });
  rt::Registry::add("getlayerind", 1, 1,
                    [](const ValueList& a, int) { return ValueList{getlayerind(a[0])}; });
  rt::Registry::add("dxf2mat", -2, 2, [](const ValueList& a, int) {
    const Dxf2matResult r = dxf2mat(a[0].toString(), a.size() > 1 ? a[1] : NLstrings());
    return ValueList{r.dxfdata, Value(r.ok ? 1 : 0)};
  });
  rt::Registry::add("emptytopdata", -1, 1,
                    [](const ValueList& a, int) { return ValueList{emptytopdata(arg(a, 0))}; });
  rt::Registry::add("emptydisplay", -1, 1,
                    [](const ValueList& a, int) { return ValueList{emptydisplay(arg(a, 0))}; });
  rt::Registry::add("emptylayer", 3, 1, [](const ValueList& a, int) {
    return ValueList{emptylayer(a[0], a[1].scalarValue(), a[2].isTrue())};
  });
  rt::Registry::add("dxfplot", 4, 0, [](const ValueList& a, int) {
    dxfplot(a[0], a[1], a[2].scalarValue(), a[3]);
    return ValueList{};
  });
  // The setup window: dxfview(fname) gives the applied *.top file or ''.
  rt::Registry::add("dxfview", -1, 1, [](const ValueList& a, int) {
    return ValueList{Value(dxfview(a.empty() || a[0].isEmpty() ? std::string() : a[0].toString()))};
  });
  registerNationalOutline();
}

}  // namespace pelmora
