// A stand-in for the main window as the network actions and the control column's panels see
// it: the global HPROBEMAINWIN holding a figure tagged "PROBEWINTAG" whose user data is the main
// window record {currentfilename, ud}, the undo store over a workspace record; the GUI options
// store in its application data "undodata" ({antennashow, geoshow}, recording display
// function); a map axes tagged "KAART"; a `zoomtool` and an `updateview` that record their
// calls; on request a control-column frame to build panels in and the map lines "geocontour"
// of the workspace's contours. Build it inside a gfxkit::Session.
//
//   MainWindowStub mw(network);
//   define_contour(C, mw.controlColumn());   // then mw.layout()
//   mw.drawContours();                       // one "geocontour" line per contour
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"
#include "kit/undo_history.h"
#include "runtime/dates.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "runtime/value.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"

namespace nettest {

class MainWindowStub {
 public:
  struct ZoomCall {
    double action;
    double axes;
  };

  explicit MainWindowStub(const rt::Value& network, double t0 = 733000.5) {
    fig = gfx::figure(
        {rt::Value("Tag"), rt::Value("PROBEWINTAG"), rt::Value("Name"), rt::Value("Pelmora")});
    ax = gfx::axes({rt::Value("Parent"), rt::Value(fig), rt::Value("Tag"), rt::Value("KAART")});
    button = gfx::uicontrol({rt::Value("Parent"), rt::Value(fig), rt::Value("Style"),
                             rt::Value("pushbutton"), rt::Value("Tag"), rt::Value("STUBBUTTON")});
    rt::Globals::set("timeofcommit", rt::Value(t0));
    const rt::Value ws = rt::Value::record({{"timeofchange", rt::Value(t0)},
                                            {"locked", rt::Value(0)},
                                            {"network", network},
                                            {"siminput", rt::Value()},
                                            {"cntr", rt::Value()},
                                            {"dxf_config", rt::Value()},
                                            {"antennadata", rt::Value()}});
    const rt::Value show =
        rt::functionRef("stub_probeshow", [this](const rt::ValueList& a, int) -> rt::ValueList {
          ++shows;
          if (a.size() > 1) lastShown = a[1];
          return {};
        });
    const rt::Value ud = pelmora::vokundoobj(ws, {rt::Value("displayfunction"), show});
    gfx::set(fig, "UserData", rt::Value::record({{"currentfilename", rt::Value("")}, {"ud", ud}}));
    rt::Globals::set("HPROBEMAINWIN", rt::Value(fig));
    rt::Registry::add("zoomtool", -1, 0, [this](const rt::ValueList& a, int) -> rt::ValueList {
      zoom.push_back({a.at(0).scalarValue(), a.size() > 2 ? a[2].scalarValue() : -1});
      return {};
    });
    const rt::Value optionsShow =
        rt::functionRef("stub_probechangesettings", [this](const rt::ValueList& a, int) {
          ++guiShows;
          if (a.size() > 1) guiLastShown = a[1];
          return rt::ValueList{};
        });
    gfx::setappdata(fig, "undodata",
                    pelmora::vokundoobj(rt::Value::record({{"antennashow", rt::Value(1)},
                                                           {"geoshow", rt::Value(1)}}),
                                        {rt::Value("displayfunction"), optionsShow}));
    rt::Registry::add("updateview", -1, 0, [this](const rt::ValueList& a, int) -> rt::ValueList {
      std::vector<std::string> flags;
      for (std::size_t i = 2; i < a.size(); ++i) flags.push_back(a[i].toString());
      updates.push_back(flags);
      return {};
    });
  }
  ~MainWindowStub() {
    rt::Registry::remove("updateview");
    rt::Registry::remove("zoomtool");
    rt::Globals::clear("HPROBEMAINWIN");
  }
  MainWindowStub(const MainWindowStub&) = delete;
  MainWindowStub& operator=(const MainWindowStub&) = delete;

  rt::Value ud() const { return gfx::get(fig, "UserData").field("ud"); }
  rt::Value network() const { return ud().field("data").field("network"); }
  // Labels and group numbers of the store's steps.
  std::vector<std::string> labels() const { return testkit::undoLabels(ud()); }
  std::vector<double> groups() const { return testkit::undoGroups(ud()); }
  // Undoes one group and puts the store back.
  void undo() {
    rt::Value rec = gfx::get(fig, "UserData");
    rec.setField("ud", pelmora::vokundo(rec.field("ud")));
    gfx::set(fig, "UserData", rec);
  }

  // The GUI options store and its data.
  rt::Value guiStore() const { return gfx::getappdata(fig, "undodata"); }
  rt::Value guiOptions() const { return guiStore().field("data"); }
  // The workspace's field names among the paths last shown (the first field of each path).
  static std::vector<std::string> shownFields(const rt::Value& paths) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < paths.numel(); ++i) {
      const rt::Value& p = paths.cellAt0(i);
      if (p.isStruct() && p.numel() > 0) out.push_back(p.field("subs", 1).toString());
    }
    return out;
  }

  // A control-column frame at the left of the window (350 pixels wide, the window 800 x 700),
  // made on first use; panels stack in it from the top.
  gfx::Handle controlColumn() {
    if (column_ == 0) {
      gfx::set(fig, {rt::Value("Units"), rt::Value("pixels"), rt::Value("Position"),
                     rt::Value::row({50, 50, 800, 700})});
      const gfx::Handle top = pelmora::vokcreateframe(fig, {rt::Value("splithor"), rt::Value(1)});
      column_ =
          pelmora::vokcreateframe(top, {rt::Value("splithor"), rt::Value(0), rt::Value("pixelsize"),
                                        rt::Value::row({350, 0}), rt::Value("normsize"),
                                        rt::Value::row({0, 1}), rt::Value("border"), rt::Value(0)});
      pelmora::vokcreateframe(top,
                              {rt::Value("rank"), rt::Value(1), rt::Value("border"), rt::Value(0)});
    }
    return column_;
  }
  void layout() { pelmora::vokresize(fig); }

  // Draws the map lines of the workspace's contours as the refresh does: tag "geocontour", user
  // data the contour number; earlier ones deleted first.
  void drawContours() {
    for (gfx::Handle h : gfx::findByTag("geocontour", fig, true)) gfx::deleteObject(h);
    const rt::Value cntr = ud().field("data").field("cntr");
    for (std::size_t k = 1; cntr.isStruct() && k <= cntr.numel(); ++k) {
      const rt::Value ld = cntr.field("linedata", k);
      gfx::line({rt::Value("Parent"), rt::Value(ax), rt::Value("XData"), ld.field("xdata"),
                 rt::Value("YData"), ld.field("ydata"), rt::Value("Tag"), rt::Value("geocontour"),
                 rt::Value("UserData"), rt::Value(static_cast<double>(k))});
    }
  }
  // Visibility of the "geocontour" line of contour k.
  std::string contourVisible(double k) const {
    for (gfx::Handle h : gfx::findByTag("geocontour", fig, true))
      if (gfx::get(h, "UserData").scalarValue() == k) return gfx::get(h, "Visible").toString();
    return "";
  }

  gfx::Handle fig = 0, ax = 0, button = 0;
  int shows = 0;
  rt::Value lastShown;
  int guiShows = 0;
  rt::Value guiLastShown;
  // The flag names of every `updateview` call.
  std::vector<std::vector<std::string>> updates;
  std::vector<ZoomCall> zoom;

 private:
  gfx::Handle column_ = 0;
};

}  // namespace nettest
