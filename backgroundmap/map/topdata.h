// The background-map configuration: the record `topdata` with its map displays and layers, the
// converted geometry `dxfdata` of a layer, their constructors, the text table of the setup
// window, and the one check every record read from a *.top or *.dxm file passes.
//
// topdata  : display (map display array), z, filename [, rank]
// display  : layer (layer array), area (km², the largest visible area it serves), label
// layer    : z (drawing order), label, fname (*.dxm it came from), dxfdata, props (style)
// dxfdata  : multiline, multipatch: group arrays ([] when empty)
// group    : xdata, ydata (int32, L x n, one polyline per column), minx, maxx, miny, maxy
//            (int32, 1 x n); groups in strictly ascending L, every L > 2.
//
// Empty display and layer arrays keep the fields of their elements, so that an element can be
// appended to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/value.h"

namespace pelmora {

// One group of a group array as a checked view: the vertex count L, the polyline count n and
// the six columns as int32 spans. Made by GroupArrayView, valid while that view lives.
class GroupView {
 public:
  std::size_t points() const { return L_; }
  std::size_t polylines() const { return n_; }
  // Column j (0-based) of xdata or ydata: the L vertices of polyline j.
  std::span<const std::int32_t> x(std::size_t j) const { return {x_ + j * L_, L_}; }
  std::span<const std::int32_t> y(std::size_t j) const { return {y_ + j * L_, L_}; }
  std::span<const std::int32_t> minx() const { return {b_[0], n_}; }
  std::span<const std::int32_t> maxx() const { return {b_[1], n_}; }
  std::span<const std::int32_t> miny() const { return {b_[2], n_}; }
  std::span<const std::int32_t> maxy() const { return {b_[3], n_}; }

 private:
  friend class GroupArrayView;
  std::size_t L_ = 0, n_ = 0;
  const std::int32_t* x_ = nullptr;
  const std::int32_t* y_ = nullptr;
  const std::int32_t* b_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A checked view of a group array ([] is an array of no groups). The constructor raises unless
// the array is a structure array with the six fields; at(k) raises (with problem(k)'s text)
// unless xdata and ydata of group k are int32 matrices of one size and its four bounds int32
// rows of n elements. Only shapes are checked, not values, so a view costs nothing per vertex.
class GroupArrayView {
 public:
  explicit GroupArrayView(const rt::Value& groups);
  // What is wrong with the array as a whole, or "".
  static std::string problem(const rt::Value& groups);
  std::size_t size() const { return n_; }
  // What is wrong with the shape of group k (0-based), or "".
  std::string problem(std::size_t k) const;
  GroupView at(std::size_t k) const;

 private:
  rt::Value groups_;  // kept, so that the views' spans stay valid
  std::size_t n_ = 0;
  std::size_t field_[6] = {0, 0, 0, 0, 0, 0};  // xdata, ydata, minx, maxx, miny, maxy
};

// The texts of the background-map setup window by key: its window, lists, details, layer
// records, undo labels, file dialogs and questions.
rt::Value NLstrings();

// The default drawing style of a layer: FaceColor "blue", LineStyle "-", EdgeColor "black",
// LineWidth 1, Marker "none", MarkerSize 6, MarkerEdgeColor "auto".
rt::Value defaultprops();

rt::Value emptytopdata(const rt::Value& D);
rt::Value emptydisplay(const rt::Value& D);
// A layer at level z; `blank` gives the placeholder the layer details show when no layer is
// selected ("Geen layer geselecteerd", "n.v.t.").
rt::Value emptylayer(const rt::Value& D, double z, bool blank);
// The empty arrays of map displays and of layers, with their fields.
rt::Value emptydisplays();
rt::Value emptylayers();

// Checks a configuration read from `fname` and gives it back in its normal form (empty display
// and layer arrays replaced by the empty arrays above). Raises "Invalid background-map file %s:
// %s" naming the file and what is wrong: a missing field, a field of the wrong class or size, a
// style value the graphics layer refuses, or a group array that breaks the invariants.
rt::Value check_topdata(const rt::Value& topdata, const std::string& fname);
// The same for the converted geometry of one layer ([] and a record with both fields pass).
rt::Value check_dxfdata(const rt::Value& dxfdata, const std::string& fname);

// The variable `topdata` of a *.top file and `dxfdata` of a *.dxm file, read and checked: what
// every reader of these files (setup window, main window) uses. An empty `topdata` reads as
// the empty configuration.
rt::Value read_top(const std::string& fname);
rt::Value read_dxm(const std::string& fname);

}  // namespace pelmora
