// Map matching of probe trips: the link-to-link travel-time map of the origin trees, candidate
// points along links with their point-to-point times, the point-based and the sector-based
// matcher of one trip, the matched route, and the driver `matchtrips` over all trips.
//
// The typed kernels work on 0-based rows; the Value functions take and return the system's
// tables (1-based rows). Trips are matched in parallel (network_threads() threads); every trip
// writes its console lines into its own buffer, flushed in trip order, so that output and results
// are identical for any thread count.
//
// Implemented in probesim/linkmap.cpp (the link-to-link map), probesim/candidates.cpp (candidate
// points and their times), probesim/mapmatch.cpp (the matchers and the route) and
// probesim/matchtrips.cpp (the driver).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/progress.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "probesim/linktable.h"
#include "runtime/value.h"

namespace pelmora {

// ---- link-to-link travel-time map ---------------------------------------------------------------

// The largest number of links for which the dense link-to-link map is built (it holds links^2
// doubles). Above it tree2tt raises "The link-to-link travel-time map of %d links exceeds the
// limit of %d links" before allocating anything; matchtrips then uses the bounded table.
void set_l2l_limit(std::size_t maxLinks);
std::size_t l2l_limit();

// The form of the link-to-link map that matchtrips builds: the dense map where it fits
// (automatic), or one form forced (tests and benchmarks compare the two).
enum class LinkMapForm { Automatic, Dense, Bounded };
void set_link_map_form(LinkMapForm form);
LinkMapForm link_map_form();

// Dense map of least tree times between the start nodes of two links, +Inf where no origin tree
// leads from the first link to the second, 0 on the diagonal.
class LinkToLinkMap {
 public:
  LinkToLinkMap() = default;
  explicit LinkToLinkMap(std::size_t links);           // +Inf, diagonal 0
  static LinkToLinkMap fromValue(const rt::Value& m);  // a square matrix
  std::size_t links() const { return L_; }
  double at(std::size_t i, std::size_t j) const { return d_[i * L_ + j]; }
  double* row(std::size_t i) { return d_.data() + i * L_; }
  // The rows and the columns of the given links (0-based), in that order, row-major.
  std::vector<double> submatrix(std::span<const std::int32_t> rows) const;
  rt::Value toValue() const;

 private:
  std::size_t L_ = 0;
  std::vector<double> d_;
};

// Kernel: N nodes, links from/to (0-based node rows), linktt per link, factors L x K column-major
// (a link is in origin k's tree where its factor is not 0), bw L x K column-major 0-based link
// orders. Origins are taken in parallel, the minimum being merged by rows. The progress window,
// when given, shows k/K once per origin k (1-based) before its tree is taken; a window closed by
// the user stops the work with its error.
LinkToLinkMap tree2tt_kernel(std::size_t N, std::span<const std::int32_t> from,
                             std::span<const std::int32_t> to, std::span<const double> linktt,
                             std::span<const double> factors, std::span<const std::int32_t> bw,
                             std::size_t K, gfx::Progress* progress = nullptr);
// tree2tt(nds, lnks, linktt, OrigFactors, BWlinks) with its progress window; raises for K = 0.
LinkToLinkMap tree2tt_map(const rt::Value& nds, const rt::Value& lnks, const rt::Value& linktt,
                          const rt::Value& OrigFactors, const rt::Value& BWlinks);
// The bounded table of the same inputs, with bound hi0 (maxrelspeed x the poll period), with the
// same progress window.
BoundedLinkMap tree2tt_bounded(const rt::Value& nds, const rt::Value& lnks, const rt::Value& linktt,
                               const rt::Value& OrigFactors, const rt::Value& BWlinks, double hi0);
rt::Value tree2tt(const rt::Value& nds, const rt::Value& lnks, const rt::Value& linktt,
                  const rt::Value& OrigFactors, const rt::Value& BWlinks);
// Both forms over a network whose node IDs are already its rows (as `renumber` leaves it), for a
// caller that has renumbered it once for its own use.
LinkToLinkMap tree2tt_map(const Renumbered& rn, const rt::Value& linktt,
                          const rt::Value& OrigFactors, const rt::Value& BWlinks);
BoundedLinkMap tree2tt_bounded(const Renumbered& rn, const rt::Value& linktt,
                               const rt::Value& OrigFactors, const rt::Value& BWlinks, double hi0);

// ---- candidate points ---------------------------------------------------------------------------

struct CandPoint {
  double x, y, linkId, lambda;
  std::int32_t row;  // 0-based row of the link in the table given
  double tt;         // lambda x the link's time
};

// Columns of the position table `txy` of mapmatch and derive_pnts: time, x and y.
inline constexpr std::size_t TXYTIME = 1;
inline constexpr std::size_t TXYX = 2;
inline constexpr std::size_t TXYY = 3;

// Columns of the candidate point table `pnts` of derive_pnts and cmp_travtm: position (x, y),
// link ID, lambda along the link, the 1-based row of its link in the link-to-link map and its
// travel time.
inline constexpr std::size_t PNTX = 1;
inline constexpr std::size_t PNTY = 2;
inline constexpr std::size_t PNTLINK = 3;
inline constexpr std::size_t PNTLAMBDA = 4;
inline constexpr std::size_t PNTROW = 5;
inline constexpr std::size_t PNTTT = 6;
inline constexpr std::size_t PNTCOLS = 6;

// The links given to derive_pnts: end positions, IDs, lengths (m) and times (min), per row.
struct PointLinks {
  std::vector<double> xa, ya, xb, yb, id, length, tt;
};

// Points every maxgap metres (at the centres of equal pieces) along every link, kept when closer
// than maxlocerr to some report position (rx, ry; maxlocerr +Inf keeps all), with maxgap raised by
// 1.1 x n / MAXP while more than MAXP remain ("maxgap increased to %f to accomodate size of
// network" into log). The raising stops once every link is down to one point; the points that
// remain are then returned even above the budget.
std::vector<CandPoint> derive_pnts_kernel(const PointLinks& links, double maxgap,
                                          std::span<const double> rx, std::span<const double> ry,
                                          double maxlocerr, std::size_t MAXP,
                                          std::vector<std::string>& log);
// derive_pnts(nds, lnks, lnk_lengths, lnk_tts, maxgap, txy, maxlocerr, MAXP): n x 6 points,
// console line for every raise.
rt::Value derive_pnts(const rt::Value& nds, const rt::Value& lnks, const rt::Value& lnk_lengths,
                      const rt::Value& lnk_tts, double maxgap, const rt::Value& txy,
                      double maxlocerr, double MAXP);

// Time from point a to point b with the map value m between their links' start nodes.
inline double pointTime(const CandPoint& a, const CandPoint& b, double m) {
  if (a.row == b.row && a.tt > b.tt) return std::numeric_limits<double>::infinity();
  return m - a.tt + b.tt;
}
// cmp_travtm(pnts, L2L): the dense n x n point-to-point times.
rt::Value cmp_travtm(const rt::Value& pnts, const rt::Value& L2L);
// getmaxdist(tt, maxabsspeed) in metres.
double getmaxdist(std::span<const double> tt, double maxabsspeed);

// ---- hypothesis network -------------------------------------------------------------------------

struct HypNet {
  std::vector<double> nodes;  // rows: ID, candidate (1-based, 0 for source/sink), layer; by rows
  std::vector<double> links;  // rows: ID, from, to, cost
  std::size_t nodeCount() const { return nodes.size() / 3; }
  std::size_t linkCount() const { return links.size() / 4; }
};
// create_links(ndsIDs, f_feasB, costs, maxnodeID, maxlinkID, layer) -> {newnds, newlnks}.
rt::ValueList create_links(const rt::Value& ndsIDs, const rt::Value& f_feasB,
                           const rt::Value& costs, double maxnodeID, double maxlinkID,
                           double layer);

// ---- prepared network of a matching run ---------------------------------------------------------

struct MatchParams {
  double stdlocerr = 300, maxlocerr = 800, maxgap = 50, minrelspeed = 0, maxrelspeed = 1.3;
};

// Everything a matching run prepares once: the renumbered tables, both link times, the map (dense
// or bounded), the gap-filling network and a grid of links for the search areas of trips.
class MatchNetwork {
 public:
  MatchNetwork(const rt::Value& nds, const rt::Value& lnks, std::vector<double> linktt,
               std::vector<double> linktt_penalty, LinkToLinkMap map);
  MatchNetwork(const rt::Value& nds, const rt::Value& lnks, std::vector<double> linktt,
               std::vector<double> linktt_penalty, BoundedLinkMap map);

  std::size_t N = 0, L = 0;
  std::vector<double> x, y;            // per node row
  std::vector<std::int32_t> from, to;  // per link row
  std::vector<double> id, length, linktt, linktt_penalty;
  LinkToLinkMap All2All;                          // the dense form, empty with the bounded one
  std::shared_ptr<const BoundedLinkMap> bounded;  // the bounded form, or none
  SptNetwork gapNet;                              // costs linktt_penalty

  // Ascending link rows of link_inarea for a closed ring; with `keep`, only the links it keeps
  // are tested against the ring.
  std::vector<std::int32_t> linksInArea(
      std::span<const double> xv, std::span<const double> yv,
      const std::function<bool(std::int32_t)>& keep = nullptr) const;
  // First link row with this ID, -1 for none.
  std::int32_t rowOfId(double linkId) const;
  // The links of the given rows (in that order) as candidate-point links.
  PointLinks pointLinks(std::span<const std::int32_t> rows) const;

 private:
  double gx0_ = 0, gy0_ = 0, cell_ = 1;
  std::size_t gnx_ = 1, gny_ = 1;
  std::vector<std::int32_t> gstart_, glinks_;  // grid cell -> links whose box meets it
  std::vector<std::pair<double, std::int32_t>> idIndex_;
  void prepare(const rt::Value& nds, const rt::Value& lnks, std::size_t mapLinks);
};

// The result of matching one trip: xy_match k x 4 by rows (x, y, link ID, lambda), R link IDs.
struct TripMatch {
  std::vector<double> xy;  // 4 per matched report
  std::vector<double> R;
  bool matched() const { return !xy.empty(); }
};

// match2route: the route through the matched points' links, gaps filled by the least-penalty
// path. Returns false (with a line in log) when a gap cannot be bridged.
bool match2route_kernel(const MatchNetwork& net, SptSearch& search, const std::vector<double>& xy,
                        std::vector<double>& R, std::vector<std::string>& log);

// mapmatch of one trip: txy rows (time, x, y) as three columns.
TripMatch mapmatch_kernel(const MatchNetwork& net, SptSearch& search, std::span<const double> t,
                          std::span<const double> x, std::span<const double> y,
                          const MatchParams& p, std::vector<std::string>& log);

// The network-wide candidate points with their antenna cells, and cell -> candidate rows.
using Cell = std::array<double, 3>;  // antenna, distance ring, sector
class SectorPoints {
 public:
  // cells: P x 3 column-major (antenna, ring, sector per point).
  SectorPoints(std::vector<CandPoint> pnts, std::span<const double> cells);
  std::vector<CandPoint> pnts;
  std::vector<std::int32_t> cellOf;  // per point: its cell number
  // The cell number of a cell, -1 when no point lies in it.
  std::int32_t cellId(const Cell& c) const;
  // Ascending rows of the points in any of the given cells (numbers, -1 ignored).
  std::vector<std::int32_t> candidates(std::span<const std::int32_t> ids) const;

 private:
  std::vector<std::pair<std::array<std::uint64_t, 3>, std::int32_t>> index_;  // sorted
  std::vector<std::vector<std::int32_t>> lists_;                              // per cell number
};
// Bit patterns of a cell, for exact comparison and ordering (-0 as +0).
std::array<std::uint64_t, 3> cellBits(const Cell& c);

// mapmatch_sector of one trip: its messages' cells (antenna, ring, sector) and times.
TripMatch mapmatch_sector_kernel(const MatchNetwork& net, const SectorPoints& sp, SptSearch& search,
                                 const std::vector<Cell>& cells, std::span<const double> t,
                                 const MatchParams& p, std::vector<std::string>& log);

// The value forms of the one-trip functions, on renumbered tables (IDs equal to rows).
rt::ValueList mapmatch(const rt::Value& txy, const rt::Value& nds, const rt::Value& lnks,
                       const rt::Value& linktt, const rt::Value& linktt_penalty,
                       const rt::Value& All2All, double stdlocerr, double maxlocerr, double maxgap,
                       double minrelspeed, double maxrelspeed);
rt::Value match2route(const rt::Value& xy_match, const rt::Value& nds, const rt::Value& lnks,
                      const rt::Value& linktt);

// ---- the driver ---------------------------------------------------------------------------------

// matchtrips(nw, simopt, antennadata): the trips with xy_match and R set; [] after an error or a
// stop by the user; the trips unchanged when a sector method finds no antennas (after the warning
// "First define antenna locations!").
rt::Value matchtrips(const rt::Value& nw, const rt::Value& simopt, const rt::Value& antennadata);

// For the batch stage: a sector method with an empty antenna table, for which matchtrips returns
// the unmatched trips; the stage is then aborted rather than done.
bool matching_lacks_antennas(const rt::Value& simopt, const rt::Value& antennadata);

// Matched points stored row after row (x, y, link ID, position along the link) as the m x 4
// `xy_match` matrix of a trip record ([] when there are none).
rt::Value xyValue(const std::vector<double>& xy);

}  // namespace pelmora
