/*
 * Draws a network with one graphics object per kind of element, and puts text labels along line
 * segments. shownet resolves the node IDs to rows through NodeIndex and fills the coordinates,
 * then deletes the objects with the same tags in the current figure and draws nodes, links,
 * origins and destinations. linelabel works on its own: it merges the options over its defaults
 * once, then creates one text per usable segment of the given lines. Nothing is remembered between
 * calls except the constant list of text property names.
 */
#include "plotting/shownet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "network/table_view.h"
#include "runtime/format.h"
#include "vokutils/options.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Value;

// The display options of the fast drawing: colours are 0.4 + 0.6 * a base colour.
Value lightColor(double r, double g, double b) {
  // Maps 0..1 onto 0.4..1, so no channel gets darker than 0.4: the node green (0, 0.49, 0) becomes
  // (0.4, 0.694, 0.4).
  return Value::row({0.4 + 0.6 * r, 0.4 + 0.6 * g, 0.4 + 0.6 * b});
}
// Nodes and origins share the marker ".", so the smaller origin size leaves a rim of the node's
// dot visible around an origin.
constexpr double kNodeSize = 20, kOrigsSize = 15, kDestisSize = 10;
constexpr const char* kEraseMode = "norm";

// Node ID to 0-based row, the first row of an ID winning. Whole-number IDs over a range not
// much wider than the table (the usual numbering) index a direct table; any other IDs go
// through open addressing over flat arrays. Either way a look-up per link end stays in
// cache-friendly memory for networks of 100,000 nodes.
class NodeIndex {
 public:
  explicit NodeIndex(std::span<const double> ids) {
    const std::size_t n = ids.size();
    double lo = 0, hi = -1;
    bool whole = n > 0;
    for (std::size_t r = 0; r < n && whole; ++r) {
      const double id = ids[r];
      whole = std::isfinite(id) && id == std::floor(id);
      lo = r == 0 ? id : std::min(lo, id);
      hi = r == 0 ? id : std::max(hi, id);
    }
    // The direct table has one entry per whole number from lo to hi, and this bound ties its size
    // to the row count. IDs 101, 103, 101 give three entries, the middle one empty. Positions are
    // relative to lo, so negative IDs work too.
    if (whole && hi - lo < 4.0 * double(n) + 1024) {
      base_ = lo;
      direct_.assign(static_cast<std::size_t>(hi - lo) + 1, kEmpty);
      // Runs from the last row to the first, so that the earliest row is written last and wins: ID
      // 101 in rows 0 and 2 ends as row 0.
      for (std::size_t r = n; r-- > 0;) direct_[static_cast<std::size_t>(ids[r] - lo)] = r;
      return;
    }
    // A power of two lets the mask stand in for a remainder, and twice the row count keeps at
    // least half the slots empty, so the probing loops always meet an empty slot and end. Twenty
    // rows need 40, so cap becomes 64. Without rows the 16 slots stay empty and every look-up
    // raises.
    std::size_t cap = 16;
    while (cap < 2 * n) cap <<= 1;
    mask_ = cap - 1;
    slots_.assign(cap, Slot{0, kEmpty});
    for (std::size_t r = 0; r < n; ++r) {
      // NaN equals nothing, not even itself, so such a row could never be found and would only use
      // up a slot.
      if (std::isnan(ids[r])) continue;
      std::size_t i = slot(ids[r]);
      while (slots_[i].row != kEmpty && slots_[i].id != ids[r]) i = (i + 1) & mask_;
      // A slot that is taken at this point holds the same ID from an earlier row, which stays.
      if (slots_[i].row == kEmpty) slots_[i] = Slot{ids[r], static_cast<std::uint64_t>(r)};
    }
  }
  // Row of an ID; raises naming it when it is not in the table.
  std::size_t row(double id, const char* what) const {
    if (!direct_.empty()) {
      const double k = id - base_;
      // Range and wholeness are tested before the cast, because converting a negative or too large
      // double to an unsigned index is undefined. A NaN fails the comparisons and so reaches the
      // error.
      if (k >= 0 && k < double(direct_.size()) && k == std::floor(k)) {
        const std::uint64_t r = direct_[static_cast<std::size_t>(k)];
        if (r != kEmpty) return r;
      }
    } else if (!std::isnan(id) && !slots_.empty()) {
      for (std::size_t i = slot(id); slots_[i].row != kEmpty; i = (i + 1) & mask_)
        if (slots_[i].id == id) return slots_[i].row;
    }
    throw rt::Error(
        rt::sprintf("shownet: %s %g is not in the node table", {Value(what), Value(id)}));
  }

 private:
  // All bits set, a number no row reaches, so that row 0 remains an ordinary value.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
  // ID and row side by side: one memory access per probe.
  struct Slot {
    double id;
    std::uint64_t row;
  };
  std::size_t slot(double id) const {
    std::uint64_t b = 0;
    if (id != 0) std::memcpy(&b, &id, sizeof b);  // +0 and -0 are one ID
    // The mask in the last step keeps only low bits, while small whole numbers stored as doubles
    // differ in their high bits. The shifts and products carry those differences down; without
    // them such IDs would crowd into a few slots.
    b ^= b >> 33;
    b *= 0xff51afd7ed558ccdULL;
    b ^= b >> 33;
    b *= 0xc4ceb9fe1a85ec53ULL;
    b ^= b >> 33;
    return static_cast<std::size_t>(b) & mask_;
  }
  double base_ = 0;
  std::vector<std::uint64_t> direct_;
  std::size_t mask_ = 0;
  std::vector<Slot> slots_;
};

// Keeps the order and the duplicates of the list; the first unknown ID raises.
std::vector<std::size_t> zoneRows(const NodeIndex& index, const Value& ids) {
  std::vector<std::size_t> rows;
  rows.reserve(ids.numel());
  for (std::size_t i = 0; i < ids.numel(); ++i) rows.push_back(index.row(ids.numAt0(i), "zone ID"));
  return rows;
}

Handle markers(const std::vector<double>& x, const std::vector<double>& y, const char* marker,
               double size, const Value& color, const std::string& tag) {
  return gfx::line({Value("XData"), Value::row(x), Value("YData"), Value::row(y),
                    Value("LineStyle"), Value("none"), Value("Marker"), Value(marker),
                    Value("MarkerSize"), Value(size), Value("Color"), color, Value("EraseMode"),
                    Value(kEraseMode), Value("HitTest"), Value("off"), Value("Tag"), Value(tag)});
}

void zoneMarkers(std::span<const double> X, std::span<const double> Y,
                 const std::vector<std::size_t>& rows, const char* marker, double size,
                 const Value& color, const std::string& tag) {
  if (rows.empty()) return;
  std::vector<double> x, y;
  x.reserve(rows.size());
  y.reserve(rows.size());
  for (std::size_t r : rows) {
    x.push_back(X[r]);
    y.push_back(Y[r]);
  }
  markers(x, y, marker, size, color, tag);
}

}  // namespace

void shownet(const Value& ndsIn, const Value& lnksIn, const Value& origs, const Value& destis,
             const std::string& tg) {
  const TableView nodes(ndsIn, kNodeTable), links(lnksIn, kLinkTable);
  if (!ndsIn.isEmpty() && !nodes.has(NDSY))
    throw rt::Error("shownet: the node table needs the columns ID, x and y");
  if (!lnksIn.isEmpty() && !links.has(LNKTO))
    throw rt::Error("shownet: the link table needs the from-node and to-node columns");
  const std::string tags[] = {"NODES" + tg, "LINES" + tg, "ORIGS" + tg, "DESTIS" + tg};
  const std::size_t m = lnksIn.isEmpty() ? 0 : links.rows();
  const std::size_t n = ndsIn.isEmpty() ? 0 : nodes.rows();
  std::span<const double> X, Y;
  if (n > 0) X = nodes.col(NDSX), Y = nodes.col(NDSY);

  // Every look-up comes first, so that a bad ID leaves the previous drawing as it was.
  const NodeIndex index(n > 0 ? nodes.col(NDSID) : std::span<const double>());
  // The link line's coordinates are written straight into the values the line will hold.
  Value linkX = Value::zeros(1, 3 * m), linkY = Value::zeros(1, 3 * m);
  if (m > 0) {
    const double nan = std::nan("");
    const std::span<const double> from = links.col(LNKFROM), to = links.col(LNKTO);
    double* lx = linkX.mutableData<double>();
    double* ly = linkY.mutableData<double>();
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t a = index.row(from[k], "node ID");
      const std::size_t b = index.row(to[k], "node ID");
      // Three entries per link: a link from x = 1 to x = 5 stores 1, 5, NaN, and the NaN breaks
      // the line before the next link. x and y need their NaN at the same positions.
      lx[3 * k] = X[a];
      lx[3 * k + 1] = X[b];
      lx[3 * k + 2] = nan;
      ly[3 * k] = Y[a];
      ly[3 * k + 1] = Y[b];
      ly[3 * k + 2] = nan;
    }
  }
  std::vector<std::size_t> orows, drows;
  // With an empty node table the zone IDs are not looked up, so a call with empty tables erases
  // the earlier drawing even when zone lists are passed.
  if (n > 0) {
    orows = zoneRows(index, origs);
    drows = zoneRows(index, destis);
  }

  const Handle fig = gfx::gcf();
  for (const std::string& t : tags)
    gfx::deleteObjects(gfx::handlesValue(gfx::findByTag(t, fig, true)));
  if (n == 0) return;

  markers(std::vector<double>(X.begin(), X.end()), std::vector<double>(Y.begin(), Y.end()), ".",
          kNodeSize, lightColor(0, 0.49, 0), tags[0]);
  if (m > 0)
    gfx::line({Value("XData"), linkX, Value("YData"), linkY, Value("Color"),
               lightColor(0.49, 0.49, 0.49), Value("HitTest"), Value("off"), Value("Tag"),
               Value(tags[1])});
  zoneMarkers(X, Y, orows, ".", kOrigsSize, lightColor(0.3, 0.3, 1), tags[2]);
  zoneMarkers(X, Y, drows, "o", kDestisSize, lightColor(0, 1, 0), tags[3]);
}

namespace {

// The names that options are matched against. A new entry can make a prefix ambiguous that was
// unique before: "Rot" fits Rotation alone, while "Font" already fits five names.
const std::vector<std::string>& textProperties() {
  static const std::vector<std::string> names = {"BackgroundColor",
                                                 "BeingDeleted",
                                                 "BusyAction",
                                                 "ButtonDownFcn",
                                                 "Children",
                                                 "Clipping",
                                                 "Color",
                                                 "CreateFcn",
                                                 "DeleteFcn",
                                                 "EdgeColor",
                                                 "Editing",
                                                 "EraseMode",
                                                 "Extent",
                                                 "FontAngle",
                                                 "FontName",
                                                 "FontSize",
                                                 "FontUnits",
                                                 "FontWeight",
                                                 "HandleVisibility",
                                                 "HitTest",
                                                 "HorizontalAlignment",
                                                 "Interpreter",
                                                 "Interruptible",
                                                 "LineStyle",
                                                 "LineWidth",
                                                 "Margin",
                                                 "Parent",
                                                 "Position",
                                                 "Rotation",
                                                 "Selected",
                                                 "SelectionHighlight",
                                                 "String",
                                                 "Tag",
                                                 "Type",
                                                 "UIContextMenu",
                                                 "Units",
                                                 "UserData",
                                                 "VerticalAlignment",
                                                 "Visible"};
  return names;
}

}  // namespace

void linelabel(const Value& h, const rt::ValueList& options) {
  if (options.size() % 2 != 0) throw rt::Error("Invalid parameter/value pair arguments.");
  const std::vector<double> lines = h.toDoubles();
  Value opts = Value::record({{"String", Value("\\rightarrow")},
                              {"VerticalAlignment", Value("top")},
                              {"Color", Value()},
                              {"HorizontalAlignment", Value("center")}});
  // The first line's colour serves the labels of all lines. It goes in before the options are
  // merged, so that a Color option replaces it.
  if (!lines.empty()) opts.setField("Color", gfx::get(lines.front(), "Color"));
  opts = varargin2struct(opts, textProperties(), options);

  rt::ValueList props;
  for (const std::string& name : opts.fieldNames()) {
    if (name == "Rotation") continue;  // every text turns along its segment
    props.push_back(Value(name));
    props.push_back(opts.field(name));
  }
  // The defaults hold no Parent, so the field exists only when the caller gave one; it then
  // travels with the other properties.
  const bool hasParent = opts.isField("Parent");
  for (double line : lines) {
    const std::vector<double> x = gfx::get(line, "XData").toDoubles();
    const std::vector<double> y = gfx::get(line, "YData").toDoubles();
    const std::size_t n = std::min(x.size(), y.size());
    // Written as k + 1 < n because n - 1 would wrap round for a line without points.
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double mx = (x[k] + x[k + 1]) / 2, my = (y[k] + y[k + 1]) / 2;
      // A NaN at either end makes the midpoint NaN, so this one test catches both segments next to
      // a break.
      if (std::isnan(mx) || std::isnan(my)) continue;
      // In degrees and following the order of the points: from (0, 0) to (2, 2) the text sits at
      // (1, 1) turned by 45, and the opposite direction gives -135.
      const double angle = 180 * std::atan2(y[k + 1] - y[k], x[k + 1] - x[k]) / std::numbers::pi;
      rt::ValueList args = {Value("Position"), Value::row({mx, my, 0})};
      if (!hasParent) {
        args.push_back(Value("Parent"));
        args.push_back(Value(gfx::gca()));
      }
      args.insert(args.end(), props.begin(), props.end());
      args.push_back(Value("Rotation"));
      args.push_back(Value(angle));
      gfx::text(args);
    }
  }
}

}  // namespace pelmora
