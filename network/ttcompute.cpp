#include "network/ttcompute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "network/netconst.h"
#include "network/renumber.h"
#include "network/table_view.h"

namespace pelmora {

namespace {

constexpr int kFixed = -1;
constexpr int kNone = -2;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

rt::Value asDoubleValue(const rt::Value& v) {
  return v.isDouble() ? v : v.as(rt::ClassId::Double);
}

// The larger of two values, a NaN giving way to the other.
double maxIgnoringNaN(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

double perLink(std::span<const double> v, std::size_t i) {
  return v.size() == 1 ? v[0] : v[i];
}

}  // namespace

// Piecewise-linear on the points, extrapolated along the outermost segments. A single point
// gives a constant; of several points at one ratio only the first counts.
double TtModel::Curve::at(double r) const {
  if (std::isnan(r)) return kNaN;
  const std::size_t k = x.size();
  if (k == 1) return y[0];
  std::size_t i;
  if (r <= x[0]) {
    i = 0;
  } else if (r >= x[k - 1]) {
    i = k - 2;
  } else {
    i = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), r) - x.begin()) - 1;
  }
  return y[i] + (r - x[i]) * (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

TtModel::TtModel(const rt::Value& C, const rt::Value& lnksIn, const rt::Value& sfIn) {
  minspeed_ = C.field("MINSPEED").scalarValue();
  largetime_ = C.field("LARGETIME").scalarValue();
  const double ae = C.field("ACCESSEGRESS").scalarValue();
  const double fixtt = C.field("FIXTT").scalarValue();
  const rt::Value lnks = asDoubleValue(lnksIn);
  const rt::Value sf = asDoubleValue(sfIn);
  const std::size_t m = lnks.rows();
  if (m > 0 && lnks.cols() < LNKCAP) throw rt::Error("Index exceeds matrix dimensions.");
  if (!sf.isEmpty() && sf.cols() < SFSPEED) throw rt::Error("Index exceeds matrix dimensions.");

  // Curves by ascending class ID, points by ascending ratio (stable).
  std::vector<double> classes;
  std::vector<std::size_t> rows;
  std::span<const double> scls, sx, sy;
  const TableView table(sf, kSpeedflowTable);
  if (!sf.isEmpty()) {
    scls = table.col(SFCLASS);
    sx = table.col(SFRATIO);
    sy = table.col(SFSPEED);
  }
  // Points without a class or a ratio belong to no curve.
  for (std::size_t r = 0; r < scls.size(); ++r)
    if (!std::isnan(scls[r]) && !std::isnan(sx[r])) {
      rows.push_back(r);
      classes.push_back(scls[r]);
    }
  std::sort(classes.begin(), classes.end());
  classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    if (scls[a] != scls[b]) return scls[a] < scls[b];
    return sx[a] < sx[b];
  });
  curves_.resize(classes.size());
  for (std::size_t r : rows) {
    auto c = std::lower_bound(classes.begin(), classes.end(), scls[r]) - classes.begin();
    Curve& cv = curves_[c];
    if (!cv.x.empty() && cv.x.back() == sx[r]) continue;
    cv.x.push_back(sx[r]);
    cv.y.push_back(sy[r]);
  }

  curve_.assign(m, kNone);
  accessEgress_.assign(m, 0);
  length_.resize(m);
  capacity_.resize(m);
  fixed_.resize(m);
  if (m == 0) return;
  const TableView links(lnks, kLinkTable);
  auto len = links.col(LNKLEN), cls = links.col(LNKTYPE), tim = links.col(LNKTIME),
       cap = links.col(LNKCAP);
  for (std::size_t l = 0; l < m; ++l) {
    length_[l] = len[l];
    capacity_[l] = cap[l];
    fixed_[l] = tim[l];
    accessEgress_[l] = cls[l] == ae;
    auto it = std::lower_bound(classes.begin(), classes.end(), cls[l]);
    if (it != classes.end() && *it == cls[l])
      curve_[l] = static_cast<int>(it - classes.begin());
    else if (cls[l] == ae || cls[l] == fixtt)
      curve_[l] = kFixed;
  }
}

void TtModel::eval(std::span<const double> volumes, std::span<const double> factors,
                   std::span<const double> delays, double* tt, double* ttsec) const {
  const std::size_t m = links(), nv = volumes.size();
  const bool freeflow = !factors.empty() || !delays.empty();
  if ((factors.size() > 1 && factors.size() != nv) || (delays.size() > 1 && delays.size() != nv))
    throw rt::Error("Matrix dimensions must agree.");
  // A volume vector longer than the link table leaves its surplus without a time, and one
  // shorter leaves links without a volume: either way some link has no time.
  if (nv != m) throw rt::Error("Some links with unassigned travel times");
  for (std::size_t l = 0; l < m; ++l) {
    double t = kNaN, tff = kNaN;
    const int c = curve_[l];
    if (c >= 0) {
      double vol = volumes[l], cap = capacity_[l];
      if (cap == 0) {
        vol = 0;
        cap = 1;
      }
      const Curve& cv = curves_[c];
      const double s = cv.at(vol / cap);
      const double speed = s > minspeed_ ? s : minspeed_;
      t = 60 * length_[l] / speed;
      if (freeflow) tff = 60 * length_[l] / cv.at(0.0);
    } else if (c == kFixed) {
      t = fixed_[l];
      tff = t;
    }
    if (std::isnan(t)) throw rt::Error("Some links with unassigned travel times");
    if (freeflow) {
      if (!factors.empty()) tff = tff / perLink(factors, l);
      if (!delays.empty()) tff = tff + perLink(delays, l);
      t = maxIgnoringNaN(tff, t);
    }
    ttsec[l] = t;
    tt[l] = accessEgress_[l] ? t + largetime_ : t;
  }
}

rt::ValueList ttcompute(const rt::Value& C, const rt::Value& lnks, const rt::Value& speedflow,
                        const rt::Value& volumes, const rt::Value& Speedfactvec,
                        const rt::Value& Delayvec) {
  TtModel model(C, lnks, speedflow);
  const std::vector<double> v = volumes.toDoubles();
  const std::vector<double> f = Speedfactvec.toDoubles(), d = Delayvec.toDoubles();
  rt::Value tt = rt::Value::zeros(v.size(), 1), ttsec = rt::Value::zeros(v.size(), 1);
  model.eval(v, f, d, tt.mutableData<double>(), ttsec.mutableData<double>());
  return {tt, ttsec};
}

namespace {

bool sameValue(const rt::Value& a, const rt::Value& b) {
  return a.sharesStorageWith(b) && a.classId() == b.classId() && a.dims() == b.dims();
}

// The models of the speed-flow records met last. An entry holds the record's own C, lnks and
// speedflow values, so their storage stays alive and is never reused for other contents: a
// record whose three values share storage with an entry's (same class and size) has the same
// contents, and any change to one of them gives it storage of its own (copy-on-write).
class ModelCache {
 public:
  std::shared_ptr<const TtModel> get(const rt::Value& C, const rt::Value& lnks,
                                     const rt::Value& speedflow) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (sameValue(e.C, C) && sameValue(e.lnks, lnks) && sameValue(e.speedflow, speedflow)) {
          std::rotate(entries_.begin(), entries_.begin() + static_cast<long>(i),
                      entries_.begin() + static_cast<long>(i) + 1);
          return entries_.front().model;
        }
      }
    }
    auto model = std::make_shared<const TtModel>(C, lnks, speedflow);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert(entries_.begin(), Entry{C, lnks, speedflow, model});
    if (entries_.size() > kEntries) entries_.pop_back();
    return model;
  }

 private:
  static constexpr std::size_t kEntries = 2;
  struct Entry {
    rt::Value C, lnks, speedflow;
    std::shared_ptr<const TtModel> model;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace

rt::ValueList pelvo_ttfun(const rt::Value& volumes, const rt::Value& speeddat) {
  static ModelCache cache;
  const rt::Value none;
  const rt::Value& f = speeddat.isField("Speedfactvec") ? speeddat.field("Speedfactvec") : none;
  const rt::Value& d = speeddat.isField("Delayvec") ? speeddat.field("Delayvec") : none;
  const rt::Value& C = speeddat.field("C");
  const rt::Value& lnks = speeddat.field("lnks");
  const rt::Value& speedflow = speeddat.field("speedflow");
  // Storage is shared only by values that have any; the rest build their model each time.
  const bool cacheable = !C.isEmpty() && !lnks.isEmpty() && !speedflow.isEmpty();
  if (!cacheable) return ttcompute(C, lnks, speedflow, volumes, f, d);
  const std::shared_ptr<const TtModel> model = cache.get(C, lnks, speedflow);
  const std::vector<double> v = volumes.toDoubles();
  const std::vector<double> fv = f.toDoubles(), dv = d.toDoubles();
  rt::Value tt = rt::Value::zeros(v.size(), 1), ttsec = rt::Value::zeros(v.size(), 1);
  model->eval(v, fv, dv, tt.mutableData<double>(), ttsec.mutableData<double>());
  return {tt, ttsec};
}

}  // namespace pelmora
