#include "network/selectod.h"

#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "vokutils/arrange.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/options.h"

namespace pelmora {

namespace {

using rt::Value;

const char* const kAssignmentResults[] = {
    "ue_volumes", "ue_Origvolumes", "ue_Origfactors", "FWlinks", "BWlinks", "ue_ODdst", "ue_ODcst"};

// The styling of the window: the constants record of the main window's layer.
Value constants() {
  return rt::Registry::feval("probeconstant", {}, 1).at(0);
}

// One list line per zone ID, in the run-time's number-to-text form.
Value zoneLines(const Value& ids) {
  std::vector<std::string> lines;
  if (!ids.isEmpty())
    for (double x : ids.toDoubles()) lines.push_back(rt::num2str(x));
  return Value::cellCol([&] {
    rt::ValueList l;
    for (auto& s : lines) l.emplace_back(s);
    return l;
  }());
}

// 1-based selected lines of a list, in list order.
std::vector<std::size_t> selected(gfx::Handle h) {
  const Value v = gfx::get(h, "Value");
  std::vector<std::size_t> out;
  if (!v.isEmpty())
    for (double x : v.toDoubles()) out.push_back(static_cast<std::size_t>(x));
  return out;
}

Value pick(const Value& ids, const std::vector<std::size_t>& rows) {
  std::vector<double> out;
  for (std::size_t r : rows) out.push_back(ids(r));
  return ids.isRow() && ids.numel() > 1 ? Value::row(std::span<const double>(out))
                                        : Value::col(std::span<const double>(out));
}

}  // namespace

namespace selectod_window {

gfx::Handle define_gui() {
  for (gfx::Handle h :
       gfx::findall({Value("Type"), Value("figure"), Value("Name"), Value("Prune OD")}))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
  const Value C = constants();
  const Value& color = C.field("FRAMECOLOR");
  const gfx::Handle fig = gfx::figure(
      {Value("Name"), Value("Prune OD"), Value("Resize"), Value("off"), Value("NumberTitle"),
       Value("off"), Value("MenuBar"), Value("none"), Value("Units"), Value("pixels"),
       Value("CloseRequestFcn"), gfx::callback("close_fig", close_fig), Value("Color"), color,
       // Application-modal: while it waits, no other window can start a second selection.
       Value("WindowStyle"), Value("modal")});
  const Value network = rt::Globals::get("Gnetwork");
  const Value P(fig);
  const gfx::Handle torg = gfx::uicontrol(
      withProps(C.field("TEXTPROPS"), {Value("Parent"), P, Value("String"), Value("Origins")}));
  const gfx::Handle horg = gfx::uicontrol(withProps(
      C.field("LISTPROPS"), {Value("Parent"), P, Value("Max"), Value(2), Value("Value"), Value(),
                             Value("String"), zoneLines(network.field("origs"))}));
  const gfx::Handle hdst = gfx::uicontrol(withProps(
      C.field("LISTPROPS"), {Value("Parent"), P, Value("Max"), Value(2), Value("Value"), Value(),
                             Value("String"), zoneLines(network.field("destis"))}));
  const gfx::Handle apply = gfx::uicontrol(withProps(
      C.field("PUSHPROPS"), {Value("Parent"), P, Value("String"), Value("Apply"), Value("Callback"),
                             gfx::callback("limitnet", limitnet, {Value(horg), Value(hdst)})}));
  const gfx::Handle tdst = gfx::uicontrol(withProps(
      C.field("TEXTPROPS"), {Value("Parent"), P, Value("String"), Value("Destinations")}));
  const gfx::Handle cancel = gfx::uicontrol(
      withProps(C.field("PUSHPROPS"), {Value("Parent"), P, Value("String"), Value("Cancel"),
                                       Value("Callback"), Value("close(gcf)")}));

  const gfx::Handle frame = vokcreateframe(fig, {});
  const struct {
    gfx::Handle h;
    double row, col;
  } grid[] = {{torg, 1, 1}, {tdst, 1, 2},  {horg, 2, 1},
              {hdst, 2, 2}, {apply, 3, 1}, {cancel, 3, 2}};
  for (const auto& g : grid)
    voklinkobj(g.h, frame, {Value("row"), Value(g.row), Value("col"), Value(g.col)});
  Value pos = getuicpos(horg);
  pos.setNumAt0(3, 160);
  gfx::setappdata(horg, "pixelpos", pos);
  const Value wh = vokarrange(frame, {Value("VMARGE"), Value(5)});
  Value fpos = gfx::get(fig, "Position");
  fpos.setNumAt0(2, wh.numAt0(0));
  fpos.setNumAt0(3, wh.numAt0(1));
  gfx::set(fig, "Position", fpos);
  vokresize(fig);
  return fig;
}

void limitnet(const Value& source, const Value&, gfx::Handle horg, gfx::Handle hdst) {
  const std::vector<std::size_t> f_org = selected(horg), f_dst = selected(hdst);
  if (f_org.empty() || f_dst.empty()) {
    gfx::warndlg({Value("Select at least one OD pair")});
    return;
  }
  Value net = rt::Globals::get("Gnetwork");
  const Value origs = net.field("origs"), destis = net.field("destis"), OD = net.field("OD");
  net.setField("origs", pick(origs, f_org));
  net.setField("destis", pick(destis, f_dst));
  Value od = Value::zeros(f_dst.size(), f_org.size());
  for (std::size_t c = 0; c < f_org.size(); ++c)
    for (std::size_t r = 0; r < f_dst.size(); ++r)
      od.setNumAt0(c * f_dst.size() + r, OD(f_dst[r], f_org[c]));
  net.setField("OD", od);
  for (const char* f : kAssignmentResults) net.setField(f, Value());
  rt::Globals::set("Gnetwork", net);
  const gfx::Handle fig = gfx::figureOf(source.scalarValue());
  if (gfx::ishandle(fig)) gfx::deleteObject(fig);
}

void close_fig(const Value& source, const Value&) {
  rt::Console::line("Close window (do not update)");
  rt::Globals::set("Gnetwork", Value());
  const gfx::Handle fig = source.isEmpty() ? gfx::currentFigure() : source.scalarValue();
  if (gfx::ishandle(fig)) gfx::deleteObject(gfx::figureOf(fig));
}

}  // namespace selectod_window

Value selectod(const Value& network) {
  if (network.isEmpty()) return network;
  rt::Globals::set("Gnetwork", network);
  const gfx::Handle fig = selectod_window::define_gui();
  gfx::waitfor(fig);
  return rt::Globals::get("Gnetwork");
}

}  // namespace pelmora
