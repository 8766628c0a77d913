/*
 * Stores array values behind a shared payload, with elements in column order and the size kept
 * apart from the data. Readers use the payload directly; in-place writers go through
 * mutablePayload, which first copies a payload that other values share, so a change stays within
 * one value. Number classes pack elements into 8-byte words, cells and structures keep nested
 * values in one list, and sparse matrices keep compressed columns. numAt0 and setNumAt0 carry
 * numbers between these stores and double whatever the class. Methods with 0 in their name count
 * from zero; checkedLinear and checkedRC turn one-based indexes into such positions.
 */
#include "runtime/value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "runtime/text_codec.h"

namespace rt {

// ---- classes ------------------------------------------------------------------------------------

const char* className(ClassId c) {
  switch (c) {
    case ClassId::Double:
      return "double";
    case ClassId::Single:
      return "single";
    case ClassId::Logical:
      return "logical";
    case ClassId::Char:
      return "char";
    case ClassId::Int8:
      return "int8";
    case ClassId::UInt8:
      return "uint8";
    case ClassId::Int16:
      return "int16";
    case ClassId::UInt16:
      return "uint16";
    case ClassId::Int32:
      return "int32";
    case ClassId::UInt32:
      return "uint32";
    case ClassId::Int64:
      return "int64";
    case ClassId::UInt64:
      return "uint64";
    case ClassId::Cell:
      return "cell";
    case ClassId::Struct:
      return "struct";
    // A sparse matrix reports the class of its elements, so error messages built from className()
    // also say "double" for it.
    case ClassId::Sparse:
      return "double";
    case ClassId::Function:
      return "function_handle";
  }
  return "unknown";
}

// Bytes per element in the packed buffer. Characters take 2 because texts are held as UTF-16
// units. Classes without a packed buffer give 0, which as() uses to refuse them as conversion
// targets.
std::size_t elementSize(ClassId c) {
  switch (c) {
    case ClassId::Double:
    case ClassId::Int64:
    case ClassId::UInt64:
      return 8;
    case ClassId::Single:
    case ClassId::Int32:
    case ClassId::UInt32:
      return 4;
    case ClassId::Char:
    case ClassId::Int16:
    case ClassId::UInt16:
      return 2;
    case ClassId::Logical:
    case ClassId::Int8:
    case ClassId::UInt8:
      return 1;
    default:
      return 0;
  }
}

// A range test on the enumerator order: the integer classes must stay contiguous in ClassId, from
// Int8 to UInt64.
bool isIntegerClass(ClassId c) {
  return c >= ClassId::Int8 && c <= ClassId::UInt64;
}

bool isNumericClass(ClassId c) {
  return c == ClassId::Double || c == ClassId::Single || isIntegerClass(c) || c == ClassId::Sparse;
}

// ---- dimensions
// ----------------------------------------------------------------------------------

Dims::Dims(std::initializer_list<std::size_t> l)
    : Dims(std::span<const std::size_t>(l.begin(), l.size())) {}

// At least two dimensions are kept, so an empty list gives 0x0. The first four sizes sit in the
// fixed array and the rest go to more_, which spares ordinary arrays a heap allocation.
Dims::Dims(std::span<const std::size_t> l)
    : n_(std::max<std::size_t>(2, l.size())), d_{0, 0, 0, 0} {
  if (l.size() == 1) {  // a single size means a square, as zeros(n) does
    d_[0] = d_[1] = l[0];
    return;
  }
  for (std::size_t k = 0; k < l.size(); ++k) {
    if (k < 4)
      d_[k] = l[k];
    else
      more_.push_back(l[k]);
  }
  normalise();
}

// Drops trailing sizes of 1 beyond the second, so equal shapes have one representation: 3x1x1
// becomes 3x1. operator== compares the number of dimensions first and depends on this.
void Dims::normalise() {
  while (n_ > 2 && (*this)[n_ - 1] == 1) {
    // more_ holds only the sizes from the fifth on, so it shrinks only while n_ is above 4. For
    // 2x3x1x1x1 it loses its single entry and the next two steps just lower n_.
    if (n_ > 4) more_.pop_back();
    --n_;
  }
}

std::size_t Dims::operator[](std::size_t k) const {
  // Dimensions past the last one count as 1, so callers may ask for any k without checking
  // ndims().
  if (k >= n_) return 1;
  return k < 4 ? d_[k] : more_[k - 4];
}

// One zero size makes the whole product 0, so such an array is empty whatever its other sizes are.
std::size_t Dims::numel() const {
  std::size_t n = 1;
  for (std::size_t k = 0; k < n_; ++k) n *= (*this)[k];
  return n;
}

std::vector<std::size_t> Dims::toVector() const {
  std::vector<std::size_t> v(n_);
  for (std::size_t k = 0; k < n_; ++k) v[k] = (*this)[k];
  return v;
}

bool Dims::operator==(const Dims& o) const {
  if (n_ != o.n_) return false;
  for (std::size_t k = 0; k < n_; ++k)
    if ((*this)[k] != o[k]) return false;
  return true;
}

std::string Dims::toString() const {
  std::string s;
  for (std::size_t k = 0; k < n_; ++k) {
    if (k) s += 'x';
    s += std::to_string((*this)[k]);
  }
  return s;
}

// ---- construction
// --------------------------------------------------------------------------------

namespace {

// A zero-filled buffer of n elements, counted in whole 8-byte words: three characters need 6
// bytes, and (6 + 7) / 8 gives one word. Whole words keep the start aligned for the widest element
// type.
std::shared_ptr<Value::Payload> denseBuffer(ClassId c, std::size_t n) {
  auto p = std::make_shared<Value::Payload>();
  std::size_t bytes = n * elementSize(c);
  p->bytes.assign((bytes + 7) / 8, 0);
  return p;
}

// Double to integer: NaN becomes 0, halves round away from zero, and values out of range stop at
// the nearest limit. For std::int8_t, 2.5 gives 3 and -200.4 gives -128.
template <class T>
T saturate(double x) {
  if (std::isnan(x)) return 0;
  double r = std::round(x);
  // The limits are tested before the cast, since casting an out-of-range double is undefined. The
  // largest std::int64_t becomes 2^63 as a double, so >= is needed to catch exactly 2^63, which
  // does not fit.
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

}  // namespace

Value::Value() : cls_(ClassId::Double), dims_(0, 0), payload_(denseBuffer(ClassId::Double, 0)) {}

Value::Value(double x, int)
    : cls_(ClassId::Double), dims_(1, 1), payload_(denseBuffer(ClassId::Double, 1)) {
  std::memcpy(payload_->bytes.data(), &x, sizeof x);
}

Value::Value(bool b)
    : cls_(ClassId::Logical), dims_(1, 1), payload_(denseBuffer(ClassId::Logical, 1)) {
  reinterpret_cast<std::uint8_t*>(payload_->bytes.data())[0] = b ? 1 : 0;
}

Value::Value(const char* s) : Value(str(s)) {}
Value::Value(const std::string& s) : Value(str(s)) {}
Value::Value(std::string_view s) : Value(str(s)) {}

// The starting value of each class: zeros for packed classes, 0x0 doubles in each cell, a
// structure without fields, or a sparse matrix with no stored entries.
Value Value::zeros(ClassId c, const Dims& d) {
  std::size_t n = d.numel();
  if (c == ClassId::Cell) {
    auto p = std::make_shared<Payload>();
    p->cells.resize(n);
    return Value(c, d, p);
  }
  if (c == ClassId::Struct) {
    return Value(c, d, std::make_shared<Payload>());
  }
  if (c == ClassId::Sparse) {
    if (d.ndims() != 2) throw Error("Sparse arrays must be two-dimensional.");
    auto p = std::make_shared<Payload>();
    p->sparse.rows = d.rows();
    p->sparse.cols = d.cols();
    // Even with no entries the column starts need cols + 1 zeros, because readers look at jc[c]
    // and jc[c + 1] for each column.
    p->sparse.jc.assign(d.cols() + 1, 0);
    return Value(c, d, p);
  }
  if (c == ClassId::Function) throw Error("Cannot create an array of function handles.");
  return Value(c, d, denseBuffer(c, n));
}

// For callers that fill the array themselves: each element must be written before it is read.
// Classes that are not packed hold objects that have to be constructed, so they fall back to
// zeros().
Value Value::uninitialised(ClassId c, const Dims& d) {
  if (c == ClassId::Cell || c == ClassId::Struct || c == ClassId::Sparse || c == ClassId::Function)
    return zeros(c, d);
  auto p = std::make_shared<Payload>();
  const std::size_t words = (d.numel() * elementSize(c) + 7) / 8;
  p->bytes.resize(words);
  // The bytes after the last element stay defined.
  if (words) p->bytes.back() = 0;
  return Value(c, d, p);
}

Value Value::scalar(double x, ClassId c) {
  if (c == ClassId::Double) return Value(x, 0);
  // Other classes go through as(), so the number is converted by that class's rules: 300 as UInt8
  // gives 255.
  return Value(x, 0).as(c);
}

Value Value::row(std::initializer_list<double> l) {
  return row(std::span<const double>(l.begin(), l.size()));
}
Value Value::col(std::initializer_list<double> l) {
  return col(std::span<const double>(l.begin(), l.size()));
}

Value Value::row(std::span<const double> l) {
  Value v = zeros(ClassId::Double, Dims(1, l.size()));
  if (!l.empty()) std::memcpy(v.mutableData<double>(), l.data(), l.size() * sizeof(double));
  return v;
}

Value Value::col(std::span<const double> l) {
  Value v = row(l);
  // A row and a column of the same numbers have identical bytes, so only the size changes.
  v.dims_ = Dims(l.size(), 1);
  return v;
}

// Takes the rows as written and stores them by column: {{1, 2}, {3, 4}} lands in memory as 1, 3,
// 2, 4. The first row sets the width and the others must match it.
Value Value::matrix(std::initializer_list<std::initializer_list<double>> rs) {
  std::size_t r = rs.size();
  std::size_t c = r ? rs.begin()->size() : 0;
  Value v = zeros(ClassId::Double, Dims(r, c));
  double* d = v.mutableData<double>();
  std::size_t i = 0;
  for (const auto& rowList : rs) {
    if (rowList.size() != c)
      throw Error("Dimensions of matrices being concatenated are not consistent.");
    std::size_t j = 0;
    for (double x : rowList) d[j++ * r + i] = x;
    ++i;
  }
  return v;
}

// The data must already be in column order, since it is copied as one block.
Value Value::matrix(std::size_t r, std::size_t c, std::span<const double> colMajor) {
  if (colMajor.size() != r * c) throw Error("Matrix data does not match its size.");
  Value v = zeros(ClassId::Double, Dims(r, c));
  if (!colMajor.empty())
    std::memcpy(v.mutableData<double>(), colMajor.data(), colMajor.size() * sizeof(double));
  return v;
}

Value Value::fromEigen(const Eigen::MatrixXd& m) {
  // Eigen's MatrixXd stores by column by default, so its memory can be passed on without
  // reordering.
  return matrix(static_cast<std::size_t>(m.rows()), static_cast<std::size_t>(m.cols()),
                std::span<const double>(m.data(), static_cast<std::size_t>(m.size())));
}

Value Value::logical(bool b) {
  return Value(b);
}

Value Value::logicalArray(const Dims& d, std::span<const bool> colMajor) {
  if (colMajor.size() != d.numel()) throw Error("Logical data does not match its size.");
  Value v = zeros(ClassId::Logical, d);
  std::uint8_t* p = v.mutableData<std::uint8_t>();
  for (std::size_t i = 0; i < colMajor.size(); ++i) p[i] = colMajor[i] ? 1 : 0;
  return v;
}

Value Value::str(std::string_view utf8) {
  return str16(utf8ToU16(utf8));
}

Value Value::str16(std::u16string_view s) {
  // The run-time's '' is 0x0; a non-empty text is a 1xN row.
  Value v = zeros(ClassId::Char, s.empty() ? Dims(0, 0) : Dims(1, s.size()));
  if (!s.empty()) std::memcpy(v.mutableData<char16_t>(), s.data(), s.size() * sizeof(char16_t));
  return v;
}

// One row per text, padded with blanks to the longest. The width counts UTF-16 units after
// conversion, not UTF-8 bytes, so accented letters do not widen the matrix.
Value Value::charMatrix(const std::vector<std::string>& rs) {
  std::vector<std::u16string> u;
  std::size_t w = 0;
  for (const auto& r : rs) {
    u.push_back(utf8ToU16(r));
    w = std::max(w, u.back().size());
  }
  Value v = zeros(ClassId::Char, Dims(u.size(), u.empty() ? 0 : w));
  char16_t* d = v.mutableData<char16_t>();
  // Row i, column j lies at j * rows + i: "ab" and "c" are stored as a, c, b, blank.
  for (std::size_t i = 0; i < u.size(); ++i)
    for (std::size_t j = 0; j < w; ++j) d[j * u.size() + i] = j < u[i].size() ? u[i][j] : u' ';
  return v;
}

Value Value::cellArray(const Dims& d, ValueList items) {
  if (items.size() != d.numel()) throw Error("Cell data does not match its size.");
  auto p = std::make_shared<Payload>();
  p->cells = std::move(items);
  return Value(ClassId::Cell, d, p);
}

// No items give a 0x0 cell rather than 1x0; cellCol does the same. The count is taken first
// because items is moved away in the call.
Value Value::cellRow(ValueList items) {
  std::size_t n = items.size();
  return cellArray(Dims(n ? 1 : 0, n), std::move(items));
}

Value Value::cellCol(ValueList items) {
  std::size_t n = items.size();
  return cellArray(Dims(n, n ? 1 : 0), std::move(items));
}

Value Value::cellstr(const std::vector<std::string>& texts) {
  ValueList items;
  items.reserve(texts.size());
  for (const auto& t : texts) items.emplace_back(str(t));
  return cellCol(std::move(items));
}

Value Value::record(std::initializer_list<std::pair<std::string, Value>> fields) {
  return record(std::vector<std::pair<std::string, Value>>(fields));
}

// Builds a 1x1 structure, in which cells[k] is the value of fields[k]. A repeated name keeps its
// first place and takes the last value: a=1, b=2, a=3 gives a=3, b=2.
Value Value::record(const std::vector<std::pair<std::string, Value>>& fields) {
  auto p = std::make_shared<Payload>();
  for (const auto& [name, value] : fields) {
    auto it = std::find(p->fields.begin(), p->fields.end(), name);
    if (it != p->fields.end()) {
      p->cells[static_cast<std::size_t>(it - p->fields.begin())] = value;
      continue;
    }
    p->fields.push_back(name);
    p->cells.push_back(value);
  }
  return Value(ClassId::Struct, Dims(1, 1), p);
}

// Cells are grouped by element, so field f of element e is at e * fields + f. With two fields, the
// first field of element 1 is cell 2. The names are taken as given, without a test for repeats.
Value Value::structArray(const Dims& d, const std::vector<std::string>& fields) {
  auto p = std::make_shared<Payload>();
  p->fields = fields;
  p->cells.resize(d.numel() * fields.size());
  return Value(ClassId::Struct, d, p);
}

// Takes over compressed columns: entries jc[j] to jc[j + 1] - 1 belong to column j, with row
// numbers in ir and values in pr. Stored zeros are accepted, so the number of entries may exceed
// the number of nonzeros.
Value Value::sparse(SparseData s) {
  if (s.jc.size() != s.cols + 1 || s.ir.size() != s.pr.size() || s.jc.back() != s.ir.size())
    throw Error("Invalid sparse matrix data.");
  for (std::size_t j = 0; j < s.cols; ++j) {
    if (s.jc[j] > s.jc[j + 1]) throw Error("Invalid sparse matrix data.");
    for (std::size_t k = s.jc[j]; k < s.jc[j + 1]; ++k) {
      // Rows must rise strictly within a column. numAt0 finds entries by binary search and needs
      // the order; strictness also rules out two entries for one position.
      if (s.ir[k] >= s.rows || (k > s.jc[j] && s.ir[k] <= s.ir[k - 1]))
        throw Error("Invalid sparse matrix data.");
    }
  }
  // The size is read before s is moved into the payload.
  Dims d(s.rows, s.cols);
  auto p = std::make_shared<Payload>();
  p->sparse = std::move(s);
  return Value(ClassId::Sparse, d, p);
}

Value Value::function(FunctionRef f) {
  auto p = std::make_shared<Payload>();
  p->function = std::move(f);
  return Value(ClassId::Function, Dims(1, 1), p);
}

// ---- size
// ------------------------------------------------------------------------------------------

bool Value::isString() const {
  // A text is a single row, or an empty two-dimensional char array of any shape, such as 0x0 or
  // 3x0.
  return cls_ == ClassId::Char && ndims() == 2 && (rows() == 1 || numel() == 0);
}

// A cell array without cells counts as a list of texts, since no cell contradicts it.
bool Value::isCellstr() const {
  if (cls_ != ClassId::Cell) return false;
  for (const auto& c : payload().cells)
    if (!c.isString()) return false;
  return true;
}

// Other than for sparse matrices, only the size changes, because column order gives each element
// the same linear position in the new shape.
void Value::reshape(const Dims& d) {
  if (d.numel() != numel()) throw Error("To RESHAPE the number of elements must not change.");
  if (cls_ == ClassId::Sparse) {
    if (d == dims_) return;
    // Rebuild the column structure for the new shape.
    const SparseData& s = sparseData();
    // Entries are gathered by column with rising rows, so their linear positions rise too. That
    // order carries over to the new shape and satisfies the check in sparse() without sorting.
    std::vector<std::pair<std::size_t, double>> nz;  // linear index, value
    for (std::size_t j = 0; j < s.cols; ++j)
      for (std::size_t k = s.jc[j]; k < s.jc[j + 1]; ++k)
        nz.emplace_back(j * s.rows + s.ir[k], s.pr[k]);
    SparseData n;
    n.rows = d.rows();
    n.cols = d.cols();
    n.logical = s.logical;
    n.jc.assign(n.cols + 1, 0);
    for (auto& [lin, val] : nz) {
      // Counts entries per column, one slot ahead, for the running sum below. From 2x3 to 3x2,
      // positions 1 and 4 fall in row 1 of columns 0 and 1; the counts 0, 1, 1 then sum to the
      // starts 0, 1, 2.
      ++n.jc[lin / n.rows + 1];
      n.ir.push_back(lin % n.rows);
      n.pr.push_back(val);
    }
    for (std::size_t j = 0; j < n.cols; ++j) n.jc[j + 1] += n.jc[j];
    *this = sparse(std::move(n));
    return;
  }
  dims_ = d;
}

// ---- numbers
// ---------------------------------------------------------------------------------------

Value::Payload& Value::mutablePayload() {
  // Copy on write: a payload held by another value is duplicated before it is handed out for
  // change. Pointers taken earlier through data() may then refer to the old payload, so fetch them
  // again after a write. Nested values in the copy still share their own payloads until they are
  // written.
  if (!payload_)
    payload_ = std::make_shared<Payload>();
  else if (payload_.use_count() > 1)
    payload_ = std::make_shared<Payload>(*payload_);
  return *payload_;
}

// The class is not checked against T: the caller must ask for the type the class stores, such as
// std::uint8_t for logicals and char16_t for characters.
template <class T>
const T* Value::data() const {
  return reinterpret_cast<const T*>(payload_->bytes.data());
}

template <class T>
T* Value::mutableData() {
  return reinterpret_cast<T*>(mutablePayload().bytes.data());
}

// The two templates are defined in this source file, so other sources can link only to the element
// types instantiated here. A new element type needs its own line.
#define PELMORA_INSTANTIATE(T)              \
  template const T* Value::data<T>() const; \
  template T* Value::mutableData<T>();
PELMORA_INSTANTIATE(double)
PELMORA_INSTANTIATE(float)
PELMORA_INSTANTIATE(std::uint8_t)
PELMORA_INSTANTIATE(std::int8_t)
PELMORA_INSTANTIATE(char16_t)
PELMORA_INSTANTIATE(std::int16_t)
PELMORA_INSTANTIATE(std::uint16_t)
PELMORA_INSTANTIATE(std::int32_t)
PELMORA_INSTANTIATE(std::uint32_t)
PELMORA_INSTANTIATE(std::int64_t)
PELMORA_INSTANTIATE(std::uint64_t)
#undef PELMORA_INSTANTIATE

double Value::numAt0(std::size_t i) const {
  // The position is not checked here; callers keep i below numel().
  const void* b = payload_->bytes.data();
  switch (cls_) {
    case ClassId::Double:
      return static_cast<const double*>(b)[i];
    case ClassId::Single:
      return static_cast<const float*>(b)[i];
    case ClassId::Logical:
      return static_cast<const std::uint8_t*>(b)[i];
    case ClassId::Char:
      return static_cast<const char16_t*>(b)[i];
    case ClassId::Int8:
      return static_cast<const std::int8_t*>(b)[i];
    case ClassId::UInt8:
      return static_cast<const std::uint8_t*>(b)[i];
    case ClassId::Int16:
      return static_cast<const std::int16_t*>(b)[i];
    case ClassId::UInt16:
      return static_cast<const std::uint16_t*>(b)[i];
    case ClassId::Int32:
      return static_cast<const std::int32_t*>(b)[i];
    case ClassId::UInt32:
      return static_cast<const std::uint32_t*>(b)[i];
    case ClassId::Int64:
      // A double holds whole numbers exactly up to 2^53, so larger 64-bit integers may be rounded:
      // 9007199254740993 reads as 9007199254740992.
      return static_cast<double>(static_cast<const std::int64_t*>(b)[i]);
    case ClassId::UInt64:
      return static_cast<double>(static_cast<const std::uint64_t*>(b)[i]);
    case ClassId::Sparse: {
      const SparseData& s = sparseData();
      // Splits the linear position into row and column: in a 3x2 matrix, position 4 is row 1 of
      // column 1. The search then covers that column's entries only, and a position without an
      // entry reads as 0.
      std::size_t r = i % s.rows, c = i / s.rows;
      auto first = s.ir.begin() + static_cast<long>(s.jc[c]);
      auto last = s.ir.begin() + static_cast<long>(s.jc[c + 1]);
      auto it = std::lower_bound(first, last, r);
      if (it != last && *it == r) return s.pr[static_cast<std::size_t>(it - s.ir.begin())];
      return 0.0;
    }
    default:
      throw Error(std::string("Conversion to double from ") + className() + " is not possible.");
  }
}

void Value::setNumAt0(std::size_t i, double x) {
  // The payload is made private before the write, so other values keep their numbers. The class
  // stays as it is and x is fitted to it.
  void* b = mutablePayload().bytes.data();
  switch (cls_) {
    case ClassId::Double:
      static_cast<double*>(b)[i] = x;
      return;
    case ClassId::Single:
      static_cast<float*>(b)[i] = static_cast<float>(x);
      return;
    case ClassId::Logical:
      // A logical has no way to express NaN, so it raises, whereas the integer classes turn NaN
      // into 0.
      if (std::isnan(x)) throw Error("NaN's cannot be converted to logicals.");
      static_cast<std::uint8_t*>(b)[i] = x != 0;
      return;
    case ClassId::Char:
      // Character codes are limited to one UTF-16 unit: 70000 is stored as 65535 and a negative
      // number as 0.
      static_cast<char16_t*>(b)[i] = saturate<std::uint16_t>(x);
      return;
    case ClassId::Int8:
      static_cast<std::int8_t*>(b)[i] = saturate<std::int8_t>(x);
      return;
    case ClassId::UInt8:
      static_cast<std::uint8_t*>(b)[i] = saturate<std::uint8_t>(x);
      return;
    case ClassId::Int16:
      static_cast<std::int16_t*>(b)[i] = saturate<std::int16_t>(x);
      return;
    case ClassId::UInt16:
      static_cast<std::uint16_t*>(b)[i] = saturate<std::uint16_t>(x);
      return;
    case ClassId::Int32:
      static_cast<std::int32_t*>(b)[i] = saturate<std::int32_t>(x);
      return;
    case ClassId::UInt32:
      static_cast<std::uint32_t*>(b)[i] = saturate<std::uint32_t>(x);
      return;
    case ClassId::Int64:
      static_cast<std::int64_t*>(b)[i] = saturate<std::int64_t>(x);
      return;
    case ClassId::UInt64:
      static_cast<std::uint64_t*>(b)[i] = saturate<std::uint64_t>(x);
      return;
    default:
      throw Error(std::string("Cannot store a number in a value of class ") + className() + ".");
  }
}

double Value::scalarValue() const {
  if (numel() != 1) throw Error("Expected a scalar value");
  return numAt0(0);
}

// The condition of an if: true when the array is not empty and no element is zero.
bool Value::isTrue() const {
  if (isEmpty()) return false;
  if (cls_ == ClassId::Sparse) {
    // Positions without an entry are zeros, so the matrix is true only when the entries cover it
    // completely. Stored zeros are left out of the count.
    const SparseData& s = sparseData();
    std::size_t nz = 0;
    for (double x : s.pr) nz += x != 0;
    return nz == numel();
  }
  for (std::size_t i = 0, n = numel(); i < n; ++i) {
    double x = numAt0(i);
    if (std::isnan(x)) throw Error("NaN's cannot be converted to logicals.");
    if (x == 0) return false;
  }
  return true;
}

// Same test, with what added in brackets to the error message so the user can tell which condition
// failed.
bool Value::isTrue(std::string_view what) const {
  try {
    return isTrue();
  } catch (const Error& e) {
    throw Error(e.message() + " (" + std::string(what) + ")");
  }
}

std::vector<double> Value::toDoubles() const {
  std::size_t n = numel();
  std::vector<double> out(n);
  if (cls_ == ClassId::Double) {
    if (n) std::memcpy(out.data(), data<double>(), n * sizeof(double));
  } else if (cls_ == ClassId::Sparse) {
    // The vector starts as zeros, so only the stored entries have to be placed. This takes one
    // pass instead of a search per element.
    const SparseData& s = sparseData();
    for (std::size_t j = 0; j < s.cols; ++j)
      for (std::size_t k = s.jc[j]; k < s.jc[j + 1]; ++k) out[j * s.rows + s.ir[k]] = s.pr[k];
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = numAt0(i);
  }
  return out;
}

Eigen::MatrixXd Value::toEigen() const {
  if (ndims() != 2) throw Error("Expected a two-dimensional matrix.");
  std::vector<double> d = toDoubles();
  // The map only views the local vector; converting it to the returned MatrixXd copies the numbers
  // before the vector is freed.
  return Eigen::Map<Eigen::MatrixXd>(d.data(), static_cast<long>(rows()),
                                     static_cast<long>(cols()));
}

// A view without a copy, so only true doubles qualify. It points into this value's buffer and must
// not be used after that buffer is replaced or freed.
Eigen::Map<const Eigen::MatrixXd> Value::eigen() const {
  if (cls_ != ClassId::Double || ndims() != 2)
    throw Error("Expected a two-dimensional double matrix.");
  return {data<double>(), static_cast<long>(rows()), static_cast<long>(cols())};
}

Eigen::Map<Eigen::MatrixXd> Value::eigenMut() {
  if (cls_ != ClassId::Double || ndims() != 2)
    throw Error("Expected a two-dimensional double matrix.");
  // mutableData separates a shared payload first, so writes through the map do not show in values
  // that shared it before. A value that comes to share the payload while the map is in use would
  // see them.
  return {mutableData<double>(), static_cast<long>(rows()), static_cast<long>(cols())};
}

// Conversion through double, element by element, with setNumAt0 applying the rounding and limits
// of the target class.
Value Value::as(ClassId target) const {
  // Nothing to convert: the result shares this payload until one of the two is written.
  if (target == cls_) return *this;
  if (target == ClassId::Sparse) {
    if (ndims() != 2) throw Error("Sparse arrays must be two-dimensional.");
    SparseData s;
    s.rows = rows();
    s.cols = cols();
    s.logical = cls_ == ClassId::Logical;
    s.jc.assign(s.cols + 1, 0);
    for (std::size_t j = 0; j < s.cols; ++j) {
      for (std::size_t i = 0; i < s.rows; ++i) {
        double x = numAt0(j * s.rows + i);
        // NaN differs from 0 and is therefore stored. For [0 5; 7 0] the scan by column gives rows
        // 1, 0, values 7, 5 and column starts 0, 1, 2.
        if (x != 0) {
          s.ir.push_back(i);
          s.pr.push_back(x);
        }
      }
      s.jc[j + 1] = s.ir.size();
    }
    return sparse(std::move(s));
  }
  // Cell, structure and function targets have element size 0 and are refused here; a sparse target
  // has already been handled above.
  if (elementSize(target) == 0 || (!isDenseNumberLike() && cls_ != ClassId::Sparse))
    throw Error(std::string("Conversion to ") + rt::className(target) + " from " + className() +
                " is not possible.");
  Value out = zeros(target, dims_);
  std::size_t n = numel();
  if (cls_ == ClassId::Sparse) {
    // Expanded once up front, since numAt0 would search a column for each element.
    std::vector<double> d = toDoubles();
    for (std::size_t i = 0; i < n; ++i) out.setNumAt0(i, d[i]);
  } else if (cls_ == ClassId::Int64 || cls_ == ClassId::UInt64) {
    // Keep 64-bit integers exact when converting between the two 64-bit classes.
    for (std::size_t i = 0; i < n; ++i) out.setNumAt0(i, numAt0(i));
  } else {
    for (std::size_t i = 0; i < n; ++i) out.setNumAt0(i, numAt0(i));
  }
  return out;
}

// ---- text
// --------------------------------------------------------------------------------------------

std::u16string Value::toU16() const {
  if (cls_ != ClassId::Char) throw Error("Expected a text value.");
  // Tested before the shape, so an empty char array gives an empty text even when it is not a
  // single row.
  if (isEmpty()) return {};
  if (rows() != 1 || ndims() != 2) throw Error("Expected a single line of text.");
  return std::u16string(data<char16_t>(), numel());
}

std::string Value::toString() const {
  return u16ToUtf8(toU16());
}

std::vector<std::string> Value::charRows() const {
  if (cls_ != ClassId::Char) throw Error("Expected a text value.");
  std::vector<std::string> out;
  // With no rows there are no texts, but a 2x0 array goes on and gives two empty ones.
  if (isEmpty() && rows() == 0) return out;
  // Columns are counted over all further dimensions, so the pages of a 2x3x2 array stand side by
  // side as rows of 6 characters. Trailing blanks are kept.
  std::size_t r = rows(), c = numel() / std::max<std::size_t>(r, 1);
  const char16_t* d = data<char16_t>();
  for (std::size_t i = 0; i < r; ++i) {
    std::u16string row(c, u' ');
    for (std::size_t j = 0; j < c; ++j) row[j] = d[j * r + i];
    out.push_back(u16ToUtf8(row));
  }
  return out;
}

std::vector<std::string> Value::cellTexts() const {
  if (cls_ != ClassId::Cell) throw Error("Expected a cell array of texts.");
  std::vector<std::string> out;
  for (const auto& c : payload().cells) {
    if (!c.isChar()) throw Error("Expected a cell array of texts.");
    auto rs = c.charRows();
    // A cell with several rows contributes only its first, and a 0x0 one an empty text, so the
    // result has one entry per cell.
    out.push_back(rs.empty() ? std::string() : rs.front());
  }
  return out;
}

// ---- cells
// -------------------------------------------------------------------------------------------

const Value& Value::cellAt0(std::size_t i) const {
  if (cls_ != ClassId::Cell) throw Error("Cell contents reference from a non-cell array object.");
  if (i >= payload().cells.size()) throw Error("Index exceeds matrix dimensions.");
  return payload().cells[i];
}

Value& Value::cellAt0Mut(std::size_t i) {
  if (cls_ != ClassId::Cell) throw Error("Cell contents assignment to a non-cell array object.");
  // The cell list is fetched through mutablePayload before the reference is formed, so the
  // returned cell belongs to this value alone.
  auto& cells = mutablePayload().cells;
  if (i >= cells.size()) throw Error("Index exceeds matrix dimensions.");
  return cells[i];
}

// ---- structures
// ----------------------------------------------------------------------------------------

const std::vector<std::string>& Value::fieldNames() const {
  // Returned by reference for values that are not structures, so it has to outlive the call.
  static const std::vector<std::string> none;
  if (cls_ != ClassId::Struct) return none;
  return payload().fields;
}

// Gives -1 both for an unknown name and for a value that is not a structure; callers that need to
// tell these apart test the class first.
long Value::fieldIndex(std::string_view name) const {
  if (cls_ != ClassId::Struct) return -1;
  const auto& f = payload().fields;
  for (std::size_t k = 0; k < f.size(); ++k)
    if (f[k] == name) return static_cast<long>(k);
  return -1;
}

bool Value::isField(std::string_view name) const {
  return fieldIndex(name) >= 0;
}

const Value& Value::field(std::string_view name, std::size_t i) const {
  if (cls_ != ClassId::Struct) throw Error("Attempt to reference field of non-structure array.");
  long k = fieldIndex(name);
  if (k < 0) throw Error("Reference to non-existent field '" + std::string(name) + "'.");
  // i counts from one, as in the language, while fieldAt0 counts from zero.
  return fieldAt0(checkedLinear(i), static_cast<std::size_t>(k));
}

Value& Value::fieldMut(std::string_view name, std::size_t i) {
  if (cls_ != ClassId::Struct) throw Error("Attempt to reference field of non-structure array.");
  // A missing field is created, as an assignment to it requires. That rebuilds the cell list, so
  // references to this structure's fields from earlier calls must not be kept.
  std::size_t k = addField(name);
  return fieldAt0Mut(checkedLinear(i), k);
}

const Value& Value::fieldAt0(std::size_t e, std::size_t f) const {
  const Payload& p = payload();
  // at() raises std::out_of_range, not Error, when the position lies outside the cell list; user
  // indexes are checked before they get here.
  return p.cells.at(e * p.fields.size() + f);
}

Value& Value::fieldAt0Mut(std::size_t e, std::size_t f) {
  Payload& p = mutablePayload();
  return p.cells.at(e * p.fields.size() + f);
}

std::size_t Value::addField(std::string_view name) {
  if (cls_ != ClassId::Struct) throw Error("Attempt to reference field of non-structure array.");
  long k = fieldIndex(name);
  if (k >= 0) return static_cast<std::size_t>(k);
  // Cells are moved out below, which is allowed only because the payload is no longer shared at
  // this point.
  Payload& p = mutablePayload();
  std::size_t nf = p.fields.size(), n = numel();
  std::vector<Value> cells;
  cells.reserve(n * (nf + 1));
  for (std::size_t e = 0; e < n; ++e) {
    for (std::size_t f = 0; f < nf; ++f) cells.push_back(std::move(p.cells[e * nf + f]));
    // The new field goes last in each element and starts as a 0x0 double. Two elements with fields
    // a, b become a0, b0, new, a1, b1, new.
    cells.emplace_back();
  }
  p.cells = std::move(cells);
  p.fields.emplace_back(name);
  return nf;
}

void Value::removeField(std::string_view name) {
  long k = fieldIndex(name);
  // A value that is not a structure ends here too, since fieldIndex gives -1 for it.
  if (k < 0) throw Error("A field named " + std::string(name) + " doesn't exist.");
  Payload& p = mutablePayload();
  std::size_t nf = p.fields.size(), n = numel();
  std::vector<Value> cells;
  cells.reserve(n * (nf - 1));
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t f = 0; f < nf; ++f)
      if (f != static_cast<std::size_t>(k)) cells.push_back(std::move(p.cells[e * nf + f]));
  p.cells = std::move(cells);
  p.fields.erase(p.fields.begin() + k);
}

Value Value::structElement0(std::size_t e) const {
  if (cls_ != ClassId::Struct) throw Error("Expected a structure.");
  if (e >= numel()) throw Error("Index exceeds matrix dimensions.");
  const Payload& p = payload();
  auto q = std::make_shared<Payload>();
  q->fields = p.fields;
  std::size_t nf = p.fields.size();
  // An element's fields lie next to each other, so one slice holds them all: with 3 fields,
  // element 1 takes cells 3 to 5.
  q->cells.assign(p.cells.begin() + static_cast<long>(e * nf),
                  p.cells.begin() + static_cast<long>((e + 1) * nf));
  return Value(ClassId::Struct, Dims(1, 1), q);
}

// Rebuilds the structure with exactly these fields in this order. Fields left out of names are
// dropped, and names it did not have become fields holding 0x0 doubles.
void Value::setFieldOrder(const std::vector<std::string>& names) {
  if (cls_ != ClassId::Struct) throw Error("Expected a structure.");
  const Payload& old = payload();
  auto q = std::make_shared<Payload>();
  q->fields = names;
  std::size_t n = numel(), nf = names.size(), of = old.fields.size();
  q->cells.resize(n * nf);
  for (std::size_t f = 0; f < nf; ++f) {
    long k = fieldIndex(names[f]);
    if (k < 0) continue;
    for (std::size_t e = 0; e < n; ++e)
      q->cells[e * nf + f] = old.cells[e * of + static_cast<std::size_t>(k)];
  }
  // The finished payload replaces the old one only now, because old and fieldIndex still read it
  // in the loop. Other values that share the old payload keep their order.
  payload_ = q;
}

// ---- sparse and functions
// ---------------------------------------------------------------------------------

const SparseData& Value::sparseData() const {
  if (cls_ != ClassId::Sparse) throw Error("Expected a sparse matrix.");
  return payload().sparse;
}

const FunctionRef& Value::functionRef() const {
  if (cls_ != ClassId::Function) throw Error("Expected a function handle.");
  return payload().function;
}

// ---- index checks
// --------------------------------------------------------------------------------------------

std::size_t Value::checkedLinear(std::size_t i) const {
  // The index is unsigned, so only 0 fails this test. The later subtraction then cannot wrap
  // around.
  if (i < 1) throw Error("Index must be a positive integer or logical.");
  if (i > numel()) throw Error("Index exceeds matrix dimensions.");
  return i - 1;
}

std::size_t Value::checkedRC(std::size_t r, std::size_t c) const {
  if (r < 1 || c < 1) throw Error("Index must be a positive integer or logical.");
  // Further dimensions are folded into the columns: in a 2x3x2 array, column 4 is the first of the
  // second page. The max avoids a division by zero when there are no rows.
  std::size_t R = rows(), C = numel() / std::max<std::size_t>(R, 1);
  if (r > R || c > C) throw Error("Index exceeds matrix dimensions.");
  // In a 2x3 matrix, row 2 of column 3 gives 2 * 2 + 1 = 5, the last position.
  return (c - 1) * R + (r - 1);
}

// ---- globals
// -------------------------------------------------------------------------------------------------

}  // namespace rt
