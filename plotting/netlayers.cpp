/*
 * Turns the tick of one layer item in the Map menu into graphics: drawLayer picks a routine by tag
 * and hands it a Layer, which bundles the figure, the target axes and the plot record. The node,
 * zone and link routines first delete what carries their tag and then, when checked, draw again
 * from the record's tables and its coordinate and normal matrices, so a repeated call replaces a
 * layer instead of stacking it. Separation, aspect ratio and bars change settings of what is
 * already there. Switching off the node or link layer also switches off its dependent layers
 * through redisplay. Only the separation writes the record back to the menu.
 */
#include "plotting/netlayers.h"

#include <cmath>
#include <string>
#include <vector>

#include "network/shiftlnk.h"
#include "network/table_view.h"
#include "plotting/redisplay.h"
#include "runtime/format.h"
#include "vokutils/frames.h"
#include "vokutils/labels.h"
#include "vokutils/lists.h"

namespace pelmora::netlayers {

namespace {

using gfx::Handle;
using rt::Value;

// The plot record's tables are read through TableView: plot_net keeps its node table at least
// three columns wide and its link table at least up to LNKLOOP.

// The label colour of a layer: halfway between its colour and white.
Value lightened(const Value& color) {
  // Components that the colour lacks stay at 1, so an empty colour gives plain white. A component
  // of 0.4 becomes (0.4 + 1) / 2 = 0.7.
  std::vector<double> c(3, 1.0);
  for (std::size_t i = 0; i < 3 && i < color.numel(); ++i) c[i] = (color.numAt0(i) + 1) / 2;
  return Value::row(c);
}

// Layers keep no list of their objects; the tag is the only link to them. Whatever a routine draws
// must carry the tag it removes here, or the next pass leaves it behind.
void removeTagged(Handle fig, const char* tag) {
  gfx::deleteObjects(gfx::handlesValue(gfx::findByTag(tag, fig, true)));
}

// Rows of the table (0-based) that a list of 1-based row numbers names.
std::vector<std::size_t> rowList(const Value& rows, std::size_t n) {
  // Order and duplicates of the list are kept, and an empty list gives an empty result. With n = 5
  // the row number 5 becomes index 4, while 0, 6 and 2.5 raise the error.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.numel(); ++i) {
    const double r = rows.numAt0(i);
    // The range test is written as a negation so that NaN, for which each comparison is false, is
    // refused as well. The cast below relies on a whole number within the table.
    if (!(r >= 1 && r <= static_cast<double>(n)) || r != std::floor(r))
      throw rt::Error("Index exceeds matrix dimensions.");
    out.push_back(static_cast<std::size_t>(r) - 1);
  }
  return out;
}

// The node rows of a list of node IDs, in the list's order.
std::vector<std::size_t> nodeRows(const Value& nds, const Value& ids) {
  // is_in gives for each ID its 1-based position in the ID column and 0 for an ID that is not
  // there. rowList refuses the 0, so an unknown ID raises an error here instead of being dropped.
  const Value pos = is_in(ids, Value::col(TableView(nds, kNodeTable).col(NDSID)));
  return rowList(pos, nds.rows());
}

// Holds a reference to the record, not a copy, so a Layer must not outlive the record given to
// drawLayer. The references that opt returns have the same limit.
struct Layer {
  Handle fig;
  Handle ax;
  const Value& rec;
  const Value& opt(const char* name) const { return rec.field(name); }
  // The box behind a label drawn in `textColour` on the map: the colour that shows behind the
  // axes, or black or white where the label would not read on it. The box hides what lies
  // beneath the text (a white highlighted link under a pale node ID), so that the label keeps its
  // layer's colour and still reads.
  Value backdrop(const Value& textColour) const {
    return labelBackdrop(textColour, axesBackground(ax));
  }
};

// One line of markers without connecting lines through the given node rows.
Handle markerLine(const Layer& L, const std::vector<std::size_t>& rows, double z,
                  const char* marker, const Value& size, const Value& color, const Value& callback,
                  const char* tag) {
  // The rows are used as indices without a test, so they must be 0-based and within the node
  // table, as rowList delivers them. An empty list still creates a tagged line object, one without
  // points.
  const TableView nodes(L.opt("nds"), kNodeTable);
  const std::span<const double> X = nodes.col(NDSX), Y = nodes.col(NDSY);
  std::vector<double> x, y, zs(rows.size(), z);
  x.reserve(rows.size());
  y.reserve(rows.size());
  for (std::size_t r : rows) {
    x.push_back(X[r]);
    y.push_back(Y[r]);
  }
  // All markers form one object with one callback, so the object that was clicked does not tell
  // which node was meant; that has to come from the position of the click.
  return gfx::line(
      {Value("Parent"),        Value(L.ax),   Value("XData"),   Value::row(x),
       Value("YData"),         Value::row(y), Value("ZData"),   Value::row(zs),
       Value("LineStyle"),     Value("none"), Value("Marker"),  Value(marker),
       Value("MarkerSize"),    size,          Value("Color"),   color,
       Value("ButtonDownFcn"), callback,      Value("HitTest"), Value(bdtest(callback)),
       Value("EraseMode"),     L.opt("EMO"),  Value("Tag"),     Value(tag)});
}

void nodeLayer(const Layer& L, bool checked) {
  removeTagged(L.fig, "NETWNODES");
  if (!checked) {
    // IDs, origins and destinations belong to the node layer and go off with it. They are passed
    // through redisplay rather than erased here, as they are layers with menu items of their own.
    for (const char* dep : {"ORIGINLAYER", "DESTINATIONLAYER", "NODEID"}) redisplay(dep, "off");
    return;
  }
  const Value& nds = L.opt("nds");
  std::vector<std::size_t> all(nds.rows());
  for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
  // Plain markers lie at height 0.5 and the highlight rings below at 1, so the rings stay on top
  // of the nodes they mark.
  markerLine(L, all, 0.5, ".", L.opt("NODESIZE"), L.opt("NODECOLOR"), L.opt("NODBUTTONDOWN"),
             "NETWNODES");
  // White rings around the highlighted nodes; `selectnds` holds row numbers, not node IDs. A
  // NODESIZE of 20 gives rings of 20 / 1.8, about 11.1. They share the tag of the plain markers,
  // so both go in one removal.
  const Handle sel = markerLine(L, rowList(L.opt("selectnds"), nds.rows()), 1, "o",
                                Value(L.opt("NODESIZE").scalarValue() / 1.8), Value::row({1, 1, 1}),
                                L.opt("SELNODBUTTONDOWN"), "NETWNODES");
  gfx::set(sel, "LineWidth", Value(2));
}

void nodeIdLayer(const Layer& L, bool checked) {
  removeTagged(L.fig, "NETWNODEID");
  if (!checked) return;
  const TableView nodes(L.opt("nds"), kNodeTable);
  if (nodes.rows() == 0) return;
  const std::span<const double> X = nodes.col(NDSX), Y = nodes.col(NDSY);
  // The whole ID column is converted in one call, so label r belongs to node row r. The empty
  // table has been turned away above.
  const auto labels = real2str(Value::col(nodes.col(NDSID))).charRows();
  const Value color = lightened(L.opt("NODECOLOR"));
  const Value box = L.backdrop(color);
  for (std::size_t r = 0; r < nodes.rows(); ++r)
    gfx::text({Value("Parent"),
               Value(L.ax),
               Value("Position"),
               Value::row({X[r], Y[r], 0}),
               Value("String"),
               Value(labels[r]),
               Value("FontSize"),
               L.opt("NODEIDFONTSIZE"),
               Value("FontWeight"),
               Value("bold"),
               Value("Color"),
               color,
               Value("BackgroundColor"),
               box,
               Value("Clipping"),
               Value("on"),
               Value("HitTest"),
               Value("off"),
               Value("Tag"),
               Value("NETWNODEID")});
}

// Origins and destinations: markers and a label under ("top") or over ("bottom") each zone.
struct ZoneStyle {
  // `ids`, `size`, `color`, `fontSize` and `callback` are names of record fields, looked up at
  // drawing time, so a changed option shows at the next redraw. The tags, `marker`, `align` and
  // `labelHit` are used literally.
  const char* ids;
  const char* markerTag;
  const char* labelTag;
  // Origins use 1 and destinations 0, so the markers of a node that is both are drawn with the
  // origin above the destination.
  double z;
  const char* marker;
  const char* size;
  const char* color;
  const char* fontSize;
  const char* callback;
  const char* align;
  // HitTest of the label texts only; the markers derive theirs from the callback through bdtest.
  const char* labelHit;
};

void zoneLayer(const Layer& L, bool checked, const ZoneStyle& s) {
  removeTagged(L.fig, s.markerTag);
  removeTagged(L.fig, s.labelTag);
  if (!checked) return;
  const Value& nds = L.opt("nds");
  // The record holds zones as node IDs, unlike the highlighted nodes, which it holds as rows;
  // hence the lookup. Without zones the list is empty and no labels follow.
  const std::vector<std::size_t> rows = nodeRows(nds, L.opt(s.ids));
  markerLine(L, rows, s.z, s.marker, L.opt(s.size), L.opt(s.color), L.opt(s.callback), s.markerTag);
  const TableView nodes(nds, kNodeTable);
  const std::span<const double> ids = nodes.col(NDSID), X = nodes.col(NDSX), Y = nodes.col(NDSY);
  // The label prints the ID from the node table. Its leading blank keeps the digits clear of the
  // marker, which sits at the same position.
  for (std::size_t r : rows)
    gfx::text({Value("Parent"),
               Value(L.ax),
               Value("Position"),
               Value::row({X[r], Y[r], 0}),
               Value("String"),
               Value(rt::sprintf(" %d", {Value(ids[r])})),
               Value("Color"),
               L.opt(s.color),
               Value("FontSize"),
               L.opt(s.fontSize),
               Value("EraseMode"),
               L.opt("EMO"),
               Value("Clipping"),
               Value("on"),
               Value("HitTest"),
               Value(s.labelHit),
               Value("VerticalAlignment"),
               Value(s.align),
               Value("Tag"),
               Value(s.labelTag)});
}

// Both styles are filled by position, and nearly all fields are strings, so two swapped entries
// would still compile. Keep the order of ZoneStyle when adding a field.
const ZoneStyle kOrigins{"origs",      "NETWORIGS",     "NETWORIGID",      1,     ".",  "ORIGSSIZE",
                         "ORIGSCOLOR", "ORIGSFONTSIZE", "ORIGSBUTTONDOWN", "top", "off"};
const ZoneStyle kDestinations{
    "destis",      "NETWDESTIS",     "NETWDESTISID",     0,        "o", "DESTISSIZE",
    "DESTISCOLOR", "DESTISFONTSIZE", "DESTISBUTTONDOWN", "bottom", "on"};

// Link geometry from the record: start (row 1) and end (row 2) of link k (0-based).
struct Ends {
  double x0, y0, x1, y1;
};
// The matrices have two rows and one column per link and are read column by column: link k = 3 has
// its start at element 6 and its end at element 7. There is no range test, so k must lie below the
// number of links.
Ends ends(const Layer& L, std::size_t k) {
  const Value& X = L.opt("Xcoord");
  const Value& Y = L.opt("Ycoord");
  return {X.numAt0(2 * k), Y.numAt0(2 * k), X.numAt0(2 * k + 1), Y.numAt0(2 * k + 1)};
}

// One line object per link. Its user data is the link's 1-based row, which identifies the link
// when the line is clicked.
void perLinkLines(const Layer& L, const std::vector<bool>& loop, const std::vector<bool>& sel) {
  const Value width = L.opt("STANDARDLINEW");
  const Value& cb = L.opt("LIBUTTONDOWN");
  const Value hit(bdtest(cb));
  // With the default width 2 and factor 2, highlighted links are drawn 4 wide.
  const Value selWidth(width.scalarValue() * L.opt("SELECTLINEFACTOR").scalarValue());
  std::vector<Handle> lines(loop.size());
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const Ends e = ends(L, k);
    lines[k] = gfx::line({Value("Parent"),        Value(L.ax),
                          Value("XData"),         Value::row({e.x0, e.x1}),
                          Value("YData"),         Value::row({e.y0, e.y1}),
                          Value("ZData"),         Value::row({0, 0}),
                          Value("Color"),         loop[k] ? L.opt("LOOPCOLOR") : L.opt("LINKCOLOR"),
                          Value("LineWidth"),     width,
                          Value("UserData"),      Value(static_cast<double>(k + 1)),
                          Value("ButtonDownFcn"), cb,
                          Value("HitTest"),       hit,
                          Value("EraseMode"),     L.opt("EMO"),
                          Value("Tag"),           Value("NETWLINK")});
  }
  // Highlighting is a second pass over lines that already exist, which is why their handles were
  // kept. Height 1 lifts a highlighted link above its neighbours at 0, so that a crossing link
  // does not cut through it.
  for (std::size_t k = 0; k < sel.size(); ++k)
    if (sel[k])
      gfx::set(lines[k], {Value("Color"), L.opt("SELECTCOLOR"), Value("LineWidth"), selWidth,
                          Value("ZData"), Value::row({1, 1})});
}

// Grouped mode: four lines by (loop, highlighted), each holding its links in ascending order as
// start, end, NaN; the line's user data lists the links, so segment k is the k-th of the list.
void groupedLines(const Layer& L, const std::vector<bool>& loop, const std::vector<bool>& sel) {
  const double w = L.opt("STANDARDLINEW").scalarValue();
  const double wsel = w * L.opt("SELECTLINEFACTOR").scalarValue();
  struct Group {
    bool loop, sel;
    const char* color;
    double width, z;
  };
  const Group groups[] = {{false, false, "LINKCOLOR", w, 0},
                          {true, false, "LOOPCOLOR", w, 1},
                          {false, true, "LOOPCOLOR", wsel, 0},
                          {true, true, "LINKCOLOR", wsel, 1}};
  const Value& cb = L.opt("LIBUTTONDOWN");
  const double nan = std::nan("");
  for (const Group& g : groups) {
    std::vector<double> x, y, z, ids;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      // Each link has one of the four flag combinations and therefore lands in one group only.
      if (loop[k] != g.loop || sel[k] != g.sel) continue;
      const Ends e = ends(L, k);
      // The NaN breaks the line, so the end of one link is not joined to the start of the next.
      // With links 2 and 5 in a group the user data is [2 5] and each takes three vertices:
      // 0-based vertex 4 lies in segment 4 / 3 = 1, which is link 5.
      x.insert(x.end(), {e.x0, e.x1, nan});
      y.insert(y.end(), {e.y0, e.y1, nan});
      // The height needs no NaN of its own, but must have three entries per link to match x and y
      // in length.
      z.insert(z.end(), {g.z, g.z, g.z});
      ids.push_back(static_cast<double>(k + 1));
    }
    // Also runs for a group without links, which then gets an empty line.
    gfx::line({Value("Parent"),   Value(L.ax),       Value("XData"),         Value::row(x),
               Value("YData"),    Value::row(y),     Value("ZData"),         Value::row(z),
               Value("Color"),    L.opt(g.color),    Value("LineWidth"),     Value(g.width),
               Value("UserData"), Value::row(ids),   Value("ButtonDownFcn"), cb,
               Value("HitTest"),  Value(bdtest(cb)), Value("EraseMode"),     L.opt("EMO"),
               Value("Tag"),      Value("NETWLINK")});
  }
}

void linkLayer(const Layer& L, bool checked) {
  removeTagged(L.fig, "NETWLINK");
  if (!checked) {
    // The ID, length and loop labels describe links that are no longer visible, so they are
    // switched off along with them.
    for (const char* dep : {"LINKID", "LINKLEN", "LINKLOOP"}) redisplay(dep, "off");
    return;
  }
  const TableView links(L.opt("lnks"), kLinkTable);
  const std::size_t m = links.rows();
  std::vector<bool> loop(m, false), sel(m, false);
  // Without a loop column every link counts as an ordinary one.
  if (links.has(LNKLOOP)) {
    const std::span<const double> marker = links.col(LNKLOOP);
    for (std::size_t k = 0; k < m; ++k) loop[k] = marker[k] != 0;
  }
  // `selectlnks` holds 1-based rows. Since they only set flags, a row listed twice does no harm.
  for (std::size_t k : rowList(L.opt("selectlnks"), m)) sel[k] = true;
  // An empty or zero option gives one object per link; the default is 0.
  const Value& vec = L.opt("vectorizelink");
  if (!vec.isEmpty() && vec.scalarValue() != 0)
    groupedLines(L, loop, sel);
  else
    perLinkLines(L, loop, sel);
  // Called after the drawing, when the new lines exist with their ends still at the record's
  // Xcoord and Ycoord.
  func_shiftlnk(0);
}

void linkIdLayer(const Layer& L, bool checked) {
  // Removed before drawing too, so that a second pass does not stack a second set of labels.
  removeTagged(L.fig, "NETWLINKID");
  if (!checked) return;
  const TableView links(L.opt("lnks"), kLinkTable);
  if (links.rows() == 0) return;
  const auto labels = real2str(Value::col(links.col(LNKID))).charRows();
  const Value color = lightened(L.opt("LINKCOLOR"));
  const Value box = L.backdrop(color);
  for (std::size_t k = 0; k < links.rows(); ++k) {
    const Ends e = ends(L, k);
    // The label sits a quarter of the way from the start, not at the midpoint, so that two
    // opposite links between the same nodes get separate labels. On a link from x = 0 to x = 100
    // it lies at 25, on the link back at 75.
    gfx::text({Value("Parent"), Value(L.ax), Value("Position"),
               Value::row({0.75 * e.x0 + 0.25 * e.x1, 0.75 * e.y0 + 0.25 * e.y1, 0}),
               Value("String"), Value(labels[k]), Value("FontSize"), L.opt("LINKIDFONTSIZE"),
               Value("Color"), color, Value("BackgroundColor"), box, Value("Clipping"), Value("on"),
               Value("HitTest"), Value("off"), Value("Tag"), Value("NETWLINKID")});
  }
}

// A leader line from a link's midpoint along its normal over distance d and a text at its end.
void leaderLabels(const Layer& L, const std::vector<std::size_t>& links, double d,
                  const std::vector<std::string>& labels, const char* textHit, const char* tag) {
  // `links` holds 0-based rows, while `labels` goes by position in that list: for rows 4 and 9 the
  // texts are labels[0] and labels[1].
  const Value& N = L.opt("normals");
  const Value color = lightened(L.opt("LINKCOLOR"));
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::size_t k = links[i];
    const Ends e = ends(L, k);
    const double mx = (e.x0 + e.x1) / 2, my = (e.y0 + e.y1) / 2;
    // The normals have length 1, so d is a distance in map units. A link from (0, 0) to (10, 0)
    // has normal (0, -1) and its leader runs from (5, 0) to (5, -d); the link back has the
    // opposite normal and is labelled on the other side. A link of zero length has a zero normal,
    // so its text stays on the point.
    const double px = mx + d * N.numAt0(2 * k), py = my + d * N.numAt0(2 * k + 1);
    gfx::line({Value("Parent"), Value(L.ax), Value("XData"), Value::row({mx, px}), Value("YData"),
               Value::row({my, py}), Value("Color"), color, Value("Tag"), Value(tag)});
    gfx::text({Value("Parent"), Value(L.ax), Value("Position"), Value::row({px, py, 0}),
               Value("String"), Value(labels[i]), Value("FontSize"), Value(8), Value("Color"),
               color, Value("Clipping"), Value("on"), Value("HitTest"), Value(textHit),
               Value("Tag"), Value(tag)});
  }
}

void linkLengthLayer(const Layer& L, bool checked) {
  removeTagged(L.fig, "NETWLINKLEN");
  if (!checked) return;
  const TableView links(L.opt("lnks"), kLinkTable);
  if (links.rows() == 0) return;
  // The offset follows the view at the moment of drawing.
  const Value xl = gfx::get(L.ax, "XLim"), yl = gfx::get(L.ax, "YLim");
  // A twentieth of the diagonal of the visible area: a view of 300 by 400 gives 500 / 20 = 25 map
  // units.
  const double d = std::hypot(xl.numAt0(1) - xl.numAt0(0), yl.numAt0(1) - yl.numAt0(0)) / 20;
  std::vector<std::size_t> all(links.rows());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
  leaderLabels(L, all, d, real2str(Value::col(links.col(LNKLEN))).charRows(), "off", "NETWLINKLEN");
}

void linkLoopLayer(const Layer& L, bool checked) {
  // Removed before drawing too, as for the link IDs.
  removeTagged(L.fig, "NETWLINKLOOP");
  if (!checked) return;
  const TableView links(L.opt("lnks"), kLinkTable);
  if (!links.has(LNKLOOP)) return;
  const std::span<const double> marker = links.col(LNKLOOP);
  std::vector<std::size_t> loops;
  std::vector<double> numbers;
  // Rows and loop numbers are collected in step, so that the texts made from `numbers` match
  // `loops` by position, as leaderLabels expects.
  for (std::size_t k = 0; k < marker.size(); ++k)
    if (marker[k] != 0) {
      loops.push_back(k);
      numbers.push_back(marker[k]);
    }
  if (loops.empty()) return;
  // Based on the extent of the network rather than the view, so zooming does not change it. With
  // the default 0.01 and a maxdist of 500 the leaders are 5 map units long.
  const double d = L.opt("LOOPINDICATOR").scalarValue() * L.opt("maxdist").scalarValue();
  leaderLabels(L, loops, d, real2str(Value::col(numbers)).charRows(), "on", "NETWLINKLOOP");
}

void separation(const Layer& L, bool checked, Handle menu) {
  // Works on a copy, as the Layer refers to the caller's record, which is const.
  Value rec = L.rec;
  // The shift follows the marker size: 20 / 5 = 4 when checked, 0 when not.
  rec.setField("DELTA_SHIFT", Value(checked ? L.opt("NODESIZE").scalarValue() / 5 : 0.0));
  // The record is stored before the call below, which is not given the new shift and so depends on
  // what the menu holds. The whole record is replaced, so `record` must be the current one.
  gfx::set(menu, "UserData", rec);
  func_shiftlnk(1);
}

void aspectRatio(const Layer& L, bool checked) {
  // Equal ratios make a unit as long across as upwards, so shapes keep their proportions when the
  // window is resized; automatic mode lets the map fill the axes again.
  if (checked)
    gfx::set(L.ax, "DataAspectRatio", Value::row({1, 1, 1}));
  else
    gfx::set(L.ax, "DataAspectRatioMode", Value("auto"));
}

void barLayer(const Layer& L, bool checked, Handle item) {
  // The item's user data is the number of its bar layer: 3 leads to the tag BARLAYER3. An item
  // without a number is left alone.
  const Value n = gfx::get(item, "UserData");
  if (n.isEmpty()) return;
  const std::string tag = rt::sprintf("BARLAYER%d", {Value(n.numAt0(0))});
  // Bars are hidden, not deleted, because nothing here could draw them again: the flow values are
  // not at hand.
  for (Handle h : gfx::findByTag(tag, L.fig, true))
    gfx::set(h, "Visible", Value(checked ? "on" : "off"));
}

}  // namespace

void drawLayer(const std::string& tag, Handle item, bool checked, Handle menu,
               const Value& record) {
  // The axes stored in the record take precedence, so a layer lands on the map even when other
  // axes are current. The current axes serve only when the record names none.
  const Value ax = record.isField("PLOTAX") ? record.field("PLOTAX") : Value();
  const Layer L{gfx::figureOf(menu), ax.isEmpty() ? gfx::gca() : ax.numAt0(0), record};
  // The routines do not redraw one another directly. Only the separation needs the menu and only
  // the bars need the item; the others work from the Layer alone.
  if (tag == "NODELAYER")
    nodeLayer(L, checked);
  else if (tag == "NODEID")
    nodeIdLayer(L, checked);
  else if (tag == "ORIGINLAYER")
    zoneLayer(L, checked, kOrigins);
  else if (tag == "DESTINATIONLAYER")
    zoneLayer(L, checked, kDestinations);
  else if (tag == "LINKLAYER")
    linkLayer(L, checked);
  else if (tag == "LINKID")
    linkIdLayer(L, checked);
  else if (tag == "LINKLEN")
    linkLengthLayer(L, checked);
  else if (tag == "LINKLOOP")
    linkLoopLayer(L, checked);
  else if (tag == "SEPARATION")
    separation(L, checked, menu);
  else if (tag == "FIXEDASPECTRATIO")
    aspectRatio(L, checked);
  else if (tag == "BARLAYER")
    barLayer(L, checked, item);
}

}  // namespace pelmora::netlayers
