/*
 * Computes the travel times between links along the trees of all origins, as a dense matrix or
 * through BoundedLinkMap. For the dense form, mapInputs checks and converts the tables, and
 * tree2tt_kernel builds one OriginTree per origin and merges each into a shared LinkToLinkMap by
 * taking minima. Origins are handled in batches, with the builds of a batch finished before its
 * merge starts. The link limit and the chosen form are process-wide settings held in atomics.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "graphics/progress.h"
#include "graphics/waiting.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "probesim/kernel_util.h"
#include "probesim/matching.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The dense map holds links * links doubles, so 12000 links already take about 1.15 GB.
std::atomic<std::size_t> gL2LLimit{12000};
std::atomic<LinkMapForm> gForm{LinkMapForm::Automatic};

// One origin's tree: its links, the compact node-to-node times between the from-nodes of tree
// links and the reachable tree links of those nodes as bit rows.
struct OriginTree {
  std::vector<std::int32_t> idx;  // node -> compact row, -1 when no tree link leaves it
  std::size_t A = 0, W = 0;
  std::vector<double> n2n;           // A x A
  std::vector<std::uint64_t> reach;  // A x W
  std::vector<char> inTree;          // per link

  // Resets every member, so one object can serve one origin after another. bw must list the links
  // leaving a node before the links entering it, because a link copies the finished row of its
  // to-node. For a chain 1-2-3-4 with times 4, 6 and 5 the order is 3-4, 2-3, 1-2, and node 1 gets
  // 4 to node 2 and 10 to node 3.
  void build(std::size_t N, std::span<const std::int32_t> from, std::span<const std::int32_t> to,
             std::span<const double> tt, const double* factor, const std::int32_t* bw,
             std::size_t L) {
    idx.assign(N, -1);
    inTree.assign(L, 0);
    A = 0;
    // A link belongs to the tree when its factor is not 0. Compact rows go only to from-nodes of
    // such links, which keeps n2n at A * A instead of N * N.
    for (std::size_t l = 0; l < L; ++l)
      if (factor[l] != 0) {
        inTree[l] = 1;
        if (idx[from[l]] < 0) idx[from[l]] = static_cast<std::int32_t>(A++);
      }
    // Rounds up to whole 64-bit words: 130 links need 3.
    W = (L + 63) / 64;
    n2n.assign(A * A, kInf);
    for (std::size_t a = 0; a < A; ++a) n2n[a * A + a] = 0;
    reach.assign(A * W, 0);
    // Rows of nodes that no tree link leaves are the unit row (0 at the node only, which is no
    // column here) and an empty reach row: they change nothing.
    for (std::size_t k = 0; k < L; ++k) {
      const std::int32_t l = bw[k];
      if (!inTree[l]) continue;
      const std::size_t ia = static_cast<std::size_t>(idx[from[l]]);
      const std::int32_t ib = idx[to[l]];
      std::uint64_t* ra = reach.data() + ia * W;
      // Link 70 is bit 6 of word 1. The link itself is set as reachable from its from-node even
      // when its to-node is a dead end.
      ra[l / 64] |= std::uint64_t{1} << (l % 64);
      if (ib < 0) continue;
      const double t = tt[l];
      double* na = n2n.data() + ia * A;
      const double* nb = n2n.data() + static_cast<std::size_t>(ib) * A;
      // Going through link l costs its time plus what its to-node already knows. Infinity plus t
      // stays infinity, so unreachable nodes never win.
      for (std::size_t x = 0; x < A; ++x) {
        const double c = nb[x] + t;
        if (na[x] > c) na[x] = c;
      }
      const std::uint64_t* rb = reach.data() + static_cast<std::size_t>(ib) * W;
      for (std::size_t w = 0; w < W; ++w) ra[w] |= rb[w];
    }
  }

  // Takes the minimum into the map's rows lo .. hi-1.
  void merge(LinkToLinkMap& map, std::span<const std::int32_t> from,
             std::span<const std::int32_t> to, std::size_t lo, std::size_t hi) const {
    // Writes only rows lo to hi - 1, so calls on separate ranges can share one map without a lock.
    for (std::size_t i = lo; i < hi; ++i) {
      if (!inTree[i]) continue;
      const std::int32_t it = idx[to[i]];
      if (it < 0) continue;
      // Takes the links reachable from the end of i, but times from its start. The value for j
      // therefore runs between the two from-nodes and leaves out the time of j itself. In the
      // chain above, link 1-2 gets 4 to link 2-3 and 10 to link 3-4.
      const std::uint64_t* r = reach.data() + static_cast<std::size_t>(it) * W;
      const double* ni = n2n.data() + static_cast<std::size_t>(idx[from[i]]) * A;
      double* out = map.row(i);
      for (std::size_t w = 0; w < W; ++w) {
        // bits &= bits - 1 clears the lowest set bit, so each reachable link is visited once:
        // 10100 in binary gives links 2 and 4 of the word. The loop ends at 0, for which the bit
        // count would be undefined.
        for (std::uint64_t bits = r[w]; bits; bits &= bits - 1) {
          const std::size_t j = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
          const double v = ni[idx[from[j]]];
          if (out[j] > v) out[j] = v;
        }
      }
    }
  }
};

}  // namespace

void set_l2l_limit(std::size_t maxLinks) {
  gL2LLimit.store(maxLinks);
}
std::size_t l2l_limit() {
  return gL2LLimit.load();
}

void set_link_map_form(LinkMapForm form) {
  gForm.store(form);
}
LinkMapForm link_map_form() {
  return gForm.load();
}

// Infinity means that no tree connects the pair. The zero diagonal stands even for links that are
// in no tree.
LinkToLinkMap::LinkToLinkMap(std::size_t links) : L_(links), d_(links * links, kInf) {
  for (std::size_t i = 0; i < L_; ++i) d_[i * L_ + i] = 0;
}

// Keeps the order and repeats of rows, which are 0-based, and returns the S x S result row by row.
std::vector<double> LinkToLinkMap::submatrix(std::span<const std::int32_t> rows) const {
  const std::size_t S = rows.size();
  std::vector<double> out(S * S);
  for (std::size_t a = 0; a < S; ++a)
    for (std::size_t b = 0; b < S; ++b) out[a * S + b] = at(rows[a], rows[b]);
  return out;
}

LinkToLinkMap LinkToLinkMap::fromValue(const rt::Value& m) {
  if (m.rows() != m.cols()) throw rt::Error("The link-to-link map must be square");
  LinkToLinkMap map(m.rows());
  const std::size_t L = m.rows();
  // The value is stored by columns and the map by rows, hence the swapped indices. toValue swaps
  // them back.
  for (std::size_t i = 0; i < L; ++i)
    for (std::size_t j = 0; j < L; ++j) map.d_[i * L + j] = m.numAt0(j * L + i);
  return map;
}

rt::Value LinkToLinkMap::toValue() const {
  rt::Value v = rt::Value::zeros(L_, L_);
  double* d = v.mutableData<double>();
  for (std::size_t i = 0; i < L_; ++i)
    for (std::size_t j = 0; j < L_; ++j) d[j * L_ + i] = d_[i * L_ + j];
  return v;
}

// factors and bw hold K blocks of L entries, one per origin, with bw 0-based. Their sizes and
// entries are not checked here, so callers must do it, as mapInputs does.
LinkToLinkMap tree2tt_kernel(std::size_t N, std::span<const std::int32_t> from,
                             std::span<const std::int32_t> to, std::span<const double> linktt,
                             std::span<const double> factors, std::span<const std::int32_t> bw,
                             std::size_t K, gfx::Progress* progress) {
  const std::size_t L = from.size();
  if (K == 0)
    throw rt::Error("No origin trees: the link-to-link travel-time map needs an assigned network");
  // Tested before the map is allocated, since the memory grows with the square of L.
  if (L > l2l_limit())
    rt::raise("The link-to-link travel-time map of %d links exceeds the limit of %d links", L,
              l2l_limit());
  LinkToLinkMap map(L);
  const int T = network_threads();
  // A batch of origins is built in parallel, then merged in parallel by blocks of map rows:
  // the minimum is exact and independent of order, so the map is the same for any thread count.
  std::size_t B = static_cast<std::size_t>(T);
  {
    // Keep a batch's compact node-to-node tables near 1 GB.
    std::size_t maxA = 0;
    // The number of different from-nodes in the network bounds A for every tree.
    std::vector<char> seen(N, 0);
    for (std::size_t l = 0; l < L; ++l)
      if (!seen[from[l]]) seen[from[l]] = 1, ++maxA;
    // The + 1 avoids a division by zero on an empty network. With 5000 from-nodes a tree takes 200
    // MB, so at most 4 are built at once. The lower bound of 1 keeps the batch loop advancing.
    const double per = 8.0 * static_cast<double>(maxA) * static_cast<double>(maxA) + 1.0;
    B = std::clamp<std::size_t>(static_cast<std::size_t>(1e9 / per), 1, B);
  }
  // The trees live across batches, so their buffers are reused rather than allocated for each
  // origin.
  std::vector<OriginTree> trees(B);
  for (std::size_t k0 = 0; k0 < K; k0 += B) {
    const std::size_t cnt = std::min(B, K - k0);
    if (progress)
      for (std::size_t k = k0; k < k0 + cnt; ++k)
        progress->update(static_cast<double>(k + 1) / static_cast<double>(K));
    rt::parallelFor(cnt, 1, [&](std::size_t i, std::size_t) {
      const std::size_t k = k0 + i;
      trees[i].build(N, from, to, linktt, factors.data() + k * L, bw.data() + k * L, L);
    });
    // Several blocks per thread even out rows of unequal cost, and the cap at L prevents empty
    // blocks. With L = 10 and 4 blocks the bounds are 0, 2, 5, 7 and 10, so no row is left out or
    // shared.
    const std::size_t blocks = std::min<std::size_t>(L, static_cast<std::size_t>(T) * 8);
    rt::parallelFor(blocks, 1, [&](std::size_t b, std::size_t) {
      const std::size_t lo = L * b / blocks, hi = L * (b + 1) / blocks;
      for (std::size_t i = 0; i < cnt; ++i) trees[i].merge(map, from, to, lo, hi);
    });
  }
  return map;
}

namespace {

// The inputs of both forms of the map, converted and checked, with the progress window.
struct MapInputs {
  std::size_t N = 0, L = 0, K = 0;
  std::vector<std::int32_t> from, to, bw;
  std::vector<double> tt, factors;
  std::unique_ptr<gfx::Progress> bar;
};

MapInputs mapInputs(const Renumbered& rn, const rt::Value& linktt, const rt::Value& OrigFactors,
                    const rt::Value& BWlinks) {
  using namespace probesim_detail;
  // Read first, so that the elapsed time shown includes the checks and conversions.
  const double start = gfx::clock().now();
  const std::size_t N = rn.nds.rows(), L = rn.lnks.rows();
  const TableView links(rn.lnks, kLinkTable);
  const std::vector<std::int32_t> from = nodeRows(links, LNKFROM, N),
                                  to = nodeRows(links, LNKTO, N);
  std::vector<double> tt = linktt.toDoubles();
  if (tt.size() != L) rt::raise("The link times must hold one time per link (%d)", L);
  const std::size_t K = OrigFactors.isEmpty() ? 0 : OrigFactors.cols();
  if (K == 0)
    throw rt::Error("No origin trees: the link-to-link travel-time map needs an assigned network");
  requireMatrix(OrigFactors, "The origin factors");
  if (OrigFactors.rows() != L) rt::raise("The origin factors must have one row per link");
  std::vector<double> factors(L * K);
  // Reads by columns, so origin k starts at k * L, where the kernel expects it.
  for (std::size_t i = 0; i < L * K; ++i) factors[i] = OrigFactors.numAt0(i);
  const std::vector<std::int32_t> bw = linkOrder(BWlinks, L, K, "The backward link order");
  gfx::ProgressOptions options;
  options.delay = 5;
  options.elapsed = [start] { return gfx::clock().now() - start; };
  MapInputs in;
  in.N = N;
  in.L = L;
  in.K = K;
  in.from = from;
  in.to = to;
  in.bw = bw;
  in.tt = std::move(tt);
  in.factors = std::move(factors);
  in.bar = gfx::openProgress("Compute link to link transition map", options);
  return in;
}

}  // namespace

LinkToLinkMap tree2tt_map(const Renumbered& rn, const rt::Value& linktt,
                          const rt::Value& OrigFactors, const rt::Value& BWlinks) {
  // in owns the progress window and outlives the kernel call, which gets only a plain pointer.
  MapInputs in = mapInputs(rn, linktt, OrigFactors, BWlinks);
  return tree2tt_kernel(in.N, in.from, in.to, in.tt, in.factors, in.bw, in.K, in.bar.get());
}

LinkToLinkMap tree2tt_map(const rt::Value& nds, const rt::Value& lnks, const rt::Value& linktt,
                          const rt::Value& OrigFactors, const rt::Value& BWlinks) {
  return tree2tt_map(renumber(nds, lnks), linktt, OrigFactors, BWlinks);
}

BoundedLinkMap tree2tt_bounded(const rt::Value& nds, const rt::Value& lnks, const rt::Value& linktt,
                               const rt::Value& OrigFactors, const rt::Value& BWlinks, double hi0) {
  return tree2tt_bounded(renumber(nds, lnks), linktt, OrigFactors, BWlinks, hi0);
}

BoundedLinkMap tree2tt_bounded(const Renumbered& rn, const rt::Value& linktt,
                               const rt::Value& OrigFactors, const rt::Value& BWlinks, double hi0) {
  using namespace probesim_detail;
  const double start = gfx::clock().now();
  const std::size_t N = rn.nds.rows(), L = rn.lnks.rows();
  const TableView links(rn.lnks, kLinkTable);
  const std::vector<std::int32_t> from = nodeRows(links, LNKFROM, N),
                                  to = nodeRows(links, LNKTO, N);
  const std::vector<double> tt = linktt.toDoubles();
  if (tt.size() != L) rt::raise("The link times must hold one time per link (%d)", L);
  // The origin tables are read in place, one origin at a time.
  const OriginTableView factors(OrigFactors, L, "The origin factors");
  const OriginTableView bw(BWlinks, L, "The backward link order");
  if (factors.cols() == 0)
    throw rt::Error("No origin trees: the link-to-link travel-time map needs an assigned network");
  gfx::ProgressOptions options;
  options.delay = 5;
  options.elapsed = [start] { return gfx::clock().now() - start; };
  const auto bar = gfx::openProgress("Compute link to link transition map", options);
  return BoundedLinkMap(N, from, to, tt, factors, bw, hi0, bar.get());
}

// The result has the starting link as its row and the link reached as its column, with infinity
// for unconnected pairs.
rt::Value tree2tt(const rt::Value& nds, const rt::Value& lnks, const rt::Value& linktt,
                  const rt::Value& OrigFactors, const rt::Value& BWlinks) {
  return tree2tt_map(nds, lnks, linktt, OrigFactors, BWlinks).toValue();
}

}  // namespace pelmora
