/*
 * Makes shell functions callable by name through the run-time registry. Each entry is a small
 * adapter that turns an argument list into a C++ call and wraps the results in a list.
 */
#include "mainwindow/shell/shell_register.h"

#include "mainwindow/shell/banner.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/shell/placement.h"
#include "runtime/error.h"
#include "runtime/registry.h"

namespace pelmora {

void registerShellFunctions() {
  using rt::Value;
  using rt::ValueList;
  rt::Registry::add("probeconstant", -1, 1, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 1) throw rt::Error("Too many input arguments.");
    // The presence of an argument decides the form, not its value: an empty value still selects
    // the one with an argument.
    return {a.empty() ? probeconstant() : probeconstant(a[0])};
  });
  rt::Registry::add("windowpos", -1, 2, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 2) throw rt::Error("Too many input arguments.");
    const WindowPos r = windowpos(a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value());
    return {r.pos, r.wind};
  });
  const struct {
    const char* name;
    BannerApplication application;
  } banners[] = {{"exetimestamp_travone", BannerApplication::Travone},
                 {"exetimestamp_karvest_network_viewer", BannerApplication::KarvestNetworkViewer},
                 {"exetimestamp_batchrun", BannerApplication::Batchrun}};
  for (const auto& b : banners) {
    // Captured by value, because the table is local and gone by the time the registered function
    // runs.
    const BannerApplication app = b.application;
    rt::Registry::add(b.name, 0, 1,
                      [app](const ValueList&, int) -> ValueList { return {exetimestamp(app)}; });
  }
}

}  // namespace pelmora
