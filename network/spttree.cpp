#include "network/spttree.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstring>
#include <limits>

#include "network/netconst.h"
#include "network/renumber.h"
#include "network/table_view.h"
#include "runtime/format.h"
#include "runtime/parallel.h"

namespace pelmora {

namespace {

int resolveThreads(int threads) {
  return threads > 0 ? threads : rt::threadCount();
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Queue entry: label first, then the order number. Fresh and moved entries take a new negative
// order (in front of every equal label), entries that keep their place a new positive one
// (behind every equal label). Labels are finite and not negative, so their bit patterns order
// like their values; orders are stored with a bias, so that both compare as unsigned integers.
struct QueueKey {
  std::uint64_t label;
  std::uint32_t order;
  std::int32_t node;
  bool operator<(const QueueKey& o) const {
    return (label < o.label) | ((label == o.label) & (order < o.order));
  }
};

// Orders count the insertions and label drops of one search (fewer than nodes plus links).
constexpr std::uint32_t kOrderBias = std::uint32_t{1} << 31;

std::uint64_t labelBits(double x) {
  x += 0.0;  // -0 becomes +0
  std::uint64_t k;
  std::memcpy(&k, &x, sizeof k);
  return k;
}

// Number of queued entries per label value: an open-addressing table with linear probing and
// backward-shift deletion, grown as the queue grows.
class LabelCount {
 public:
  LabelCount() { slots_.assign(1024, Slot{0, 0}); }

  int get(std::uint64_t k) const {
    for (std::size_t i = hash(k);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.count == 0) return 0;
      if (s.key == k) return s.count;
    }
  }
  void add(std::uint64_t k) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (std::size_t i = hash(k);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.count == 0) {
        s = {k, 1};
        ++size_;
        return;
      }
      if (s.key == k) {
        ++s.count;
        return;
      }
    }
  }
  void remove(std::uint64_t k) {
    std::size_t i = hash(k);
    while (slots_[i].key != k || slots_[i].count == 0) i = (i + 1) & mask();
    if (--slots_[i].count > 0) return;
    --size_;
    // Backward-shift deletion keeps every probe sequence unbroken.
    for (std::size_t j = (i + 1) & mask(); slots_[j].count != 0; j = (j + 1) & mask()) {
      const std::size_t home = hash(slots_[j].key);
      if (((j - home) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        slots_[j].count = 0;
        i = j;
      }
    }
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::int32_t count;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t hash(std::uint64_t k) const {
    k ^= k >> 29;
    k *= 0xbf58476d1ce4e5b9ULL;
    k ^= k >> 32;
    return static_cast<std::size_t>(k) & mask();
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, 0});
    size_ = 0;
    for (const Slot& s : old)
      if (s.count)
        for (std::size_t i = hash(s.key);; i = (i + 1) & mask())
          if (slots_[i].count == 0) {
            slots_[i] = s;
            ++size_;
            break;
          }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// The search queue: a four-ary heap of (label, order) entries with each node's heap position.
// A node whose label drops keeps its place (a new order behind every equal label) when the
// entry in front of it in queue order is not above the new label, and moves in front of all
// equal labels otherwise. The entry in front only matters when another entry holds the new label
// exactly; only then is the queue scanned for an entry between the new and the old key.
class SearchQueue {
 public:
  explicit SearchQueue(std::size_t n) : pos_(n, -1) { heap_.reserve(1024); }

  bool empty() const { return heap_.empty(); }

  void insert(std::int32_t v, double label) {
    const std::uint64_t k = labelBits(label);
    counts_.add(k);
    heap_.push_back({k, kOrderBias - (++counter_), v});
    siftUp(heap_.size() - 1);
  }

  std::int32_t pop() {
    const QueueKey top = heap_.front();
    counts_.remove(top.label);
    pos_[top.node] = -1;
    const QueueKey last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
      heap_[0] = last;
      siftDown(0);
    }
    return top.node;
  }

  void lower(std::int32_t v, double label) {
    const std::size_t p = static_cast<std::size_t>(pos_[v]);
    const QueueKey old = heap_[p];
    const std::uint64_t k = labelBits(label);
    bool keep = false;
    if (counts_.get(k) > 0) {
      keep = true;
      for (const QueueKey& e : heap_)
        if (e.label > k && e < old) {
          keep = false;
          break;
        }
    }
    counts_.remove(old.label);
    counts_.add(k);
    heap_[p].label = k;
    heap_[p].order = keep ? kOrderBias + (++counter_) : kOrderBias - (++counter_);
    siftUp(p);
  }

  void reset() { counter_ = 0; }

 private:
  static constexpr std::size_t kArity = 4;

  void siftUp(std::size_t i) {
    const QueueKey x = heap_[i];
    while (i > 0) {
      const std::size_t parent = (i - 1) / kArity;
      if (!(x < heap_[parent])) break;
      heap_[i] = heap_[parent];
      pos_[heap_[i].node] = static_cast<std::int32_t>(i);
      i = parent;
    }
    heap_[i] = x;
    pos_[x.node] = static_cast<std::int32_t>(i);
  }
  void siftDown(std::size_t i) {
    const QueueKey x = heap_[i];
    const std::size_t n = heap_.size();
    for (;;) {
      const std::size_t first = kArity * i + 1;
      if (first >= n) break;
      std::size_t c = first;
      const std::size_t last = std::min(first + kArity, n);
      for (std::size_t k = first + 1; k < last; ++k)
        if (heap_[k] < heap_[c]) c = k;
      if (!(heap_[c] < x)) break;
      heap_[i] = heap_[c];
      pos_[heap_[i].node] = static_cast<std::int32_t>(i);
      i = c;
    }
    heap_[i] = x;
    pos_[x.node] = static_cast<std::int32_t>(i);
  }

  std::vector<QueueKey> heap_;
  std::vector<std::int32_t> pos_;
  LabelCount counts_;
  std::uint32_t counter_ = 0;
};

// The per-thread search state, allocated once per kernel call.
struct Worker {
  explicit Worker(std::size_t n)
      : label(n, kInf), pred(n, -1), state(n, 0), work(n, 0.0), queue(n) {
    settled.reserve(n);
  }

  std::vector<double> label;
  std::vector<std::int32_t> pred;   // link row or -1
  std::vector<std::uint8_t> state;  // 0 unlabelled, 1 queued, 2 settled
  std::vector<double> work;
  std::vector<std::int32_t> settled;
  SearchQueue queue;
  // The loading of the last origin, when the caller asks for it per origin.
  std::vector<std::int32_t> loadedLinks;
  std::vector<double> loadedVolumes;

  // Searches from origin; with target >= 0 the search stops once target is settled (settled
  // labels and predecessors are final, so the path to target is the one the whole tree holds).
  void search(const SptNetwork& net, std::int32_t origin, std::int32_t target = -1) {
    searchOver<false>(net, origin, target, nullptr);
  }

  // With Masked, only the link rows whose bit is set in allowed are tried.
  template <bool Masked>
  void searchOver(const SptNetwork& net, std::int32_t origin, std::int32_t target,
                  const std::uint64_t* allowed) {
    for (std::int32_t v : settled) {
      label[v] = kInf;
      pred[v] = -1;
      state[v] = 0;
    }
    settled.clear();
    const auto& start = net.start();
    const auto& elink = net.entryLink();
    const auto& eto = net.entryTo();
    const auto& ecost = net.entryCost();
    queue.reset();
    label[origin] = 0.0;
    state[origin] = 1;
    queue.insert(origin, 0.0);
    while (!queue.empty()) {
      const std::int32_t u = queue.pop();
      state[u] = 2;
      settled.push_back(u);
      if (u == target) {
        // Queued nodes are not settled: clear them, so the next search starts clean.
        while (!queue.empty()) {
          const std::int32_t v = queue.pop();
          label[v] = kInf;
          pred[v] = -1;
          state[v] = 0;
        }
        return;
      }
      const double lu = label[u];
      for (std::int32_t e = start[u], end = start[u + 1]; e < end; ++e) {
        if constexpr (Masked) {
          const auto l = static_cast<std::uint32_t>(elink[e]);
          if (!((allowed[l >> 6] >> (l & 63)) & 1)) continue;
        }
        const std::int32_t v = eto[e];
        const double nl = lu + ecost[e];
        if (!(nl < label[v])) continue;
        label[v] = nl;
        pred[v] = elink[e];
        if (state[v] == 0) {
          state[v] = 1;
          queue.insert(v, nl);
        } else {
          // Queued: a settled node's label cannot drop with non-negative costs.
          queue.lower(v, nl);
        }
      }
    }
  }

  // Walks the settled nodes backwards, passing each node's trips on to its predecessor link.
  // store(link, volume) receives each loaded link once.
  template <class Store>
  void load(const SptNetwork& net, const SptTrips& trips, std::size_t originColumn, Store store) {
    std::fill(work.begin(), work.end(), 0.0);
    const double* col = trips.od + originColumn * trips.destinations;
    for (std::size_t d = 0; d < trips.destinations; ++d) work[trips.destRows[d]] = col[d];
    const auto& from = net.from();
    for (auto it = settled.rbegin(); it != settled.rend(); ++it) {
      const std::int32_t v = *it;
      const double x = work[v];
      const std::int32_t l = pred[v];
      if (x > 0 && l >= 0) {
        store(l, x);
        work[from[l]] += x;
      }
    }
  }
};

}  // namespace

struct SptSearch::Impl {
  explicit Impl(std::size_t n) : w(n) {}
  Worker w;
};

SptSearch::SptSearch(std::size_t nodes) : impl_(std::make_unique<Impl>(nodes)), nodes_(nodes) {}
SptSearch::~SptSearch() = default;
SptSearch::SptSearch(SptSearch&&) noexcept = default;
SptSearch& SptSearch::operator=(SptSearch&&) noexcept = default;

void SptSearch::run(const SptNetwork& net, std::int32_t origin, std::int32_t target) {
  if (net.nodes() > nodes_) {
    impl_ = std::make_unique<Impl>(net.nodes());
    nodes_ = net.nodes();
  }
  impl_->w.search(net, origin, target);
}

void SptSearch::run(const SptNetwork& net, std::int32_t origin, const std::uint64_t* allowed) {
  if (net.nodes() > nodes_) {
    impl_ = std::make_unique<Impl>(net.nodes());
    nodes_ = net.nodes();
  }
  impl_->w.searchOver<true>(net, origin, -1, allowed);
}

void SptSearch::load(const SptNetwork& net, const SptTrips& trips, std::size_t column,
                     std::vector<std::int32_t>& links, std::vector<double>& volumes) {
  links.clear();
  volumes.clear();
  impl_->w.load(net, trips, column, [&](std::int32_t l, double x) {
    links.push_back(l);
    volumes.push_back(x);
  });
}

std::int32_t SptSearch::pred(std::int32_t v) const {
  return impl_->w.state[v] == 2 ? impl_->w.pred[v] : -1;
}
double SptSearch::label(std::int32_t v) const {
  return impl_->w.state[v] == 2 ? impl_->w.label[v] : kInf;
}
bool SptSearch::settled(std::int32_t v) const {
  return impl_->w.state[v] == 2;
}

void set_network_threads(int threads) {
  rt::setThreadCount(threads);
}
int network_threads() {
  return rt::threadCount();
}

SptNetwork::SptNetwork(std::size_t nodes, std::span<const std::int32_t> from,
                       std::span<const std::int32_t> to, std::span<const double> cost) {
  const std::size_t m = from.size();
  start_.assign(nodes + 1, 0);
  for (std::size_t l = 0; l < m; ++l) ++start_[from[l] + 1];
  for (std::size_t u = 0; u < nodes; ++u) start_[u + 1] += start_[u];
  link_.resize(m);
  to_.resize(m);
  cost_.assign(m, 0.0);
  std::vector<std::int32_t> pos(start_.begin(), start_.end() - 1);
  // Highest row first, as a chain built by prepending each link in row order is walked.
  for (std::size_t k = m; k-- > 0;) {
    const std::int32_t e = pos[from[k]]++;
    link_[e] = static_cast<std::int32_t>(k);
    to_[e] = to[k];
  }
  from_.assign(from.begin(), from.end());
  if (!cost.empty()) setCosts(cost);
}

void SptNetwork::setCosts(std::span<const double> cost) {
  for (std::size_t l = 0; l < cost.size(); ++l)
    if (cost[l] < 0) rt::raise("Link %d has a negative cost (%s)", l + 1, rt::num2str(cost[l]));
  for (std::size_t e = 0; e < link_.size(); ++e) cost_[e] = cost[link_[e]];
}

void spttreefunc(const SptNetwork& net, std::span<const std::int32_t> origins,
                 const SptTrips* trips, const SptOutputs& out, int threads) {
  const std::size_t n = net.nodes(), m = net.links(), O = origins.size();
  const bool loading = trips && (out.Flows || out.OrigFlows || out.OrigHash || out.OrigLoads);
  if (out.Flows) std::fill(out.Flows, out.Flows + m, 0.0);
  if (out.OrigFlows) std::fill(out.OrigFlows, out.OrigFlows + m * O, 0.0);
  if (O == 0) return;
  const int T = static_cast<int>(std::min<std::size_t>(resolveThreads(threads), O));

  // Total volumes without per-origin output go through a batch buffer (one link vector per
  // origin of the batch), added per link in origin order after each batch.
  const bool batchFlows = loading && out.Flows && !out.OrigFlows;
  std::size_t B = O;
  if (batchFlows) {
    B = std::clamp<std::size_t>(4 * static_cast<std::size_t>(T), 16, 256);
    const std::size_t cap =
        std::max<std::size_t>(1, (std::size_t{8} << 20) / std::max<std::size_t>(m, 1));
    B = std::max<std::size_t>(std::min({B, cap, O}), 1);
  }
  std::vector<double> buffer(batchFlows ? m * B : 0, 0.0);
  const std::size_t batches = (O + B - 1) / B;

  std::vector<std::unique_ptr<Worker>> workers(T);
  std::atomic<std::size_t> next{0};
  std::barrier sync(T);

  auto body = [&](int t) {
    if (!workers[t]) workers[t] = std::make_unique<Worker>(n);
    Worker& w = *workers[t];
    for (std::size_t b = 0; b < batches; ++b) {
      const std::size_t lo = b * B, hi = std::min(O, lo + B);
      for (;;) {
        const std::size_t o = lo + next.fetch_add(1);
        if (o >= hi) break;
        w.search(net, origins[o]);
        if (out.Cst) {
          double* c = out.Cst + o * n;
          std::fill(c, c + n, kInf);
          for (std::int32_t v : w.settled) c[v] = w.label[v];
        }
        if (out.BL) {
          double* c = out.BL + o * n;
          std::fill(c, c + n, 0.0);
          for (std::int32_t v : w.settled)
            if (w.pred[v] >= 0) c[v] = static_cast<double>(w.pred[v] + 1);
        }
        if (loading) {
          std::uint64_t h = 0x9E3779B97F4A7C15ull;
          w.loadedLinks.clear();
          w.loadedVolumes.clear();
          auto mix = [&](std::int32_t l, double x) {
            if (out.OrigLoads) {
              w.loadedLinks.push_back(l);
              w.loadedVolumes.push_back(x);
            }
            if (!out.OrigHash || x == 0) return;
            std::uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            h = (h ^ (bits + static_cast<std::uint64_t>(l) * 0x9E3779B97F4A7C15ull)) *
                0xff51afd7ed558ccdull;
            h ^= h >> 33;
          };
          if (batchFlows) {
            double* col = buffer.data() + (o - lo) * m;
            w.load(net, *trips, o, [&](std::int32_t l, double x) {
              col[l] = x;
              mix(l, x);
            });
          } else if (out.OrigFlows) {
            double* col = out.OrigFlows + o * m;
            w.load(net, *trips, o, [&](std::int32_t l, double x) {
              col[l] = x;
              mix(l, x);
            });
          } else {
            w.load(net, *trips, o, mix);
          }
          if (out.OrigHash) out.OrigHash[o] = h;
          if (out.OrigLoads) (*out.OrigLoads)(o, w.loadedLinks, w.loadedVolumes);
        }
      }
      sync.arrive_and_wait();
      if (t == 0) next.store(0);
      if (batchFlows) {
        const std::size_t cnt = hi - lo;
        const std::size_t chunk = (m + T - 1) / T;
        const std::size_t l0 = std::min(m, t * chunk), l1 = std::min(m, l0 + chunk);
        for (std::size_t k = 0; k < cnt; ++k) {
          double* col = buffer.data() + k * m;
          for (std::size_t l = l0; l < l1; ++l) {
            out.Flows[l] += col[l];
            col[l] = 0.0;
          }
        }
      }
      sync.arrive_and_wait();
    }
    // With per-origin volumes the totals are their sums over the origins, in origin order.
    if (loading && out.OrigFlows && out.Flows) {
      const std::size_t chunk = (m + T - 1) / T;
      const std::size_t l0 = std::min(m, t * chunk), l1 = std::min(m, l0 + chunk);
      for (std::size_t o = 0; o < O; ++o) {
        const double* col = out.OrigFlows + o * m;
        for (std::size_t l = l0; l < l1; ++l) out.Flows[l] += col[l];
      }
    }
  };

  // The workers meet at a barrier after each batch; they only search and add, and nothing in
  // them raises, so none can leave the others waiting there.
  rt::parallelTeam(static_cast<std::size_t>(T), [&](std::size_t t) { body(static_cast<int>(t)); });
}

namespace netdetail {

std::vector<std::int32_t> checkedRows(std::span<const double> ids, std::size_t n,
                                      std::span<const double> originalIds, const char* what) {
  std::vector<std::int32_t> rows(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const double r = ids[i];
    if (!(r >= 1 && r <= static_cast<double>(n) && r == std::trunc(r)))
      rt::raise("%s %d does not occur in the node table", what, originalIds[i]);
    rows[i] = static_cast<std::int32_t>(r) - 1;
  }
  return rows;
}

}  // namespace netdetail

namespace {

rt::Value asDoubleValue(const rt::Value& v) {
  return v.isDouble() ? v : v.as(rt::ClassId::Double);
}

// Node rows of the link ends, checked (a missing or out-of-range ID raises, naming the link).
void linkEnds(const rt::Value& lnks, std::size_t n, const netdetail::IdIndex* index,
              std::vector<std::int32_t>& from, std::vector<std::int32_t>& to) {
  const std::size_t m = lnks.rows();
  const TableView links(lnks, kLinkTable);
  auto f = links.col(LNKFROM), t = links.col(LNKTO);
  from.resize(m);
  to.resize(m);
  auto row = [&](double id, std::size_t l, const char* end) {
    double r = index ? static_cast<double>(index->find(id)) : id;
    if (!(r >= 1 && r <= static_cast<double>(n) && r == std::trunc(r)))
      rt::raise("Link %d: %s %d does not occur in the node table", l + 1, end, id);
    return static_cast<std::int32_t>(r) - 1;
  };
  for (std::size_t l = 0; l < m; ++l) {
    from[l] = row(f[l], l, "from-node");
    to[l] = row(t[l], l, "to-node");
  }
}

std::vector<std::int32_t> nodeRows(const rt::Value& ids, std::size_t n,
                                   const netdetail::IdIndex* index, const char* what) {
  rt::Value v = asDoubleValue(ids);
  std::vector<double> original = v.toDoubles(), translated = original;
  if (index)
    for (double& x : translated) x = static_cast<double>(index->find(x));
  return netdetail::checkedRows(translated, n, original, what);
}

}  // namespace

SptProblem sptprepare(const rt::ValueList& args, bool load) {
  if (args.size() < 3) throw rt::Error("Not enough input arguments.");
  if (args.size() > 5) throw rt::Error("Too many input arguments.");
  const rt::Value origs = asDoubleValue(args[0]);
  const rt::Value nds = asDoubleValue(args[1]);
  const rt::Value lnks = asDoubleValue(args[2]);
  const rt::Value destis = args.size() > 3 ? asDoubleValue(args[3]) : rt::Value();
  SptProblem p;
  if (load) {
    if (args.size() < 5) throw rt::Error("Insufficient input arguments to compute weights");
    p.OD = asDoubleValue(args[4]);
    if (p.OD.rows() != destis.numel())
      rt::raise(
          "Height of OD matrix (%d) does not match with number of destination destinations (%d)",
          p.OD.rows(), destis.numel());
    if (p.OD.cols() != origs.numel())
      throw rt::Error("Size of OD matrix does not match with origins and/or destinations");
  }
  if (lnks.cols() < RTECOST && !(lnks.isEmpty() && !load))
    throw rt::Error("The links table should at least have 4 columns");

  const std::size_t n = nds.rows();
  const TableView nodes(nds, kNodeTable);
  std::span<const double> ids = n ? nodes.col(NDSID) : std::span<const double>{};
  std::unique_ptr<netdetail::IdIndex> index;
  if (!netdetail::isOneToN(ids)) index = std::make_unique<netdetail::IdIndex>(ids);

  std::vector<std::int32_t> from, to;
  if (!lnks.isEmpty()) linkEnds(lnks, n, index.get(), from, to);
  p.origins = nodeRows(origs, n, index.get(), "Origin");
  if (load) p.destRows = nodeRows(destis, n, index.get(), "Destination");
  const TableView routing(lnks, kRoutingTable);
  std::span<const double> cost = lnks.isEmpty() ? std::span<const double>{} : routing.col(RTECOST);
  p.net = SptNetwork(n, from, to, cost);
  p.load = load;
  return p;
}

SptTrips SptProblem::trips() const {
  SptTrips t;
  t.od = OD.isEmpty() ? nullptr : OD.data<double>();
  t.destinations = OD.rows();
  t.destRows = destRows;
  return t;
}

rt::ValueList spttree(const rt::ValueList& args, int nargout) {
  if (nargout > 4) throw rt::Error("Too many output arguments.");
  const bool load = nargout >= 3;
  const SptProblem p = sptprepare(args, load);
  const std::size_t n = p.net.nodes(), O = p.origins.size(), m = p.net.links();
  rt::Value BL = rt::Value::zeros(n, O);
  rt::Value Cst = nargout >= 2 ? rt::Value::zeros(n, O) : rt::Value();
  rt::Value Flows = load ? rt::Value::zeros(m, 1) : rt::Value();
  rt::Value OrigFlows = nargout >= 4 ? rt::Value::zeros(m, O) : rt::Value();
  SptOutputs out;
  out.BL = BL.mutableData<double>();
  if (nargout >= 2) out.Cst = Cst.mutableData<double>();
  if (load) out.Flows = Flows.mutableData<double>();
  if (nargout >= 4) out.OrigFlows = OrigFlows.mutableData<double>();
  const SptTrips trips = p.trips();
  spttreefunc(p.net, p.origins, load ? &trips : nullptr, out);
  rt::ValueList result{BL, Cst, Flows, OrigFlows};
  result.resize(std::max(nargout, 1));
  return result;
}

}  // namespace pelmora
