#include "probesim/tripsim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <type_traits>

#include "graphics/object.h"
#include "graphics/progress.h"
#include "network/netconst.h"
#include "network/renumber.h"
#include "network/spttree.h"
#include "network/table_view.h"
#include "network/ttcompute.h"
#include "probesim/kernel_util.h"
#include "probesim/origintree.h"
#include "probesim/records.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/parallel.h"
#include "runtime/random.h"
#include "vokutils/console_log.h"

namespace pelmora {

namespace {

using rt::RandomKind;

// ---- generators of the per-trip stages ----------------------------------------------------------

// A generator of its own, for one worker thread; counts the draws since its last reseed so that
// the process-wide generator can be left as the last trip leaves it.
template <class Gen>
struct OwnStream {
  Gen gen;
  double seed = 0;
  std::size_t draws = 0;
  void reseed(double s) {
    gen.reseed(rt::seedFromNumber(s));
    seed = s;
    draws = 0;
  }
  double next() {
    ++draws;
    return gen.next();
  }
};

// The process-wide generator itself (an injected test source among others).
template <RandomKind kind>
struct SharedStream {
  void reseed(double s) {
    if constexpr (kind == RandomKind::Uniform)
      rt::randSeed(s);
    else
      rt::randnSeed(s);
  }
  double next() {
    if constexpr (kind == RandomKind::Uniform)
      return rt::rand();
    else
      return rt::randn();
  }
};

constexpr std::size_t kProgressStep = 100;

// Runs body(k, gen) for the trips k = 0 .. K-1 (body reseeds gen itself). The progress window, if
// any, moves at every 100th trip. With an injected source the trips run in order through the
// process-wide generator; otherwise in parallel, in chunks of 100 trips handed out in order, each
// worker on a generator of its own, and the progress updates are made by the calling thread in
// trip order as the chunks complete. An error ends the stage: the error of the earliest trip (or
// the progress update that comes before it) is raised again.
template <RandomKind kind, class Body>
void forEachTrip(std::size_t K, gfx::Progress* bar, Body&& body) {
  if (K == 0) return;
  const double dK = static_cast<double>(K);
  if (rt::randomSourceInjected(kind)) {
    SharedStream<kind> g;
    for (std::size_t k = 0; k < K; ++k) {
      if (bar && (k + 1) % kProgressStep == 0) bar->update(static_cast<double>(k + 1) / dK);
      body(k, g);
    }
    return;
  }
  using Gen =
      std::conditional_t<kind == RandomKind::Uniform, rt::UniformGenerator, rt::NormalGenerator>;
  using Stream = OwnStream<Gen>;
  const std::size_t chunks = (K + kProgressStep - 1) / kProgressStep;
  const std::size_t T =
      std::clamp<std::size_t>(static_cast<std::size_t>(network_threads()), 1, chunks);
  std::atomic<std::size_t> nextChunk{0};
  std::atomic<bool> stop{false};
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[chunks]);
  for (std::size_t c = 0; c < chunks; ++c) done[c].store(false);
  std::vector<std::exception_ptr> err(chunks);
  std::vector<std::size_t> errTrip(chunks, K);
  double lastSeed = 0;
  std::size_t lastDraws = 0;

  auto work = [&](Stream& g) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t c = nextChunk.fetch_add(1);
    if (c >= chunks) return false;
    const std::size_t a = c * kProgressStep, b = std::min(K, a + kProgressStep);
    for (std::size_t k = a; k < b; ++k) {
      try {
        body(k, g);
      } catch (...) {
        err[c] = std::current_exception();
        errTrip[c] = k;
        stop.store(true);
        break;
      }
    }
    if (b == K && !err[c]) {
      lastSeed = g.seed;
      lastDraws = g.draws;
    }
    done[c].store(true, std::memory_order_release);
    return true;
  };

  std::exception_ptr updateErr;
  std::size_t updateTrip = K, cursor = 0;
  auto advance = [&] {
    while (cursor < chunks && done[cursor].load(std::memory_order_acquire)) {
      if (err[cursor]) {
        cursor = chunks;
        return;
      }
      const std::size_t m = (cursor + 1) * kProgressStep;
      ++cursor;
      if (bar && m <= K && !updateErr) {
        try {
          bar->update(static_cast<double>(m) / dK);
        } catch (...) {
          updateErr = std::current_exception();
          updateTrip = m - 1;
          stop.store(true);
        }
      }
    }
  };

  // Worker 0, the calling thread, also moves the progress window between its chunks.
  rt::parallelTeam(T, [&](std::size_t worker) {
    Stream g;
    while (work(g))
      if (worker == 0) advance();
  });
  advance();

  std::size_t firstErr = chunks;
  for (std::size_t c = 0; c < chunks; ++c)
    if (err[c]) {
      firstErr = c;
      break;
    }
  if (updateErr && (firstErr == chunks || updateTrip <= errTrip[firstErr]))
    std::rethrow_exception(updateErr);
  if (firstErr < chunks) std::rethrow_exception(err[firstErr]);

  // Leave the process-wide generator where the last trip left its stream.
  Gen g;
  g.reseed(rt::seedFromNumber(lastSeed));
  for (std::size_t i = 0; i < lastDraws; ++i) (void)g.next();
  rt::setRandomState(kind, g.engine().state());
}

// ---- record conversions -------------------------------------------------------------------------

void requireNumeric(const rt::Value& v, const char* what) {
  if ((!v.isDenseNumberLike() && !v.isSparse()) || v.isChar() || v.ndims() != 2)
    rt::raise("%s must be a numeric matrix", what);
}

rt::Value asDouble(const rt::Value& v) {
  return v.isDouble() ? v : v.as(rt::ClassId::Double);
}

// A column of numbers as a Value (0x0 when empty, as an empty record field is).
rt::Value column(const std::vector<double>& x) {
  if (x.empty()) return rt::Value();
  return rt::Value::col(std::span<const double>(x));
}

struct Trip {
  std::int32_t orig = 0, dest = 0, column = 0;  // 0-based node rows and origin column
  std::vector<std::int32_t> route;              // 0-based link rows, driving order
  std::vector<double> cumTT;
  std::vector<double> busy;     // start, end of each call period
  std::vector<double> reports;  // n x REPCOLS, column order
  std::size_t nreports = 0;
};

rt::Value routeValue(const std::vector<std::int32_t>& route) {
  if (route.empty()) return rt::Value();
  rt::Value r = rt::Value::zeros(route.size(), 1);
  double* d = r.mutableData<double>();
  for (std::size_t j = 0; j < route.size(); ++j) d[j] = route[j] + 1;
  return r;
}

rt::Value busyValue(const std::vector<double>& busy) {
  const std::size_t k = busy.size() / 2;
  if (k == 0) return rt::Value();
  rt::Value b = rt::Value::zeros(k, 2);
  double* d = b.mutableData<double>();
  for (std::size_t i = 0; i < k; ++i) {
    d[i] = busy[2 * i];
    d[k + i] = busy[2 * i + 1];
  }
  return b;
}

rt::Value reportsValue(const Trip& t) {
  if (t.nreports == 0) return rt::Value::zeros(0, REPCOLS);
  return rt::Value::matrix(t.nreports, REPCOLS, t.reports);
}

const rt::Value& tripField(const rt::Value& trips, std::size_t k, const char* name) {
  return trips.field(name, k + 1);
}

void requireTrips(const rt::Value& trips) {
  if (!trips.isStruct()) rt::raise("The probe trips must be a structure array");
}

// Route of element k of a trip array as 0-based link rows, each checked against `links`.
std::vector<std::int32_t> routeOf(const rt::Value& trips, std::size_t k, std::size_t links) {
  const rt::Value& r = tripField(trips, k, "route");
  std::vector<std::int32_t> out(r.numel());
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double x = r.numAt0(j);
    if (!(x >= 1 && x <= static_cast<double>(links)) || x != std::floor(x))
      rt::raise("Index exceeds matrix dimensions.");
    out[j] = static_cast<std::int32_t>(x) - 1;
  }
  return out;
}

// Fields of a trip array in typed form (route, cumTT and busy as far as they are set).
std::vector<Trip> tripsFromValue(const rt::Value& trips, std::size_t links) {
  requireTrips(trips);
  std::vector<Trip> out(trips.numel());
  const bool hasCum = trips.isField("cumTT"), hasBusy = trips.isField("busy");
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k].route = routeOf(trips, k, links);
    if (hasCum) out[k].cumTT = tripField(trips, k, "cumTT").toDoubles();
    if (hasBusy) {
      const rt::Value& b = tripField(trips, k, "busy");
      if (!b.isEmpty() && b.cols() != 2) rt::raise("Index exceeds matrix dimensions.");
      const std::size_t n = b.isEmpty() ? 0 : b.rows();
      for (std::size_t i = 0; i < n; ++i) {
        out[k].busy.push_back(b.numAt0(i));
        out[k].busy.push_back(b.numAt0(n + i));
      }
    }
  }
  return out;
}

// The renumbered node coordinates, link ends and node lists of a network.
struct TripNet {
  std::size_t N = 0, L = 0;
  std::vector<std::int32_t> from, to;
  std::vector<double> x, y;
  Star star;
  rt::Value origs, destis;  // as node rows
};

TripNet tripNet(const rt::Value& nds, const rt::Value& lnks, const rt::Value& origs = {},
                const rt::Value& destis = {}) {
  requireNumeric(nds, "The node table");
  requireNumeric(lnks, "The link table");
  if (lnks.cols() < LNKTO) rt::raise("The links table should at least have 3 columns");
  if (!nds.isEmpty() && nds.cols() < NDSY)
    rt::raise("The node table must have columns ID, x and y");
  Renumbered r = renumber(asDouble(nds), asDouble(lnks), origs, destis);
  TripNet t;
  t.N = r.nds.rows();
  t.L = r.lnks.rows();
  const TableView links(r.lnks, kLinkTable);
  t.from = probesim_detail::nodeRows(links, LNKFROM, t.N);
  t.to = probesim_detail::nodeRows(links, LNKTO, t.N);
  t.x.resize(t.N);
  t.y.resize(t.N);
  for (std::size_t n = 0; n < t.N; ++n) {
    t.x[n] = r.nds.numAt0(colStart(NDSX, t.N) + n);
    t.y[n] = r.nds.numAt0(colStart(NDSY, t.N) + n);
  }
  t.star = buildStar(t.N, t.from, t.to);
  t.origs = r.origs;
  t.destis = r.destis;
  return t;
}

std::vector<std::int32_t> zoneRows(const rt::Value& v, std::size_t N, const char* what) {
  std::vector<std::int32_t> out(v.numel());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double x = v.numAt0(i);
    if (!(x >= 1 && x <= static_cast<double>(N)) || x != std::floor(x))
      rt::raise("%s %d is not a node of the network", what, static_cast<int>(i + 1));
    out[i] = static_cast<std::int32_t>(x) - 1;
  }
  return out;
}

// ---- route sampling -----------------------------------------------------------------------------

// True when some link of positive factor of origin column o enters node n.
bool enteredFrom(const TripNet& net, const double* F, std::size_t o, std::int32_t n) {
  const double* f = F + o * net.L;
  for (auto p = net.star.bwStart[n]; p < net.star.bwStart[n + 1]; ++p)
    if (f[net.star.bwLink[static_cast<std::size_t>(p)]] > 0) return true;
  return false;
}

// The trips of an OD matrix of whole counts, numbered origin by origin and within an origin
// destination by destination; intrazonal trips and trips to destinations that the origin's tree
// does not enter are left out and counted on the console.
std::vector<Trip> enumerateTrips(const TripNet& net, const rt::Value& ODin, const double* F,
                                 std::size_t factorCols) {
  requireNumeric(ODin, "The OD matrix");
  const auto orig = zoneRows(net.origs, net.N, "Origin");
  const auto dest = zoneRows(net.destis, net.N, "Destination");
  const std::size_t O = orig.size(), D = dest.size();
  if (ODin.rows() != D || ODin.cols() != O)
    rt::raise("Size of OD matrix does not match with origins and/or destinations");
  if (factorCols < O) rt::raise("The origin factors must have one column per origin");
  const rt::Value OD = asDouble(ODin);
  const double* od = OD.data<double>();
  std::vector<Trip> trips;
  std::size_t intrazonal = 0, unreachable = 0;
  for (std::size_t o = 0; o < O; ++o)
    for (std::size_t d = 0; d < D; ++d) {
      const double c = od[o * D + d];
      if (!(c >= 1)) continue;
      const auto n = static_cast<std::size_t>(std::floor(c));
      if (orig[o] == dest[d]) {
        intrazonal += n;
        continue;
      }
      if (!enteredFrom(net, F, o, dest[d])) {
        unreachable += n;
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) {
        Trip t;
        t.orig = orig[o];
        t.dest = dest[d];
        t.column = static_cast<std::int32_t>(o);
        trips.push_back(std::move(t));
      }
    }
  if (intrazonal > 0) dprintf("%d intrazonal trips not simulated", intrazonal);
  if (unreachable > 0)
    dprintf("%d trips not simulated: their destination is not reached by their origin's tree",
            unreachable);
  return trips;
}

// One backward walk from the destination to the origin: at every node the first entering link
// whose running factor sum is not below the step's uniform number. A number above the node's
// last running sum (a sum that ends just below 1) takes the last link of positive factor.
template <class Stream>
void sampleRoute(const TripNet& net, const double* F, Trip& t, double id, Stream& u) {
  u.reseed(id);
  t.route.clear();
  const double* f = F + static_cast<std::size_t>(t.column) * net.L;
  std::int32_t node = t.dest;
  std::size_t steps = 0;
  while (node != t.orig) {
    if (++steps > net.N)
      rt::raise("The route of trip %d does not lead back to its origin", static_cast<int>(id));
    const double x = u.next();
    const auto a = static_cast<std::size_t>(net.star.bwStart[node]);
    const auto b = static_cast<std::size_t>(net.star.bwStart[node + 1]);
    double sum = 0;
    std::int32_t pick = -1, lastPositive = -1;
    for (std::size_t p = a; p < b; ++p) {
      const std::int32_t l = net.star.bwLink[p];
      const double fl = f[l];
      sum += fl;
      if (fl > 0) lastPositive = l;
      if (sum >= x) {
        pick = l;
        break;
      }
    }
    if (pick < 0) {
      if (!(sum > 0) || lastPositive < 0)
        rt::raise("The route of trip %d meets node %d, which its origin's tree does not enter",
                  static_cast<int>(id), node + 1);
      pick = lastPositive;
    }
    t.route.push_back(pick);
    node = net.from[static_cast<std::size_t>(pick)];
  }
  std::reverse(t.route.begin(), t.route.end());
}

void sampleRoutes(const TripNet& net, const double* F, std::vector<Trip>& trips,
                  gfx::Progress* bar) {
  forEachTrip<RandomKind::Uniform>(trips.size(), bar, [&](std::size_t k, auto& u) {
    sampleRoute(net, F, trips[k], static_cast<double>(k + 1), u);
  });
}

// The route stage of the simulation: renumbering, trip list and walks under one guard. Prints
// the reason and returns false when there is no trip or a walk fails.
bool routeStage(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                const rt::Value& destis, const rt::Value& OD, const rt::Value& factorsIn,
                TripNet& net, std::vector<Trip>& trips) {
  try {
    const auto bar = gfx::openProgress("Sample routes");
    net = tripNet(nds, lnks, origs, destis);
    requireNumeric(factorsIn, "The origin factors");
    if (factorsIn.rows() != net.L) rt::raise("The origin factors must have one row per link");
    const rt::Value F = asDouble(factorsIn);
    trips = enumerateTrips(net, OD, F.data<double>(), F.cols());
    if (trips.empty()) {
      dprintf("No probe trips to simulate");
      return false;
    }
    sampleRoutes(net, F.data<double>(), trips, bar.get());
    return true;
  } catch (const rt::Error&) {
    rt::reportError();
    trips.clear();
    return false;
  }
}

// ---- link times, call periods, reports ----------------------------------------------------------

void evalTimes(std::vector<Trip>& trips, std::span<const double> simTT, double sigma) {
  for (const Trip& t : trips)
    for (auto l : t.route)
      if (static_cast<std::size_t>(l) >= simTT.size())
        rt::raise("Index exceeds matrix dimensions.");
  forEachTrip<RandomKind::Normal>(trips.size(), nullptr, [&](std::size_t k, auto& z) {
    z.reseed(static_cast<double>(k + 1));
    Trip& t = trips[k];
    t.cumTT.resize(t.route.size());
    double cum = 0;
    for (std::size_t j = 0; j < t.route.size(); ++j) {
      const double v = 1 + sigma * z.next();
      const double f = v > 0.5 ? v : 0.5;
      cum += simTT[static_cast<std::size_t>(t.route[j])] * f;
      t.cumTT[j] = cum;
    }
  });
}

template <class Stream>
double exponential(Stream& u, double mean) {
  return -rt::portableLog(1 - u.next()) * mean;
}

template <class Stream>
void callPeriods(Trip& t, double id, double mu_call, double mu_idle, Stream& u) {
  u.reseed(id);
  if (t.cumTT.empty()) rt::raise("Index exceeds matrix dimensions.");
  const double T = t.cumTT.back();
  const double pc = mu_call / (mu_call + mu_idle);
  double S = HUGE_VAL;
  // A trip that takes no time can only be met in a call at its start.
  if (T <= 0 && !(pc > 0)) S = 0;
  while (S > T) S = u.next() <= pc ? 0 : exponential(u, mu_idle);
  double E = std::min(T, S + exponential(u, mu_call));
  t.busy.assign({S, E});
  if (!std::isfinite(T)) rt::raise("The travel time of trip %d is not finite", id);
  while (S < T && E < T) {
    if (static_cast<double>(t.busy.size()) > 2 * kMaxCallPeriods)
      rt::raise("Trip %d would have more than %d call periods", id, kMaxCallPeriods);
    S = E + exponential(u, mu_idle);
    if (S < T) {
      E = std::min(T, S + exponential(u, mu_call));
      t.busy.push_back(S);
      t.busy.push_back(E);
    }
  }
}

void callStage(std::vector<Trip>& trips, double mu_call, double mu_idle) {
  const auto bar = gfx::openProgress("Sample telecom traffic periods");
  forEachTrip<RandomKind::Uniform>(trips.size(), bar.get(), [&](std::size_t k, auto& u) {
    callPeriods(trips[k], static_cast<double>(k + 1), mu_call, mu_idle, u);
  });
}

// Report times of one call period: start + k*pollperiod up to the end, and the end itself when it
// is not one of them.
void reportTimes(double S, double E, double pp, std::vector<double>& times) {
  const double span = (E - S) / pp;
  if (!(span >= 0) || !(span < 1e9)) rt::raise("Index exceeds matrix dimensions.");
  auto m = static_cast<std::size_t>(std::floor(span));
  while (m > 0 && S + static_cast<double>(m) * pp > E) --m;
  while (S + static_cast<double>(m + 1) * pp <= E) ++m;
  for (std::size_t k = 0; k <= m; ++k) times.push_back(S + static_cast<double>(k) * pp);
  if (times.back() != E) times.push_back(E);
}

template <class Stream>
void tripReports(const TripNet& net, Trip& t, double id, double pp, double stdlocerr, Stream& z,
                 std::vector<double>& times) {
  z.reseed(id);
  times.clear();
  std::vector<double> tx, ty;
  const std::size_t nb = t.busy.size() / 2;
  for (std::size_t b = 0; b < nb; ++b) {
    const std::size_t first = times.size();
    reportTimes(t.busy[2 * b], t.busy[2 * b + 1], pp, times);
    std::size_t j = 0;
    double entry = 0;
    for (std::size_t r = first; r < times.size(); ++r) {
      const double tr = times[r];
      while (j < t.cumTT.size() && tr > t.cumTT[j]) {
        entry = t.cumTT[j];
        ++j;
      }
      if (j >= t.cumTT.size() || j >= t.route.size()) rt::raise("Index exceeds matrix dimensions.");
      const double lt = t.cumTT[j] - entry;
      const double lambda = lt != 0 ? (tr - entry) / lt : 0.5;
      const auto l = static_cast<std::size_t>(t.route[j]);
      const auto a = static_cast<std::size_t>(net.from[l]), c = static_cast<std::size_t>(net.to[l]);
      tx.push_back((1 - lambda) * net.x[a] + lambda * net.x[c]);
      ty.push_back((1 - lambda) * net.y[a] + lambda * net.y[c]);
    }
  }
  const std::size_t n = times.size();
  t.nreports = n;
  t.reports.assign(REPCOLS * n, 0.0);
  double* rp = t.reports.data();
  const double scale = std::sqrt(0.5) * stdlocerr;
  for (std::size_t r = 0; r < n; ++r) {
    rp[colStart(REPTIME, n) + r] = times[r];
    rp[colStart(REPTRUEX, n) + r] = tx[r];
    rp[colStart(REPTRUEY, n) + r] = ty[r];
    rp[colStart(REPMTIME, n) + r] = times[r];
  }
  for (std::size_t r = 0; r < n; ++r) rp[colStart(REPX, n) + r] = tx[r] + scale * z.next();
  for (std::size_t r = 0; r < n; ++r) rp[colStart(REPY, n) + r] = ty[r] + scale * z.next();
}

void reportStage(const TripNet& net, std::vector<Trip>& trips, double pp, double stdlocerr) {
  const auto bar = gfx::openProgress("Sample telecom traffic measurements");
  if (!(pp > 0)) rt::raise("The poll period must be positive");
  for (const Trip& t : trips)
    for (auto l : t.route)
      if (static_cast<std::size_t>(l) >= net.L) rt::raise("Index exceeds matrix dimensions.");
  forEachTrip<RandomKind::Normal>(trips.size(), bar.get(), [&](std::size_t k, auto& z) {
    thread_local std::vector<double> times;
    tripReports(net, trips[k], static_cast<double>(k + 1), pp, stdlocerr, z, times);
  });
}

// Runs a stage whose failure is an empty result without a message.
template <class Fn>
bool quietStage(Fn fn) {
  try {
    fn();
    return true;
  } catch (const rt::Error&) {
    return false;
  }
}

rt::Value tripArray(const std::vector<Trip>& trips) {
  rt::Value out = emptyteletrips(trips.size());
  for (std::size_t k = 0; k < trips.size(); ++k) {
    const Trip& t = trips[k];
    out.fieldAt0Mut(k, 0) = rt::Value(static_cast<double>(k + 1));
    out.fieldAt0Mut(k, 1) = routeValue(t.route);
    out.fieldAt0Mut(k, 2) = column(t.cumTT);
    out.fieldAt0Mut(k, 3) = busyValue(t.busy);
    out.fieldAt0Mut(k, 4) = reportsValue(t);
  }
  return out;
}

}  // namespace

// ---- OD sampling and call detection -------------------------------------------------------------

rt::Value multinom(double N, const rt::Value& Pin) {
  requireNumeric(Pin, "The cell probabilities");
  const rt::Value P = asDouble(Pin);
  rt::Value S = rt::Value::zeros(P.rows(), P.cols());
  const std::size_t C = P.numel();
  if (!(N >= 1)) return S;
  if (!(N < 4e9)) rt::raise("The number of trials must be a finite whole number");
  const auto n = static_cast<std::size_t>(std::round(N));
  std::vector<double> cum(C);
  double run = 0;
  const double* p = P.data<double>();
  for (std::size_t i = 0; i < C; ++i) cum[i] = run += p[i];
  if (C > 0 && cum.back() != 1) {
    const double last = cum.back();
    for (double& c : cum) c /= last;
  }
  std::vector<double> x(n);
  for (double& v : x) v = rt::rand();
  std::sort(x.begin(), x.end());
  double* s = S.mutableData<double>();
  std::size_t k = 0;
  for (double v : x) {
    while (k < C && cum[k] < v) ++k;
    if (k >= C) rt::raise("The cell probabilities do not add up to a positive total");
    s[k] += 1;
  }
  return S;
}

rt::Value sampleod(const rt::Value& ODin, double lambda) {
  requireNumeric(ODin, "The OD matrix");
  rt::randSeed(0);
  const rt::Value OD = asDouble(ODin);
  const double* od = OD.data<double>();
  double N = 0;
  for (std::size_t i = 0; i < OD.numel(); ++i) N += od[i];
  const double z = rt::randn();
  const double total = std::round(N + z * std::sqrt(lambda * N));
  const double Nsample = total > 0 ? total : 0;  // a total that is not a number counts as 0
  if (!std::isfinite(Nsample)) rt::raise("The OD matrix must hold a finite number of trips");
  if (Nsample > kMaxSimulatedTrips)
    rt::raise("The OD matrix gives %d trips; at most %d are simulated in one period", Nsample,
              kMaxSimulatedTrips);
  rt::Value P = rt::Value::zeros(OD.rows(), OD.cols());
  double* p = P.mutableData<double>();
  for (std::size_t i = 0; i < OD.numel(); ++i) p[i] = od[i] / N;
  return multinom(Nsample, P);
}

rt::Value probdetect(const rt::Value& ttIn, double probGSM, double mu_idle, double mu_call) {
  requireNumeric(ttIn, "The OD travel times");
  const rt::Value tt = asDouble(ttIn);
  rt::Value P = rt::Value::zeros(tt.rows(), tt.cols());
  double* p = P.mutableData<double>();
  const double* t = tt.data<double>();
  for (std::size_t i = 0; i < tt.numel(); ++i)
    p[i] = probGSM * (1 - std::exp(-t[i] / mu_idle) * mu_idle / (mu_idle + mu_call));
  return P;
}

rt::Value binom(const rt::Value& Nin, const rt::Value& Pin) {
  requireNumeric(Nin, "The trip counts");
  requireNumeric(Pin, "The probabilities");
  if (Nin.dims() != Pin.dims()) rt::raise("Matrix dimensions must agree.");
  rt::randSeed(1);
  const rt::Value N = asDouble(Nin), P = asDouble(Pin);
  rt::Value S = rt::Value::zeros(N.rows(), N.cols());
  const double* n = N.data<double>();
  const double* p = P.data<double>();
  double* s = S.mutableData<double>();
  // The numbers are drawn cell by cell in order, which is the same stream as one column drawn at
  // once.
  for (std::size_t i = 0; i < N.numel(); ++i) {
    if (!(n[i] >= 1)) continue;
    const auto c = static_cast<std::size_t>(std::floor(n[i]));
    std::size_t kept = 0;
    for (std::size_t j = 0; j < c; ++j)
      if (rt::rand() < p[i]) ++kept;
    s[i] = static_cast<double>(kept);
  }
  return S;
}

rt::Value sampleodcall(const rt::Value& OD, const rt::Value& OD_tt, double probGSM, double mu_idle,
                       double mu_call) {
  return binom(OD, probdetect(OD_tt, probGSM, mu_idle, mu_call));
}

// ---- per-trip stages ----------------------------------------------------------------------------

double randstart(double av_w_time) {
  return -rt::portableLog(1 - rt::rand()) * av_w_time;
}

void checkCallTimes(double mu_call, double mu_idle) {
  if (!(mu_call >= 0) || !(mu_idle >= 0) || (mu_call == 0 && mu_idle == 0))
    rt::raise(
        "The mean call time (%g) and the mean idle time (%g) must not be negative and not both "
        "zero",
        mu_call, mu_idle);
}

rt::Value buildtrajectory(const rt::Value& origs, const rt::Value& nds, const rt::Value& lnks,
                          const rt::Value& destis, const rt::Value& OD, const rt::Value&,
                          const rt::Value& ue_Origfactors) {
  TripNet net;
  std::vector<Trip> trips;
  if (!routeStage(origs, nds, lnks, destis, OD, ue_Origfactors, net, trips)) return rt::Value();
  return tripArray(trips);
}

rt::Value evaltrajectory(const rt::Value& simTTin, const rt::Value& teletrips,
                         double sigmaspeedfact) {
  requireNumeric(simTTin, "The link times");
  const rt::Value simTT = asDouble(simTTin);
  std::vector<Trip> trips = tripsFromValue(teletrips, simTT.numel());
  evalTimes(trips, std::span<const double>(simTT.data<double>(), simTT.numel()), sigmaspeedfact);
  rt::Value out = teletrips;
  for (std::size_t k = 0; k < trips.size(); ++k)
    out.setField("cumTT", column(trips[k].cumTT), k + 1);
  return out;
}

rt::Value applyteltraffic(const rt::Value& teletrips, double mu_call, double mu_idle) {
  checkCallTimes(mu_call, mu_idle);
  rt::Value out = teletrips;
  const bool ok = quietStage([&] {
    std::vector<Trip> trips = tripsFromValue(teletrips, SIZE_MAX);
    callStage(trips, mu_call, mu_idle);
    for (std::size_t k = 0; k < trips.size(); ++k)
      out.setField("busy", busyValue(trips[k].busy), k + 1);
  });
  return ok ? out : rt::Value();
}

rt::Value gen_messages(const rt::Value& nds, const rt::Value& lnks, const rt::Value& teletrips,
                       double pollperiod, double stdlocerr) {
  rt::Value out = teletrips;
  const bool ok = quietStage([&] {
    const TripNet net = tripNet(nds, lnks);
    std::vector<Trip> trips = tripsFromValue(teletrips, net.L);
    reportStage(net, trips, pollperiod, stdlocerr);
    for (std::size_t k = 0; k < trips.size(); ++k)
      out.setField("reports", reportsValue(trips[k]), k + 1);
  });
  return ok ? out : rt::Value();
}

// ---- the driver ---------------------------------------------------------------------------------

rt::Value maketrips(const rt::Value& network, const rt::Value& siminput) {
  const SimParameters p = SimParameters::fromRecord(siminput);
  checkCallTimes(p.mu_call, p.mu_idle);
  const rt::Value& OD = network.field("OD");
  const rt::Value& origs = network.field("origs");
  const rt::Value& destis = network.field("destis");
  const rt::Value& nds = network.field("nds");
  const rt::Value& lnks = network.field("lnks");
  const rt::Value& BWlinks = network.field("BWlinks");
  const rt::Value& factors = network.field("ue_Origfactors");
  const rt::Value& odcst = network.field("ue_ODcst");
  const rt::Value& speedflow = network.field("speedflow");
  if (factors.isEmpty() || BWlinks.isEmpty())
    rt::raise("The network carries no assignment results");

  const rt::Value simOD = sampleod(OD, p.ODlambda);
  const rt::Value simFlows = hb2flows(origs, nds, lnks, destis, simOD, factors, BWlinks);
  const rt::Value callersOD =
      sampleodcall(simOD, odcst, p.probGSM * p.simduration / 60, p.mu_idle, p.mu_call);

  double probes = 0;
  for (double n : callersOD.toDoubles()) probes += n;
  if (probes > kMaxProbeTrips)
    rt::raise("The simulation would make %d probe trips; at most %d fit in memory", probes,
              kMaxProbeTrips);
  TripNet net;
  std::vector<Trip> trips;
  if (!routeStage(origs, nds, lnks, destis, callersOD, factors, net, trips)) return rt::Value();

  const rt::Value speeddat = rt::Value::record({{"C", tolvaconstantes()},
                                                {"lnks", lnks},
                                                {"speedflow", speedflow},
                                                {"Speedfactvec", rt::Value()},
                                                {"Delayvec", rt::Value()}});
  const rt::Value simTT = asDouble(pelvo_ttfun(simFlows, speeddat).at(1));
  evalTimes(trips, std::span<const double>(simTT.data<double>(), simTT.numel()), p.sigmaspeedfact);
  if (!quietStage([&] { callStage(trips, p.mu_call, p.mu_idle); })) return rt::Value();
  // The reports of all calls are counted before any is made: their number follows from the call
  // periods and the poll period alone.
  if (p.pollperiod > 0) {
    double reports = 0;
    for (const Trip& t : trips)
      for (std::size_t b = 0; b + 1 < t.busy.size(); b += 2)
        reports += std::floor((t.busy[b + 1] - t.busy[b]) / p.pollperiod) + 2;
    if (!(reports <= kMaxSimulatedReports))
      rt::raise("The simulation would make %g position reports; at most %d fit in memory", reports,
                kMaxSimulatedReports);
  }
  if (!quietStage([&] { reportStage(net, trips, p.pollperiod, p.stdlocerr); })) return rt::Value();

  rt::Value result = emptysimresult();
  result.setField("simOD", simOD);
  result.setField("simFlows", simFlows);
  result.setField("simTT", simTT);
  result.setField("teletrips", tripArray(trips));
  return result;
}

}  // namespace pelmora
