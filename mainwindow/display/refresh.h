// The refresh of the main window: the two update trees, the display functions of the workspace
// store and of the GUI options store, the flag requests of the lists, and `probeview`, which runs
// the redraw blocks of the flagged display parts in one fixed order.
//
// `probeview` walks one table of 23 entries {flag, condition, body}. An entry runs when its
// condition holds and its flag is 1 at the moment it is tested; a body may raise flags of later
// entries, so every raise takes effect in the same refresh. Each entry holds the drawing of its
// block (the functions of mapview.h, lists.h, markers.h, panelblocks.h, trips.h, antennas.h)
// under a part name: the flag, but "origmarker" for the second pass of destislist. After the
// network drawing ("shownet") the map parts of the antenna, sector and trip overlays are drawn
// again from the current selections, since the network drawing clears the whole map.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// What one run of probeview works on; the bodies read and change it.
struct RefreshContext {
  rt::Value udnew;  // the workspace record
  rt::Value opt;    // the GUI options record
  rt::Value upd;    // the flag record, extended while the refresh runs
  rt::Value C;      // the constants record
  gfx::Handle HWIN = 0;
  gfx::Handle hax = 0;  // the map axes "KAART" (0 when absent)
  gfx::Handle origlist = 0, destislist = 0, nodeslist = 0, linkslist = 0, tripdetails = 0;
  bool DORESIZE = false;
  bool SHOWGEO = false;

  // Whether the flag is a field holding 1.
  bool flag(std::string_view name) const;
  void raise(std::string_view name);
  double application() const;
  std::string displaymode() const;
};

using RefreshBody = std::function<void(RefreshContext&)>;

struct RefreshEntry {
  std::string flag;
  std::function<bool(const RefreshContext&)> condition;  // empty: always tested
  RefreshBody body;
  std::string part;  // name of the block's drawing part
};

// The 23 entries in refresh order.
const std::vector<RefreshEntry>& refreshTable();

// For tests: puts a stand-in in place of the drawing of a part (an empty function puts the
// block's own drawing back). Part names are those of the entries, and "antenna:map",
// "antennaselect:map", "tripdetails:map" for the overlays drawn again after the network drawing.
void setRefreshPart(const std::string& part, RefreshBody body);
// For tests: called with the entry's part name before each body runs; empty: none.
void setRefreshObserver(std::function<void(const std::string&)> observer);

// The closed update trees of the GUI options record and of the workspace record.
rt::Value settings2probe();
rt::Value data2probe();

// Display function of the workspace store: `ind` is the cell of queued chains or the text "all".
void probeshow(const rt::Value& ud, const rt::Value& ind);
void probechangedata(const rt::Value& udnew, const rt::Value& ind, const rt::Value& C);
// Display function of the GUI options store.
void probechangesettings(const rt::Value& optcontainer, const rt::Value& ind);
// A refresh of the named display parts without a change of data.
void updateview(const rt::Value& hobj, const rt::Value& event,
                const std::vector<std::string>& names);
void probeview(const rt::Value& udnew, const rt::Value& opt, const rt::Value& upd,
               const rt::Value& C, gfx::Handle HWIN);
// `S.(fldname)` when S has that field, else [].
rt::Value getcontent(const rt::Value& S, std::string_view fldname);

// Redraws (val true) or removes the background map of the axes `hax` through "dxfplot";
// without `val` the window's GUI option `geoshow` decides.
void showgeotop(const rt::Value& obj, const rt::Value& event, gfx::Handle hax,
                const rt::Value& val = rt::Value());

}  // namespace pelmora
