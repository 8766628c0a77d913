// The bounded link-to-link travel-time table: the values of the dense map of tree2tt only where
// they can decide a move of the matchers, built without the links x links matrix.
//
// A move from a point on link i to a point on link j within dt minutes is feasible only when the
// map value M(i, j) is below maxrelspeed x dt + linktt(i). The table holds, per link i, every
// entry with M(i, j) < hi0 + linktt(i) for one bound hi0 (maxrelspeed x the poll period), bit for
// bit as the dense map holds it; larger moves are answered by `value`, which computes the entry
// exactly from the origin trees on demand.
//
// Both forms rest on the link orders following their trees: every tree link leaving a node comes
// before every tree link entering it. The dense pass is then a shortest path over a directed
// acyclic graph, summed from the target back to the source, and a capped pass in the same order
// or a reverse pass from the target give the same floating-point values. A record whose order
// does not follow some tree is refused with an error naming the origin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics/progress.h"
#include "network/origin_view.h"

namespace pelmora {

class BoundedLinkMap {
 public:
  struct Entry {
    std::int32_t j;
    double value;
  };

  BoundedLinkMap() = default;
  // N nodes, links from/to (0-based node rows), linktt per link, the origin factors and the
  // backward link orders (L x K, read in place one origin at a time). hi0 is the bound of the table
  // (>= 0 and finite to hold anything beyond the diagonal). Origins are taken in parallel; the
  // table is the same for any thread count. The progress window, when given, shows k/K per
  // origin; a window closed by the user stops the work with its error.
  BoundedLinkMap(std::size_t N, std::span<const std::int32_t> from,
                 std::span<const std::int32_t> to, std::span<const double> linktt,
                 const OriginTableView& factors, const OriginTableView& bw, double hi0,
                 gfx::Progress* progress = nullptr);

  std::size_t links() const { return L_; }
  double tableBound() const { return hi0_; }
  // The entries of row i, ascending by j.
  std::span<const Entry> row(std::size_t i) const {
    return {entries_.data() + start_[i], entries_.data() + start_[i + 1]};
  }
  std::size_t entryCount() const { return entries_.size(); }
  // The table's value of (i, j): M(i, j) when it lies below the row's bound, +Inf otherwise.
  double lookup(std::size_t i, std::size_t j) const;
  // M(i, j) exactly, computed from the origin trees (+Inf where no tree leads from i to j).
  double exact(std::size_t i, std::size_t j) const;
  // The value a move with the bound hi (maxrelspeed x dt) needs: exact where M(i, j) <
  // hi + linktt(i), +Inf or exact elsewhere.
  double value(std::size_t i, std::size_t j, double hi) const {
    return hi <= hi0_ ? lookup(i, j) : exact(i, j);
  }
  // The values of a block of moves with the bound hi: out[a * J.size() + b] for links I[a], J[b],
  // exact wherever M(I[a], J[b]) < hi + linktt(I[a]), +Inf or exact elsewhere. For hi above the
  // table's bound the entries are computed from the trees, one bounded reverse search per origin
  // and target start node for all sources at once.
  void block(std::span<const std::int32_t> I, std::span<const std::int32_t> J, double hi,
             std::vector<double>& out) const;
  // The bytes the table and the trees' data hold.
  std::size_t bytes() const;
  // The positions of the nodes (per node row). With them the searches of `block` leave out the
  // nodes from which no source could arrive in time, by a lower bound of the time from the
  // sources: the straight-line distance at the fastest speed of any link.
  void setNodePositions(std::span<const double> x, std::span<const double> y);

 private:
  // The bits of one link stand together: the searches of the matchers look at the links near a
  // few places in every origin's tree, so those links' bits stay at hand from one origin to the
  // next.
  bool linkInTree(std::size_t l, std::size_t k) const {
    return (linkBits_[l * KW_ + k / 64] >> (k % 64)) & 1u;
  }

  bool negative_ = false;      // some link time below zero: reverse passes in rank order only
  std::vector<double> x_, y_;  // node positions, empty when not given
  double slowness_ = 0;        // the least time per unit of straight-line length of any link
  std::size_t N_ = 0, L_ = 0, K_ = 0, KW_ = 0;
  double hi0_ = 0;
  std::vector<std::int32_t> from_, to_;
  std::vector<double> tt_;
  std::vector<std::size_t> start_;  // L + 1
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> linkBits_;    // L x KW: bit k of link l set when l is in tree k
  std::unique_ptr<std::int32_t[]> inPos_;  // N x K: first position of a tree link entering the node
  std::vector<std::int32_t> inStart_, inLinks_, outStart_, outLinks_;  // links by node
};

}  // namespace pelmora
