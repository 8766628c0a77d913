#include "mainwindow/display/markers.h"

#include <string>
#include <vector>

#include "backgroundmap/contours/contour_lineprops.h"
#include "graphics/object.h"
#include "network/table_view.h"
#include "runtime/format.h"
#include "vokutils/frames.h"
#include "vokutils/labels.h"
#include "vokutils/lists.h"
#include "vokutils/windows.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

void deleteTagged(gfx::Handle win, const char* tag) {
  for (gfx::Handle h : gfx::findByTag(tag, win, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
}

void appendOptions(ValueList& args, const Value& rec) {
  if (!rec.isStruct() || rec.numel() != 1) return;
  for (const std::string& f : rec.fieldNames()) {
    args.push_back(Value(f));
    args.push_back(rec.field(f));
  }
}

gfx::Handle byTag(const RefreshContext& c, const char* tag) {
  const Value h = gch(Value(tag), c.HWIN);
  return h.isEmpty() ? 0 : static_cast<gfx::Handle>(h.numAt0(0));
}

// The marker of zone `zones`(selected row of `list`) at its node, drawn anew; a network without
// zones of that kind leaves an earlier marker in place.
void zoneMarker(RefreshContext& c, const char* field, gfx::Handle list, const char* tag,
                const char* options) {
  const Value nw = getcontent(c.udnew, "network");
  const Value zones = getcontent(nw, field);
  if (zones.isEmpty()) return;
  deleteTagged(c.HWIN, tag);
  if (c.hax == 0 || list == 0 || !gfx::ishandle(list)) return;
  const Value sel = gfx::get(list, "Value");
  if (sel.isEmpty()) return;
  const double o = sel.numAt0(0);
  // A selection outside the zones marks nothing.
  if (!(o >= 1) || o > static_cast<double>(zones.numel())) return;
  const double id = zones.numAt0(static_cast<std::size_t>(o) - 1);
  const Value nds = getcontent(nw, "nds");
  std::vector<double> xs, ys;
  const TableView nodes(nds, kNodeTable);
  if (!nds.isEmpty() && nodes.has(NDSY)) {
    const std::span<const double> ids = nodes.col(NDSID), X = nodes.col(NDSX), Y = nodes.col(NDSY);
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) {
        xs.push_back(X[i]);
        ys.push_back(Y[i]);
      }
  }
  ValueList args{
      Value("Parent"), Value(c.hax),
      Value("XData"),  xs.empty() ? Value::empty() : Value::row(std::span<const double>(xs)),
      Value("YData"),  ys.empty() ? Value::empty() : Value::row(std::span<const double>(ys)),
      Value("Tag"),    Value(tag)};
  appendOptions(args, getcontent(c.C, options));
  gfx::line(args);
}

}  // namespace

void showOriginMarker(RefreshContext& c) {
  zoneMarker(c, "origs", c.origlist, "origmarker", "origsopt");
}

void showDestinationMarker(RefreshContext& c) {
  zoneMarker(c, "destis", c.destislist, "destismarker", "destisopt");
}

void showContours(RefreshContext& c) {
  deleteTagged(c.HWIN, "geocontour");
  const Value cntr = getcontent(c.udnew, "cntr");
  std::vector<std::string> names;
  if (cntr.isStruct()) {
    for (std::size_t k = 0; k < cntr.numel(); ++k) {
      const Value rec = cntr.structElement0(k);
      const Value name = getcontent(rec, "name");
      names.push_back(name.isChar() ? name.toString() : std::string());
      if (c.hax == 0) continue;
      // The stored line data pass through the checked line options only; tag, parent and user
      // data are the block's own.
      ValueList args;
      appendOptions(args, linedataprops(getcontent(rec, "linedata")));
      args.insert(args.end(), {Value("Tag"), Value("geocontour"), Value("Parent"), Value(c.hax),
                               Value("UserData"), Value(static_cast<double>(k + 1))});
      const gfx::Handle h = gfx::line(args);
      // The box and its text take the line's colour; the box is filled with the map's colour,
      // or black or white where the line's colour would not read on it.
      const Value colour = gfx::get(h, "Color");
      voklabel(Value(h), Value(rt::format("Contour: %s", texslash(names.back()))),
               {Value("mode"), Value("box"), Value("color"), colour, Value("BackgroundColor"),
                labelBackdrop(colour, axesBackground(c.hax))});
    }
  }
  const gfx::Handle list = byTag(c, "listcontour");
  if (list == 0) return;
  gfx::set(list, "String", Value::cellstr(names));
  validval(list);
}

void selectPanels(RefreshContext& c) {
  // An option the record does not hold leaves its toggle and panel as they are.
  auto has = [&](const char* name) { return !getcontent(c.opt, name).isEmpty(); };
  auto option = [&](const char* name) { return getcontent(c.opt, name).isTrue(); };
  for (const char* name : {"showlinkattrib", "showcontrols", "enableedit"})
    if (const gfx::Handle h = has(name) ? byTag(c, name) : 0)
      gfx::set(h, "Value", Value(option(name) ? 1.0 : 0.0));
  const struct {
    const char* frame;
    const char* option;
  } frames[] = {
      {"NWEDIT", "enableedit"}, {"GEOLAYERS", "showcontrols"}, {"linkprops", "showlinkattrib"}};
  for (const auto& f : frames)
    if (const gfx::Handle h = has(f.option) ? byTag(c, f.frame) : 0)
      gfx::setappdata(h, "active", Value(option(f.option) ? 1.0 : 0.0));
}

}  // namespace pelmora
