#include "probesim/linktable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

#include "network/spttree.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kNoEntry = std::numeric_limits<std::int32_t>::max();

// The smallest double not below the real value that x approximates to within one rounding.
double up(double x) {
  return std::nextafter(x, kInf);
}

// Links by node (CSR): links[start[v] .. start[v+1]) hold the links of node v, ascending.
void byNode(std::size_t N, std::span<const std::int32_t> node, std::vector<std::int32_t>& start,
            std::vector<std::int32_t>& links) {
  start.assign(N + 1, 0);
  for (std::int32_t v : node) ++start[static_cast<std::size_t>(v) + 1];
  for (std::size_t v = 0; v < N; ++v) start[v + 1] += start[v];
  links.resize(node.size());
  std::vector<std::int32_t> at(start.begin(), start.end() - 1);
  for (std::size_t l = 0; l < node.size(); ++l)
    links[static_cast<std::size_t>(at[node[l]]++)] = static_cast<std::int32_t>(l);
}

// The first-entry positions of one origin, read from the table of all origins by node.
struct Ranks {
  const std::int32_t* p;
  std::size_t K;
  std::int32_t operator[](std::int32_t v) const { return p[static_cast<std::size_t>(v) * K]; }
};

struct Triple {
  std::int32_t i, j;
  double value;
};

// Scratch of a reverse search, marked by stamps so that it is cleared in constant time.
struct Scratch {
  std::vector<std::uint32_t> stamp;
  std::vector<double> d;
  std::vector<std::int32_t> list;
  std::uint32_t now = 0;
  void begin(std::size_t N) {
    if (stamp.size() != N) stamp.assign(N, 0), d.assign(N, kInf), now = 0;
    if (++now == 0) std::fill(stamp.begin(), stamp.end(), 0), now = 1;
    list.clear();
  }
  bool seen(std::int32_t v) const { return stamp[static_cast<std::size_t>(v)] == now; }
  void mark(std::int32_t v) {
    stamp[static_cast<std::size_t>(v)] = now;
    list.push_back(v);
  }
};

// What one worker's origins of the table build reuse from one origin to the next, so that no
// origin allocates its node and link arrays anew.
struct OriginWork {
  std::vector<double> f, cap;
  std::vector<std::int32_t> order, ranks, pos, outPos, startedList;
  std::vector<char> started;
  std::vector<std::vector<Triple>> rows;
  std::vector<Triple> merged;
  Scratch sc;
};

}  // namespace

BoundedLinkMap::BoundedLinkMap(std::size_t N, std::span<const std::int32_t> from,
                               std::span<const std::int32_t> to, std::span<const double> linktt,
                               const OriginTableView& factors, const OriginTableView& bw,
                               double hi0, gfx::Progress* progress)
    : N_(N),
      L_(from.size()),
      K_(factors.cols()),
      hi0_(hi0),
      from_(from.begin(), from.end()),
      to_(to.begin(), to.end()),
      tt_(linktt.begin(), linktt.end()) {
  const std::size_t L = L_, K = K_;
  if (K == 0)
    throw rt::Error("No origin trees: the link-to-link travel-time map needs an assigned network");
  byNode(N, from, outStart_, outLinks_);
  byNode(N, to, inStart_, inLinks_);
  // Every origin writes the ranks of every node, so the table is not filled beforehand.
  inPos_ = std::make_unique_for_overwrite<std::int32_t[]>(K * N);
  // The row bound of every link: entries below it are kept.
  std::vector<double> beta(L);
  for (std::size_t l = 0; l < L; ++l) beta[l] = up(hi0 + linktt[l]);

  if (bw.cols() < K) rt::raise("The backward link order must have one column per origin (%d)", K);
  KW_ = (K + 63) / 64;
  linkBits_.assign(L * KW_, 0);
  // In parallel over words of 64 origins and ranges of links: each piece writes its own words.
  const std::size_t linkParts = std::max<std::size_t>(1, std::min<std::size_t>(L, 64));
  factors.visit([&](const auto* d) {
    rt::parallelFor(KW_ * linkParts, 1, [&](std::size_t q, std::size_t) {
      const std::size_t word = q % KW_, part = q / KW_;
      const std::size_t l0 = part * L / linkParts, l1 = (part + 1) * L / linkParts;
      for (std::size_t k = 64 * word; k < std::min(K, 64 * word + 64); ++k)
        for (std::size_t l = l0; l < l1; ++l)
          if (d[k * L + l] != 0) linkBits_[l * KW_ + word] |= std::uint64_t{1} << (k % 64);
    });
  });
  // The entries found by every origin below the row bounds, gathered into shards of rows as the
  // origins finish: a shard holds its rows' entries sorted by (row, column, value) with one entry
  // per (row, column), the least (the minimum over the origins), and the entries added since it
  // was last put in order. No worker waits for the others before the end.
  struct Shard {
    std::mutex m;
    std::vector<Triple> kept, added;
    void compact() {
      auto less = [](const Triple& p, const Triple& q) {
        return p.i < q.i || (p.i == q.i && (p.j < q.j || (p.j == q.j && p.value < q.value)));
      };
      std::sort(added.begin(), added.end(), less);
      std::vector<Triple> all(kept.size() + added.size());
      std::merge(kept.begin(), kept.end(), added.begin(), added.end(), all.begin(), less);
      all.erase(
          std::unique(all.begin(), all.end(),
                      [](const Triple& p, const Triple& q) { return p.i == q.i && p.j == q.j; }),
          all.end());
      kept.swap(all);
      std::vector<Triple>().swap(added);
    }
  };
  const std::size_t workers = rt::parallelWorkers(K, 1);
  const std::size_t S = std::max<std::size_t>(1, std::min<std::size_t>(L, 16 * workers));
  std::vector<Shard> shards(S);
  std::vector<std::size_t> rowLo(S + 1);
  for (std::size_t q = 0; q <= S; ++q) rowLo[q] = q * L / S;
  // The diagonal: 0 from every link to itself.
  for (std::size_t q = 0; q < S; ++q)
    for (std::size_t l = rowLo[q]; l < rowLo[q + 1]; ++l)
      if (0 < beta[l])
        shards[q].kept.push_back({static_cast<std::int32_t>(l), static_cast<std::int32_t>(l), 0.0});
  std::vector<std::string> faults(K);
  // The entries of origin k below the row bounds, ascending by row; false after a fault.
  auto originEntries = [&](std::size_t k, OriginWork& ws, std::vector<Triple>& out) -> bool {
    factors.column(k, ws.f);
    try {
      bw.linkOrder(k, ws.order);
    } catch (const rt::Error& e) {
      faults[k] = e.what();
      return false;
    }
    const double* f = ws.f.data();
    const std::int32_t* order = ws.order.data();
    ws.ranks.assign(N, kNoEntry);
    std::int32_t* inPos = ws.ranks.data();
    ws.pos.resize(L);
    ws.outPos.assign(N, -1);
    std::vector<std::int32_t>& pos = ws.pos;
    std::vector<std::int32_t>& outPos = ws.outPos;
    for (std::size_t p = 0; p < L; ++p)
      pos[static_cast<std::size_t>(order[p])] = static_cast<std::int32_t>(p);
    for (std::size_t l = 0; l < L; ++l) {
      if (f[l] == 0) continue;
      inPos[to[l]] = std::min(inPos[to[l]], pos[l]);
      outPos[from[l]] = std::max(outPos[from[l]], pos[l]);
    }
    for (std::size_t v = 0; v < N; ++v)
      if (outPos[v] >= 0 && inPos[v] != kNoEntry && outPos[v] > inPos[v]) {
        faults[k] = rt::format(
            "The link order of origin %d does not follow its tree: the bounded link-to-link "
            "map cannot be built",
            k + 1);
        return false;
      }
    // Caps: a node's row must hold every value below the bound of the links leaving it and
    // below what its predecessors need of it.
    ws.cap.assign(N, -kInf);
    std::vector<double>& cap = ws.cap;
    for (std::size_t l = 0; l < L; ++l)
      if (f[l] != 0) cap[from[l]] = std::max(cap[from[l]], beta[l]);
    for (std::size_t p = L; p-- > 0;) {
      const std::int32_t l = order[p];
      if (f[l] == 0 || std::isnan(linktt[l]) || cap[from[l]] == -kInf) continue;
      cap[to[l]] = std::max(cap[to[l]], up(cap[from[l]] - linktt[l]));
    }
    // The capped pass in the dense pass's order: row a = min over tree links a -> b of row b
    // plus the link's time, keeping the values below the cap of a.
    // Per node: (node x, -, value), ascending x; released when the origin's entries are found.
    std::vector<std::vector<Triple>>& rows = ws.rows;
    rows.resize(N);
    for (const std::int32_t v : ws.startedList) std::vector<Triple>().swap(rows[v]);
    ws.startedList.clear();
    ws.started.assign(N, 0);
    auto ensure = [&](std::int32_t v) {
      if (ws.started[v]) return;
      ws.started[v] = 1;
      ws.startedList.push_back(v);
      if (0 < cap[v]) rows[v].push_back({v, 0, 0.0});
    };
    std::vector<Triple>& merged = ws.merged;
    for (std::size_t p = 0; p < L; ++p) {
      const std::int32_t l = order[p];
      if (f[l] == 0) continue;
      const std::int32_t a = from[l], b = to[l];
      ensure(a);
      ensure(b);
      const double t = linktt[l], ca = cap[a];
      merged.clear();
      auto& ra = rows[a];
      std::size_t x = 0;
      for (const Triple& e : rows[b]) {
        const double c = e.value + t;
        if (!(c < ca)) continue;
        while (x < ra.size() && ra[x].i < e.i) merged.push_back(ra[x++]);
        if (x < ra.size() && ra[x].i == e.i) {
          merged.push_back(ra[x++]);
          if (merged.back().value > c) merged.back().value = c;
        } else {
          merged.push_back({e.i, 0, c});
        }
      }
      if (merged.empty()) continue;
      merged.insert(merged.end(), ra.begin() + static_cast<std::ptrdiff_t>(x), ra.end());
      ra.swap(merged);
    }
    // Whether y can be reached from u over tree links: only over nodes ranked between them.
    Scratch& sc = ws.sc;
    auto reaches = [&](std::int32_t u, std::int32_t y) {
      if (u == y) return true;
      const auto& ru = rows[u];
      if (std::binary_search(ru.begin(), ru.end(), Triple{y, 0, 0},
                             [](const Triple& p, const Triple& q) { return p.i < q.i; }))
        return true;
      if (inPos[y] >= inPos[u]) return false;  // y does not rank above u
      sc.begin(N);
      sc.mark(y);
      for (std::size_t q = 0; q < sc.list.size(); ++q) {
        const std::int32_t z = sc.list[q];
        for (std::int32_t e = inStart_[z]; e < inStart_[z + 1]; ++e) {
          const std::int32_t l = inLinks_[e];
          if (f[l] == 0) continue;
          const std::int32_t w = from[l];
          if (w == u) return true;
          if (sc.seen(w) || inPos[w] > inPos[u]) continue;
          sc.mark(w);
        }
      }
      return false;
    };
    for (std::size_t i = 0; i < L; ++i) {
      if (f[i] == 0) continue;
      const std::int32_t a = from[i], u = to[i];
      for (const Triple& e : rows[a]) {
        if (!(e.value < beta[i])) continue;
        const std::int32_t y = e.i;
        bool checked = false, reached = false;
        for (std::int32_t q = outStart_[y]; q < outStart_[y + 1]; ++q) {
          const std::int32_t j = outLinks_[q];
          if (f[j] == 0) continue;
          if (!checked) reached = reaches(u, y), checked = true;
          if (!reached) break;
          out.push_back({static_cast<std::int32_t>(i), j, e.value});
        }
      }
    }
    for (std::size_t v = 0; v < N; ++v) inPos_[v * K + k] = inPos[v];
    for (const std::int32_t v : ws.startedList) std::vector<Triple>().swap(rows[v]);
    ws.startedList.clear();
    return true;
  };
  // Adds an origin's entries to the shards, a busy shard left for later.
  auto addEntries = [&](const std::vector<Triple>& found, std::size_t worker) {
    std::vector<char> done(S, 0);
    std::size_t left = S;
    for (std::size_t round = 0; left > 0; ++round)
      for (std::size_t o = 0; o < S; ++o) {
        const std::size_t q = (o + worker * S / std::max<std::size_t>(workers, 1)) % S;
        if (done[q]) continue;
        std::unique_lock<std::mutex> lock(shards[q].m, std::defer_lock);
        if (round == 0 ? !lock.try_lock() : (lock.lock(), false)) continue;
        auto lo = std::lower_bound(
            found.begin(), found.end(), rowLo[q],
            [](const Triple& t, std::size_t r) { return static_cast<std::size_t>(t.i) < r; });
        auto hi = std::lower_bound(
            lo, found.end(), rowLo[q + 1],
            [](const Triple& t, std::size_t r) { return static_cast<std::size_t>(t.i) < r; });
        Shard& sh = shards[q];
        sh.added.insert(sh.added.end(), lo, hi);
        if (sh.added.size() > sh.kept.size() + 4096) sh.compact();
        done[q] = 1, --left;
      }
  };
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::size_t shown = 0;  // origins whose progress the calling thread has shown
  auto showProgress = [&] {
    if (!progress) return;
    const std::size_t taken = std::min(K, next.load());
    for (; shown < taken; ++shown)
      progress->update(static_cast<double>(shown + 1) / static_cast<double>(K));
  };
  // The ranks of one node stand together, 16 origins to a cache line: the origins are handed out
  // 16 at a time while many are left, so that no two workers write the ranks of one line, and
  // one at a time at the end, so that no worker is left alone with a long piece.
  const std::size_t single = 32 * workers;
  auto take = [&](std::size_t& lo, std::size_t& hi) {
    std::size_t k = next.load();
    do {
      if (k >= K) return false;
      hi = K - k > single ? std::min(K, (k / 16 + 1) * 16) : k + 1;
    } while (!next.compare_exchange_weak(k, hi));
    lo = k;
    return true;
  };
  rt::parallelTeam(workers, [&](std::size_t worker) {
    std::vector<Triple> found;
    OriginWork work;
    try {
      std::size_t lo = 0, hi = 0;
      while (!stop.load(std::memory_order_relaxed) && take(lo, hi)) {
        for (std::size_t k = lo; k < hi && !stop.load(std::memory_order_relaxed); ++k) {
          if (worker == 0) showProgress();
          found.clear();
          if (!originEntries(k, work, found)) {
            stop.store(true);
            break;
          }
          addEntries(found, worker);
        }
      }
      if (worker == 0 && !stop.load()) showProgress();
    } catch (...) {
      stop.store(true);
      throw;
    }
  });
  for (std::size_t k = 0; k < K; ++k)
    if (!faults[k].empty()) throw rt::Error(faults[k]);
  // The table: the shards in order, each put in order once more.
  rt::parallelFor(S, 1, [&](std::size_t q, std::size_t) { shards[q].compact(); });
  start_.assign(L + 1, 0);
  for (std::size_t q = 0; q < S; ++q)
    for (const Triple& t : shards[q].kept) ++start_[static_cast<std::size_t>(t.i) + 1];
  for (std::size_t l = 0; l < L; ++l) start_[l + 1] += start_[l];
  entries_.resize(start_[L]);
  rt::parallelFor(S, 1, [&](std::size_t q, std::size_t) {
    std::size_t at = start_[rowLo[q]];
    for (const Triple& t : shards[q].kept) entries_[at++] = {t.j, t.value};
    std::vector<Triple>().swap(shards[q].kept);
  });
  // The matchers' bound on the entries that can matter holds for link times that are not
  // negative; otherwise every entry is computed exactly on demand.
  for (double t : linktt)
    if (t < 0) hi0_ = -kInf, negative_ = true;
}

void BoundedLinkMap::block(std::span<const std::int32_t> I, std::span<const std::int32_t> J,
                           double hi, std::vector<double>& out) const {
  const std::size_t nI = I.size(), nJ = J.size();
  out.assign(nI * nJ, kInf);
  if (hi <= hi0_) {
    for (std::size_t a = 0; a < nI; ++a)
      for (std::size_t b = 0; b < nJ; ++b) out[a * nJ + b] = lookup(I[a], J[b]);
    return;
  }
  std::vector<double> beta(nI);
  double B = -kInf;
  for (std::size_t a = 0; a < nI; ++a) {
    beta[a] = std::isnan(hi) ? kInf : up(hi + tt_[I[a]]);
    if (std::isnan(beta[a])) beta[a] = kInf;
    B = std::max(B, beta[a]);
  }
  if (negative_) {
    for (std::size_t a = 0; a < nI; ++a)
      for (std::size_t b = 0; b < nJ; ++b) out[a * nJ + b] = exact(I[a], J[b]);
    return;
  }
  for (std::size_t a = 0; a < nI; ++a)
    for (std::size_t b = 0; b < nJ; ++b)
      if (I[a] == J[b]) out[a * nJ + b] = 0;
  // Targets grouped by their start node: group g starts at node xs[g] and holds the targets
  // targets[gs[g]] .. targets[gs[g + 1] - 1].
  std::vector<std::pair<std::int32_t, std::int32_t>> targets(nJ);
  for (std::size_t b = 0; b < nJ; ++b) targets[b] = {from_[J[b]], static_cast<std::int32_t>(b)};
  std::sort(targets.begin(), targets.end());
  std::vector<std::int32_t> xs, gs;
  for (std::size_t t = 0; t < nJ; ++t)
    if (t == 0 || targets[t].first != targets[t - 1].first)
      xs.push_back(targets[t].first), gs.push_back(static_cast<std::int32_t>(t));
  gs.push_back(static_cast<std::int32_t>(nJ));
  const std::size_t G = xs.size();
  // A lower bound of the time from the sources' start nodes to every node: one search forward
  // from all of them at once over every link, values below B (a little raised), that does not go on
  // from a node that cannot reach a target's start node in time by the straight-line distance to
  // the box of those nodes at the least time per unit of length (compared on squares). No tree's
  // time from a source to a node is below it, so a node whose value in a tree search plus this
  // bound (both taken a little lower, B a little higher) reaches B lies on no path from a source
  // below its bound: the tree searches do not go on from it, and the values below the bounds do not
  // change.
  double bx0 = kInf, bx1 = -kInf, by0 = kInf, by1 = -kInf;
  const bool boxed = slowness_ > 0 && !x_.empty() && B > 0 && !std::isinf(B);
  if (boxed)
    for (const std::int32_t x : xs) {
      bx0 = std::min(bx0, x_[x]), bx1 = std::max(bx1, x_[x]);
      by0 = std::min(by0, y_[x]), by1 = std::max(by1, y_[x]);
    }
  const double slow = slowness_ * (1 - 1e-9), slow2 = slow * slow, Bp = B * (1 + 1e-9);
  auto farFromTargets = [&](std::int32_t w, double dw) {
    const double left = Bp - dw;
    if (!(left > 0)) return true;
    const double dx = std::max({0.0, bx0 - x_[w], x_[w] - bx1});
    const double dy = std::max({0.0, by0 - y_[w], y_[w] - by1});
    return (dx * dx + dy * dy) * slow2 >= left * left;
  };
  thread_local Scratch fwd;
  thread_local std::vector<std::pair<double, std::int32_t>> fheap;
  fwd.begin(N_);
  fheap.clear();
  for (std::size_t a = 0; a < nI; ++a) {
    const std::int32_t s = from_[I[a]];
    if (fwd.seen(s)) continue;
    fwd.mark(s);
    fwd.d[s] = 0;
    fheap.push_back({0.0, s});
  }
  std::make_heap(fheap.begin(), fheap.end(), std::greater<>());
  while (!fheap.empty()) {
    std::pop_heap(fheap.begin(), fheap.end(), std::greater<>());
    const auto [dz, z] = fheap.back();
    fheap.pop_back();
    if (dz != fwd.d[z]) continue;
    if (boxed && farFromTargets(z, dz)) continue;
    for (std::int32_t e = outStart_[z]; e < outStart_[z + 1]; ++e) {
      const std::int32_t l = outLinks_[e];
      const std::int32_t w = to_[l];
      const double c = dz + tt_[l];
      if (!(c < Bp)) continue;
      if (!fwd.seen(w)) {
        fwd.mark(w);
      } else if (!(fwd.d[w] > c)) {
        continue;
      }
      fwd.d[w] = c;
      fheap.push_back({c, w});
      std::push_heap(fheap.begin(), fheap.end(), std::greater<>());
    }
  }
  // The time left to a node from the sources, a little lower than computed; +Inf where no
  // source arrives below B.
  auto fromSources = [&](std::int32_t w) { return fwd.seen(w) ? fwd.d[w] * (1 - 1e-9) : kInf; };
  thread_local Scratch sc;     // the nodes the search has reached, with their slots
  thread_local Scratch reach;  // the nodes that reach one target node
  thread_local Scratch ends;   // the sources' end nodes
  thread_local Scratch want;   // the ends whose reach of one target node is asked
  std::vector<std::pair<std::int32_t, double>> pending;
  constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();
  ends.begin(N_);
  for (std::size_t a = 0; a < nI; ++a)
    if (!ends.seen(to_[I[a]])) ends.mark(to_[I[a]]);
  thread_local std::vector<std::int32_t> slot;
  thread_local std::vector<double> val;  // per slot one value per group, +Inf where none
  thread_local std::vector<std::pair<std::int32_t, std::int32_t>> queue;
  std::vector<std::int32_t> src, live, grp, endPos;
  std::vector<char> uses;
  std::vector<std::vector<std::int32_t>> tgt(G);
  // Only the trees that hold a source and a target can give a value.
  std::vector<std::uint64_t> withSource(KW_, 0), withTarget(KW_, 0);
  for (std::size_t a = 0; a < nI; ++a)
    for (std::size_t w = 0; w < KW_; ++w) withSource[w] |= linkBits_[I[a] * KW_ + w];
  for (std::size_t b = 0; b < nJ; ++b)
    for (std::size_t w = 0; w < KW_; ++w) withTarget[w] |= linkBits_[J[b] * KW_ + w];
  for (std::size_t k = 0; k < K_; ++k) {
    if (!((withSource[k / 64] & withTarget[k / 64]) >> (k % 64) & 1u)) continue;
    src.clear();
    endPos.clear();
    const Ranks inPos{inPos_.get() + k, K_};
    for (std::size_t a = 0; a < nI; ++a)
      if (linkInTree(I[a], k)) {
        src.push_back(static_cast<std::int32_t>(a));
        endPos.push_back(inPos[to_[I[a]]]);
      }
    if (src.empty()) continue;
    // The groups with a target in this tree, and the sources that can take a value of one: a
    // source's value is taken only where its end reaches the group's node over tree links, and
    // first-entry positions fall along every tree link, so only where the node is the end or
    // ranks above it. The others are left out of the search.
    grp.clear();
    uses.assign(src.size(), 0);
    const std::int32_t endBound = *std::max_element(endPos.begin(), endPos.end());
    for (std::size_t g = 0; g < G; ++g) {
      tgt[g].clear();
      if (inPos[xs[g]] >= endBound && !ends.seen(xs[g])) continue;  // below every end
      for (std::int32_t t = gs[g]; t < gs[g + 1]; ++t)
        if (linkInTree(J[targets[t].second], k)) tgt[g].push_back(targets[t].second);
      if (tgt[g].empty()) continue;
      const std::int32_t x = xs[g], px = inPos[x];
      bool any = false;
      for (std::size_t q = 0; q < src.size(); ++q)
        if (px < endPos[q] || to_[I[src[q]]] == x) uses[q] = 1, any = true;
      if (any) grp.push_back(static_cast<std::int32_t>(g));
    }
    if (grp.empty()) continue;
    // The sources kept, and the lowest rank of their start nodes: a source reaches a node only
    // over nodes ranked between them.
    std::int32_t lowest = -1;  // the largest first-entry position of a kept source's start node
    std::size_t kept = 0;
    for (std::size_t q = 0; q < src.size(); ++q)
      if (uses[q]) {
        src[kept++] = src[q];
        lowest = std::max(lowest, inPos[from_[I[src[q]]]]);
      }
    src.resize(kept);
    // One reverse search for all the groups' nodes at once over the tree's links, values below
    // B, nodes ranked no lower than the lowest source: the nodes in rising first-entry position,
    // so that a node comes after every node it leads to and its values are final when it is
    // taken (a node's value per group is the least over its tree links of the next node's value
    // plus the link's time, as in the dense pass).
    sc.begin(N_);
    if (slot.size() != N_) slot.assign(N_, -1);
    val.clear();
    queue.clear();
    auto slotOf = [&](std::int32_t w) {
      if (!sc.seen(w)) {
        sc.mark(w);
        slot[w] = static_cast<std::int32_t>(val.size() / G);
        val.resize(val.size() + G, kInf);
        queue.push_back({inPos[w], w});
        std::push_heap(queue.begin(), queue.end(), std::greater<>());
      }
      return static_cast<std::size_t>(slot[w]);
    };
    for (std::int32_t g : grp) val[slotOf(xs[g]) * G + static_cast<std::size_t>(g)] = 0;
    while (!queue.empty()) {
      std::pop_heap(queue.begin(), queue.end(), std::greater<>());
      const std::int32_t z = queue.back().second;
      queue.pop_back();
      const std::size_t zs = static_cast<std::size_t>(slot[z]);
      const double lz = fromSources(z);
      if (lz == kInf) continue;
      live.clear();
      for (std::int32_t g : grp) {
        const double dz = val[zs * G + static_cast<std::size_t>(g)];
        if (!(dz + lz < Bp)) continue;
        live.push_back(g);
      }
      if (live.empty()) continue;
      for (std::int32_t e = inStart_[z]; e < inStart_[z + 1]; ++e) {
        const std::int32_t l = inLinks_[e];
        if (!linkInTree(l, k)) continue;
        const std::int32_t w = from_[l];
        // A value of w that cannot make it taken on (w is reached from no source below B, or
        // not with this value) is kept only at the sources' ends, whose values tell whether they
        // reach the group's node; the values that are taken on stay as they were. The rank of a
        // node is read once, when it is first reached.
        const bool end = ends.seen(w);
        const double lw = fromSources(w);
        if (lw == kInf && !end) continue;
        if (!sc.seen(w) && inPos[w] > lowest) continue;
        const double t = tt_[l];
        std::size_t ws = kNoSlot;
        for (std::int32_t g : live) {
          const double c = val[zs * G + static_cast<std::size_t>(g)] + t;
          if (!(c < B)) continue;
          if (!end && !(c + lw < Bp)) continue;
          if (ws == kNoSlot) ws = slotOf(w);
          double& dw = val[ws * G + static_cast<std::size_t>(g)];
          if (dw > c) dw = c;
        }
      }
    }
    auto value = [&](std::int32_t v, std::int32_t g) {
      return sc.seen(v) ? val[static_cast<std::size_t>(slot[v]) * G + static_cast<std::size_t>(g)]
                        : kInf;
    };
    auto take = [&](std::int32_t a, std::int32_t g, double v) {
      for (std::int32_t b : tgt[g]) {
        double& o = out[static_cast<std::size_t>(a) * nJ + static_cast<std::size_t>(b)];
        if (o > v) o = v;
      }
    };
    for (std::int32_t g : grp) {
      const std::int32_t x = xs[g];
      // The sources whose value is taken once their end is known to reach x; a source's value
      // is taken into its own entries only, so the order of the sources does not matter.
      pending.clear();
      for (std::int32_t a : src) {
        const std::int32_t s = from_[I[a]], u = to_[I[a]];
        const double v = value(s, g);
        if (!(v < beta[a])) continue;
        bool better = false;
        for (std::int32_t b : tgt[g])
          better =
              better || out[static_cast<std::size_t>(a) * nJ + static_cast<std::size_t>(b)] > v;
        if (!better) continue;
        // Link j lies behind link i in this tree only when x can be reached from i's end.
        if (u == x || value(u, g) != kInf) {
          take(a, g, v);
        } else if (inPos[x] < inPos[u]) {
          pending.push_back({a, v});
        }
      }
      if (pending.empty()) continue;
      // The nodes that reach x, ranked no lower than the lowest of those ends (every node on a
      // tree path from an end to x ranks above the end), until every end is found.
      std::int32_t lowestEnd = -1;
      want.begin(N_);
      for (const auto& [a, v] : pending) {
        const std::int32_t u = to_[I[a]];
        lowestEnd = std::max(lowestEnd, inPos[u]);
        if (!want.seen(u)) want.mark(u);
      }
      std::size_t left = want.list.size();
      reach.begin(N_);
      reach.mark(x);
      for (std::size_t q = 0; q < reach.list.size() && left > 0; ++q) {
        const std::int32_t z = reach.list[q];
        for (std::int32_t e = inStart_[z]; e < inStart_[z + 1] && left > 0; ++e) {
          const std::int32_t l = inLinks_[e];
          if (!linkInTree(l, k)) continue;
          const std::int32_t w = from_[l];
          if (reach.seen(w) || inPos[w] > lowestEnd) continue;
          reach.mark(w);
          left -= want.seen(w);
        }
      }
      for (const auto& [a, v] : pending)
        if (reach.seen(to_[I[a]])) take(a, g, v);
    }
  }
}

double BoundedLinkMap::lookup(std::size_t i, std::size_t j) const {
  const auto r = row(i);
  const auto it = std::lower_bound(r.begin(), r.end(), static_cast<std::int32_t>(j),
                                   [](const Entry& e, std::int32_t v) { return e.j < v; });
  return it != r.end() && it->j == static_cast<std::int32_t>(j) ? it->value : kInf;
}

double BoundedLinkMap::exact(std::size_t i, std::size_t j) const {
  if (i == j) return 0;
  thread_local Scratch sc;
  thread_local std::vector<std::int32_t> order;
  double best = kInf;
  const std::int32_t s = from_[i], u = to_[i], x = from_[j];
  for (std::size_t k = 0; k < K_; ++k) {
    if (!linkInTree(i, k) || !linkInTree(j, k)) continue;
    const Ranks inPos{inPos_.get() + k, K_};
    if (u != x && inPos[x] >= inPos[u]) continue;  // x does not rank above u
    // The nodes that reach x over tree links, ranked no lower than the source.
    sc.begin(N_);
    sc.mark(x);
    bool reached = u == x;
    for (std::size_t q = 0; q < sc.list.size(); ++q) {
      const std::int32_t z = sc.list[q];
      for (std::int32_t e = inStart_[z]; e < inStart_[z + 1]; ++e) {
        const std::int32_t l = inLinks_[e];
        if (!linkInTree(l, k)) continue;
        const std::int32_t w = from_[l];
        if (sc.seen(w) || inPos[w] > inPos[s]) continue;
        reached = reached || w == u;
        sc.mark(w);
      }
    }
    if (!reached) continue;
    // Values from the target back, in the dense pass's order: a node after its successors.
    order.assign(sc.list.begin(), sc.list.end());
    std::sort(order.begin(), order.end(),
              [&](std::int32_t p, std::int32_t q) { return inPos[p] < inPos[q]; });
    for (std::int32_t v : order) sc.d[v] = kInf;
    sc.d[x] = 0;
    for (std::int32_t w : order) {
      if (w == x) continue;
      double dw = kInf;
      for (std::int32_t e = outStart_[w]; e < outStart_[w + 1]; ++e) {
        const std::int32_t l = outLinks_[e];
        const std::int32_t z = to_[l];
        if (!linkInTree(l, k) || !sc.seen(z)) continue;
        const double c = sc.d[z] + tt_[l];
        if (dw > c) dw = c;
      }
      sc.d[w] = dw;
    }
    if (best > sc.d[s]) best = sc.d[s];
  }
  return best;
}

void BoundedLinkMap::setNodePositions(std::span<const double> x, std::span<const double> y) {
  x_.clear(), y_.clear();
  slowness_ = 0;
  if (x.size() != N_ || y.size() != N_) return;
  x_.assign(x.begin(), x.end());
  y_.assign(y.begin(), y.end());
  // A link with no time over some length, or positions that are not numbers, give no bound.
  slowness_ = kInf;
  for (std::size_t l = 0; l < L_; ++l) {
    const double dx = x_[from_[l]] - x_[to_[l]], dy = y_[from_[l]] - y_[to_[l]];
    const double e = std::sqrt(dx * dx + dy * dy);
    if (std::isnan(e) || std::isinf(e)) {
      slowness_ = 0;
      break;
    }
    if (std::isnan(tt_[l]) || !(e > 0)) continue;  // never on a path, or no length to bound
    slowness_ = std::min(slowness_, tt_[l] / e);
  }
  if (!(slowness_ > 0) || std::isinf(slowness_)) slowness_ = 0;
}

std::size_t BoundedLinkMap::bytes() const {
  return entries_.size() * sizeof(Entry) + start_.size() * sizeof(std::size_t) +
         linkBits_.size() * 8 + (inPos_ ? N_ * K_ * 4 : 0) +
         (inStart_.size() + inLinks_.size() + outStart_.size() + outLinks_.size()) * 4 +
         (from_.size() + to_.size()) * 4 + (tt_.size() + x_.size() + y_.size()) * 8;
}

}  // namespace pelmora
