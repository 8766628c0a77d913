#include "vokutils/lists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>

#include "runtime/text_codec.h"

namespace pelmora {

namespace {

// Ascending order with NaN after every number; equal elements keep their positions when used
// with a stable sort.
bool lessNanLast(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

struct Keyed {
  double v;
  std::size_t pos;  // 0-based position before sorting
};

// The non-NaN elements of `x` sorted ascending, equal ones in their order of position (NaN
// never matches, so it takes no part in the walk).
std::vector<Keyed> sortedWithPositions(std::span<const double> x) {
  std::vector<Keyed> out;
  out.reserve(x.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    if (!std::isnan(x[k])) out.push_back({x[k], k});
  std::sort(out.begin(), out.end(), [](const Keyed& a, const Keyed& b) {
    return a.v < b.v || (a.v == b.v && a.pos < b.pos);
  });
  return out;
}

// The merge pass over sorted `g` and sorted `H`; `hpos` gives the 1-based position in `h` of
// the k-th sorted element.
template <class HPos>
std::vector<std::size_t> mergeWalk(std::size_t ng, const std::vector<Keyed>& G,
                                   std::span<const double> H, HPos hpos) {
  std::vector<std::size_t> elm(ng, 0);
  std::size_t k = 0;
  for (const Keyed& e : G) {
    while (k < H.size() && H[k] < e.v) ++k;
    if (k < H.size() && H[k] == e.v) elm[e.pos] = hpos(k);
  }
  return elm;
}

rt::Value positionsColumn(const std::vector<std::size_t>& elm) {
  std::vector<double> d(elm.begin(), elm.end());
  return rt::Value::col(std::span<const double>(d));
}

std::u16string charRow(const rt::Value& v, std::size_t i) {
  const std::size_t r = v.rows(), c = v.numel() / r;
  std::u16string row(c, u' ');
  const char16_t* d = v.data<char16_t>();
  for (std::size_t j = 0; j < c; ++j) row[j] = d[j * r + i];
  return row;
}

rt::Value charMatrix16(const std::vector<std::u16string>& rows) {
  if (rows.empty()) return rt::Value::str("");
  std::size_t w = 0;
  for (const auto& r : rows) w = std::max(w, r.size());
  rt::Value v = rt::Value::zeros(rt::ClassId::Char, rt::Dims(rows.size(), w));
  char16_t* d = v.mutableData<char16_t>();
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < w; ++j) d[j * n + i] = j < rows[i].size() ? rows[i][j] : u' ';
  return v;
}

void addTextRows(const rt::Value& t, std::vector<std::u16string>& rows) {
  if (t.isEmpty()) {
    rows.emplace_back();
    return;
  }
  if (t.isCell()) {
    for (std::size_t i = 0; i < t.numel(); ++i) addTextRows(t.cellAt0(i), rows);
    return;
  }
  if (t.isChar()) {
    for (std::size_t i = 0; i < t.rows(); ++i) rows.push_back(charRow(t, i));
    return;
  }
  // Numbers stand for character codes, row by row.
  const std::size_t r = t.rows(), c = t.numel() / r;
  for (std::size_t i = 0; i < r; ++i) {
    std::u16string row(c, u' ');
    for (std::size_t j = 0; j < c; ++j) row[j] = static_cast<char16_t>(t.numAt0(j * r + i));
    rows.push_back(std::move(row));
  }
}

// Digits before the point of a non-negative value printed with `decimals` decimals.
std::size_t integerDigits(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::size_t n = 0;
  while (buf[n] >= '0' && buf[n] <= '9') ++n;
  if (n == 1 && buf[0] == '0') return 1;
  return std::max<std::size_t>(n, 1);
}

std::vector<std::string> formatColumn(const std::vector<double>& x, int N) {
  const std::size_t n = x.size();
  if (N < 0) {
    bool whole = true;
    for (double v : x)
      if (!std::isnan(v) && v != std::floor(v)) whole = false;
    N = whole ? 0 : 2;
  }
  bool allNan = true, anyNan = false, anyInf = false, anyNeg = false;
  double largest = 0;
  for (double v : x) {
    if (std::isnan(v)) {
      anyNan = true;
      continue;
    }
    allNan = false;
    if (v < 0) anyNeg = true;
    if (std::isinf(v)) {
      anyInf = true;  // infinities print as "Inf" and do not widen the digits
      continue;
    }
    largest = std::max(largest, std::fabs(v));
  }
  if (allNan) return std::vector<std::string>(n, "NaN");
  if (N == 0) largest = std::round(largest);
  const std::size_t ndigits = largest < 1 ? 1 : integerDigits(largest, N);
  std::size_t len = N == 0 ? ndigits : ndigits + 1 + static_cast<std::size_t>(N);
  if (len < 3 && (anyNan || anyInf)) len = 3;
  std::vector<std::string> out;
  out.reserve(n);
  char buf[400];
  for (double v : x) {
    std::string cell;
    if (std::isnan(v) || std::isinf(v)) {
      cell = std::string(len - 3, ' ') + (std::isnan(v) ? "NaN" : "Inf");
    } else {
      const double a = std::fabs(v);
      if (N == 0 && a < 9007199254740992.0) {
        // Whole numbers below 2^53 by hand: lists of 100,000 IDs are formatted at every refresh.
        std::uint64_t u = static_cast<std::uint64_t>(std::round(a));
        char digits[24];
        std::size_t k = 0;
        do {
          digits[k++] = static_cast<char>('0' + u % 10);
          u /= 10;
        } while (u != 0);
        cell.assign(len > k ? len - k : 0, ' ');
        while (k > 0) cell.push_back(digits[--k]);
      } else {
        if (N == 0)
          std::snprintf(buf, sizeof buf, "%*.0f", static_cast<int>(len), std::round(a));
        else
          std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(len), N, a);
        cell = buf;
      }
    }
    if (anyNeg) cell += (v < 0 ? '-' : ' ');
    out.push_back(std::move(cell));
  }
  return out;
}

}  // namespace

std::vector<std::size_t> is_in(std::span<const double> g, std::span<const double> h) {
  if (g.empty()) return {};
  const auto hs = sortedWithPositions(h);
  std::vector<double> H(hs.size());
  for (std::size_t k = 0; k < hs.size(); ++k) H[k] = hs[k].v;
  return mergeWalk(g.size(), sortedWithPositions(g), std::span<const double>(H),
                   [&](std::size_t k) { return hs[k].pos + 1; });
}

std::vector<std::size_t> is_in_sorted(std::span<const double> g, std::span<const double> H,
                                      std::span<const double> Hindx) {
  if (g.empty()) return {};
  return mergeWalk(g.size(), sortedWithPositions(g), H,
                   [&](std::size_t k) { return static_cast<std::size_t>(Hindx[k]); });
}

rt::Value is_in(const rt::Value& g, const rt::Value& h) {
  if (g.isEmpty()) return rt::Value();
  const auto gd = g.toDoubles(), hd = h.toDoubles();
  return positionsColumn(is_in(std::span<const double>(gd), std::span<const double>(hd)));
}

rt::Value is_in(const rt::Value& g, const rt::Value& /*h*/, const rt::Value& H,
                const rt::Value& Hindx) {
  if (g.isEmpty()) return rt::Value();
  const auto gd = g.toDoubles(), Hd = H.toDoubles(), Id = Hindx.toDoubles();
  if (Hd.size() != Id.size()) throw rt::Error("sorted values and their positions must match");
  return positionsColumn(is_in_sorted(gd, Hd, Id));
}

rt::Value row_is_in(const rt::Value& g, const rt::Value& h) {
  if (g.isEmpty()) return rt::Value();
  if (g.cols() != h.cols()) throw rt::Error("width of first and second argument must match");
  const std::size_t gr = g.rows(), hr = h.rows(), c = g.cols(), n = gr + hr;
  // Stacked rows, g's first, then h's, stored row by row.
  std::vector<double> t(n * c);
  const auto gd = g.toDoubles(), hd = h.toDoubles();
  for (std::size_t j = 0; j < c; ++j) {
    for (std::size_t i = 0; i < gr; ++i) t[i * c + j] = gd[j * gr + i];
    for (std::size_t i = 0; i < hr; ++i) t[(gr + i) * c + j] = hd[j * hr + i];
  }
  auto at = [&](std::size_t row, std::size_t col) { return t[row * c + col]; };
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Ties are broken by stacked position, which keeps equal rows in their stacked order.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const double* ra = &t[a * c];
    const double* rb = &t[b * c];
    for (std::size_t j = 0; j < c; ++j) {
      if (lessNanLast(ra[j], rb[j])) return true;
      if (lessNanLast(rb[j], ra[j])) return false;
    }
    return a < b;
  });
  std::vector<std::size_t> elm(gr, 0);
  std::size_t nexth = 0;  // position in `order` of the h row compared against; 0 = none yet
  bool haveNext = false;
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t row = order[p];
    if (row >= gr) continue;
    if (!haveNext || p > nexth) {
      std::size_t q = std::max(p + 1, haveNext ? nexth + 1 : 0);
      while (q < n && order[q] < gr) ++q;
      if (q >= n) break;  // no h row after this one: the remaining g rows keep 0
      nexth = q;
      haveNext = true;
    }
    const std::size_t hrow = order[nexth];
    bool equal = true;
    for (std::size_t j = 0; j < c && equal; ++j) equal = at(row, j) == at(hrow, j);
    if (equal) elm[row] = hrow - gr + 1;
  }
  return positionsColumn(elm);
}

rt::Value strvscat(const rt::ValueList& parts) {
  std::vector<std::u16string> rows;
  for (const auto& p : parts) addTextRows(p, rows);
  return charMatrix16(rows);
}

rt::Value column(const rt::Value& M, std::size_t n) {
  if (n < 1 || M.cols() < n) return rt::Value();
  const std::size_t r = M.rows();
  if (M.isCell()) {
    rt::ValueList items;
    for (std::size_t i = 0; i < r; ++i) items.push_back(M.cellAt0((n - 1) * r + i));
    return rt::Value::cellArray(rt::Dims(r, 1), std::move(items));
  }
  rt::ClassId cls = M.isSparse() ? rt::ClassId::Double : M.classId();
  rt::Value out = rt::Value::zeros(cls, rt::Dims(r, 1));
  for (std::size_t i = 0; i < r; ++i) out.setNumAt0(i, M.numAt0((n - 1) * r + i));
  return out;
}

std::string texslash(std::string_view str) {
  std::string out;
  out.reserve(str.size() + 8);
  for (char ch : str) {
    if (ch == '\\' || ch == '_') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

rt::Value texslash(const rt::Value& str) {
  if (str.isEmpty()) return str;
  std::u16string out;
  for (char16_t ch : str.toU16()) {
    if (ch == u'\\' || ch == u'_') out.push_back(u'\\');
    out.push_back(ch);
  }
  return rt::Value::str16(out);
}

rt::Value real2str(const rt::Value& X, int N) {
  if (X.isEmpty()) return rt::Value::str("");
  const std::size_t r = X.rows(), c = X.numel() / r;
  const auto d = X.toDoubles();
  std::vector<std::string> rows(r);
  for (std::size_t j = 0; j < c; ++j) {
    std::vector<double> col(d.begin() + static_cast<long>(j * r),
                            d.begin() + static_cast<long>((j + 1) * r));
    const auto cells = formatColumn(col, N);
    for (std::size_t i = 0; i < r; ++i) {
      if (j > 0) rows[i] += ' ';
      rows[i] += cells[i];
    }
  }
  return rt::Value::charMatrix(rows);
}

}  // namespace pelmora
