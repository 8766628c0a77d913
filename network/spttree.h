// Shortest-path trees from every origin with all-or-nothing loading.
//
// The typed kernel works on a compact adjacency (CSR) built once per network; every origin's
// search uses an ordered queue keyed by (label, order) that settles nodes exactly in the order
// of the list-based label-setting search this system has always used: nodes leave the queue in
// label order, a fresh or moved entry goes in front of all equal labels, a node whose label
// drops while its queue predecessor is not above the new label keeps its place, and outgoing
// links are tried from the highest link row down. Origins are searched in parallel; volumes are
// added per link in origin order, so every result is identical for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// The thread-count setting of the run-time's parallel loop (rt::setThreadCount; 0: one per
// hardware thread), under the name the network and probe kernels use; network_threads() is
// rt::threadCount(), at least 1.
void set_network_threads(int threads);
int network_threads();

// Adjacency of a network whose nodes are rows 0..n-1 and links rows 0..m-1.
class SptNetwork {
 public:
  SptNetwork() = default;
  // from/to: 0-based node rows per link row; cost per link row (may be empty: all 0).
  SptNetwork(std::size_t nodes, std::span<const std::int32_t> from,
             std::span<const std::int32_t> to, std::span<const double> cost);

  // Replaces the link costs (one per link row). Raises for a negative cost.
  void setCosts(std::span<const double> cost);

  std::size_t nodes() const { return start_.empty() ? 0 : start_.size() - 1; }
  std::size_t links() const { return from_.size(); }

  // CSR arrays: out-links of node u are entries start[u] .. start[u+1]-1, highest row first.
  const std::vector<std::int32_t>& start() const { return start_; }
  const std::vector<std::int32_t>& entryLink() const { return link_; }
  const std::vector<std::int32_t>& entryTo() const { return to_; }
  const std::vector<double>& entryCost() const { return cost_; }
  const std::vector<std::int32_t>& from() const { return from_; }

 private:
  std::vector<std::int32_t> start_, link_, to_, from_;
  std::vector<double> cost_;
};

// Trips to load: OD (D x O, column-major, destinations by origins) with the node row of each
// destination; an origin's trips are spread on the nodes on the fly (a later OD row wins where
// a destination repeats).
struct SptTrips {
  const double* od = nullptr;
  std::size_t destinations = 0;
  std::span<const std::int32_t> destRows;
};

// Output buffers (column-major, one column per origin); a null pointer skips that output.
struct SptOutputs {
  double* BL = nullptr;         // n x O: 1-based row of the predecessor link, 0 for none
  double* Cst = nullptr;        // n x O: path cost, +Inf where unreached
  double* Flows = nullptr;      // m: total volumes (zeroed here)
  double* OrigFlows = nullptr;  // m x O: volumes per origin (zeroed here)
  // O: a fingerprint of each origin's loading (its links and volumes), equal for equal loadings
  std::uint64_t* OrigHash = nullptr;
  // Per origin, when set: its loaded link rows (each once) and their volumes, in the order of
  // loading, from the worker that loaded it; distinct origins may arrive at once.
  const std::function<void(std::size_t origin, std::span<const std::int32_t> links,
                           std::span<const double> volumes)>* OrigLoads = nullptr;
};

// The kernel: trees from the origin rows (0-based), loading when trips are given and Flows or
// OrigFlows is asked for. threads 0 means network_threads().
void spttreefunc(const SptNetwork& net, std::span<const std::int32_t> origins,
                 const SptTrips* trips, const SptOutputs& out, int threads = 0);

// One search tree at a time from a single origin, with the buffers kept between searches (a
// matcher runs many small searches). The settling order and tie rules are those of spttreefunc.
// With a target, the search stops once the target is settled: the labels and predecessor links
// of settled nodes are final then, so the path back from the target equals the whole tree's.
class SptSearch {
 public:
  explicit SptSearch(std::size_t nodes = 0);
  ~SptSearch();
  SptSearch(SptSearch&&) noexcept;
  SptSearch& operator=(SptSearch&&) noexcept;

  // origin and target are 0-based node rows; target -1 searches the whole tree.
  void run(const SptNetwork& net, std::int32_t origin, std::int32_t target = -1);
  // The whole tree over the link rows whose bit is set in allowed (bit l % 64 of word l / 64).
  // The other links are passed over where they stand, so the search settles exactly as one on
  // a network of the allowed links alone, built in the same row order, would.
  void run(const SptNetwork& net, std::int32_t origin, const std::uint64_t* allowed);
  // The all-or-nothing loading of the last whole search with trip column `column`: the loaded
  // link rows and their volumes (all above 0), from the tree's far end back to the origin.
  void load(const SptNetwork& net, const SptTrips& trips, std::size_t column,
            std::vector<std::int32_t>& links, std::vector<double>& volumes);
  // The 0-based link row through which the tree enters a settled node; -1 for the origin, for
  // unreached nodes and for nodes the stopped search did not settle.
  std::int32_t pred(std::int32_t v) const;
  // The label of a settled node (+Inf otherwise).
  double label(std::int32_t v) const;
  bool settled(std::int32_t v) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t nodes_ = 0;
};

// A checked and translated problem: the adjacency, origin rows and, when loading, destination
// rows and the trip matrix. Raises spttree's messages (argument checks, then link ends,
// origins, destinations and negative costs).
struct SptProblem {
  SptNetwork net;
  std::vector<std::int32_t> origins, destRows;
  rt::Value OD;
  bool load = false;
  SptTrips trips() const;
};
SptProblem sptprepare(const rt::ValueList& args, bool load);

// The system's call: spttree(origs, nds, lnks[, destis[, OD]]) returning up to four outputs
// BL, Cst, Flows, OrigFlows (the last empty unless four are asked for). Node IDs are translated
// to rows when they do not run 1..n; the caller's arrays are not changed.
rt::ValueList spttree(const rt::ValueList& args, int nargout);

namespace netdetail {
// Node rows (0-based) of ID values already translated to 1..n; raises naming the item.
std::vector<std::int32_t> checkedRows(std::span<const double> ids, std::size_t n,
                                      std::span<const double> originalIds, const char* what);
}  // namespace netdetail

}  // namespace pelmora
