#include "mainwindow/register.h"

#include "mainwindow/banner.h"
#include "mainwindow/constants.h"
#include "mainwindow/menus.h"
#include "mainwindow/placement.h"
#include "mainwindow/workspace.h"
#include "runtime/registry.h"

namespace pelmora {

namespace {
using rt::Value;
using rt::ValueList;
}  // namespace

void registerMainwindowFunctions() {
  rt::Registry::add("probeconstant", -1, 1, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 1) throw rt::Error("Too many input arguments.");
    return {a.empty() ? probeconstant() : probeconstant(a[0])};
  });
  rt::Registry::add("windowpos", -1, 2, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 2) throw rt::Error("Too many input arguments.");
    const WindowPos r = windowpos(a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value());
    return {r.pos, r.wind};
  });
  rt::Registry::add("popuplocation", -1, 0, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 2) throw rt::Error("Too many input arguments.");
    popuplocation(a);
    return {};
  });
  rt::Registry::add("emptystruct", 1, 1, [](const ValueList& a, int) -> ValueList {
    return {emptystruct(a[0].toString())};
  });
  rt::Registry::add("arrangemenus", -1, 0, [](const ValueList& a, int) -> ValueList {
    if (a.size() > 3) throw rt::Error("Too many input arguments.");
    arrangemenus(a);
    return {};
  });
  const struct {
    const char* name;
    BannerApplication application;
  } banners[] = {{"exetimestamp_travone", BannerApplication::Travone},
                 {"exetimestamp_karvest_network_viewer", BannerApplication::KarvestNetworkViewer},
                 {"exetimestamp_batchrun", BannerApplication::Batchrun}};
  for (const auto& b : banners) {
    const BannerApplication app = b.application;
    rt::Registry::add(b.name, 0, 1,
                      [app](const ValueList&, int) -> ValueList { return {exetimestamp(app)}; });
  }
}

}  // namespace pelmora
