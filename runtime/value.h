// The dynamic value type of the run-time: every record, table and text the system stores,
// saves in MAT-files or passes between functions is a Value.
//
// A Value has a class (double, single, logical, char, the integer classes, cell, struct,
// sparse, function reference) and a list of at least two dimensions. Elements are stored in
// column-major order in a buffer shared between copies; the first change to a shared buffer
// copies it (copy-on-write), so Values are passed by value.
//
// Indexing convention: the methods that take element positions from the system's point of
// view (operator(), field(name, index), ...) are 1-based, like the stored records. Raw access
// to buffers (data<T>(), cellAt0, ...) is 0-based, for C++ loops.
//
// Implemented in runtime/value.cpp (construction, classes, structures, cells),
// runtime/value_ops.cpp (isequal, fields, concatenation) and runtime/subscript.cpp (subsref,
// subsasgn, subsdelete).
#pragma once

#include <Eigen/Core>
#include <complex>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/error.h"
#include "runtime/uninitialised.h"

namespace rt {

enum class ClassId : std::uint8_t {
  Double,
  Single,
  Logical,
  Char,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Cell,
  Struct,
  Sparse,    // sparse double or (with isSparseLogical) sparse logical
  Function,  // function reference
};

// The run-time's class name: "double", "char", "cell", "struct", "function_handle", ...
const char* className(ClassId c);
// Size in bytes of one element of a dense numeric, logical or char class (0 otherwise).
std::size_t elementSize(ClassId c);
bool isNumericClass(ClassId c);  // double, single, integers (and sparse)
bool isIntegerClass(ClassId c);

// Dimensions: at least two, trailing singletons beyond the second removed.
class Dims {
 public:
  Dims() : n_(2), d_{0, 0, 0, 0} {}
  Dims(std::size_t r, std::size_t c) : n_(2), d_{r, c, 0, 0} {}
  Dims(std::initializer_list<std::size_t> l);
  explicit Dims(std::span<const std::size_t> l);

  std::size_t ndims() const { return n_; }
  // Size along dimension k (0-based); 1 beyond the last dimension.
  std::size_t operator[](std::size_t k) const;
  std::size_t numel() const;
  std::size_t rows() const { return (*this)[0]; }
  std::size_t cols() const { return (*this)[1]; }
  std::vector<std::size_t> toVector() const;
  bool operator==(const Dims& o) const;
  bool operator!=(const Dims& o) const { return !(*this == o); }
  std::string toString() const;  // "3x4", "0x0", "2x3x5"

 private:
  void normalise();
  std::size_t n_;
  std::size_t d_[4];
  std::vector<std::size_t> more_;  // dimensions beyond the fourth, rare
};

class Value;
using ValueList = std::vector<Value>;

// A callable the function registry and function references dispatch to: it receives the
// arguments and the number of outputs asked for, and returns at most that many outputs.
using Callable = std::function<ValueList(const ValueList& args, int nargout)>;

// The target of a function reference: a readable name, the callable (may be empty until the
// registry resolves the name) and extra arguments bound at creation.
struct FunctionRef {
  std::string name;
  Callable target;
  ValueList extras;
};

// Compressed sparse column storage (0-based row indices), double or logical values.
struct SparseData {
  std::size_t rows = 0, cols = 0;
  std::vector<std::size_t> jc;  // cols + 1 column starts
  std::vector<std::size_t> ir;  // row index of each non-zero
  std::vector<double> pr;       // value of each non-zero (0/1 for logical)
  bool logical = false;
};

class Value {
 public:
  // ---- construction -------------------------------------------------------------------------
  Value();  // 0x0 double
  // Any C++ number becomes a 1x1 double (the run-time's literals are doubles); bool a
  // 1x1 logical.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T x)
      : Value(static_cast<double>(x), 0) {}  // NOLINT
  Value(bool b);                             // NOLINT
  Value(const char* s);                      // NOLINT: char row
  Value(const std::string& s);               // NOLINT: char row (UTF-8 decoded into 16-bit units)
  Value(std::string_view s);                 // NOLINT

  // Dense array of a class, filled with zeros (empty cells for Cell, a struct array with no
  // fields for Struct).
  static Value zeros(ClassId c, const Dims& d);
  // Dense numeric, logical or char array whose elements are not set: for a caller that writes
  // every element before the value is used (a file's data decoded straight into it).
  static Value uninitialised(ClassId c, const Dims& d);
  static Value zeros(std::size_t r, std::size_t c) { return zeros(ClassId::Double, Dims(r, c)); }
  static Value empty(ClassId c = ClassId::Double, std::size_t r = 0, std::size_t cl = 0) {
    return zeros(c, Dims(r, cl));
  }
  static Value scalar(double x, ClassId c = ClassId::Double);
  static Value row(std::initializer_list<double> l);
  static Value row(std::span<const double> l);
  static Value col(std::initializer_list<double> l);
  static Value col(std::span<const double> l);
  // Matrix from rows written as in the source: matrix({{1, 2}, {3, 4}}).
  static Value matrix(std::initializer_list<std::initializer_list<double>> rows);
  static Value matrix(std::size_t r, std::size_t c, std::span<const double> colMajor);
  static Value fromEigen(const Eigen::MatrixXd& m);
  static Value logical(bool b);
  static Value logicalArray(const Dims& d, std::span<const bool> colMajor);
  static Value str(std::string_view utf8);
  static Value str16(std::u16string_view s);
  // Char matrix with one row per text, padded with blanks.
  static Value charMatrix(const std::vector<std::string>& rows);
  // Cell row / column / array of given contents.
  static Value cellRow(ValueList items);
  static Value cellCol(ValueList items);
  static Value cellArray(const Dims& d, ValueList colMajor);
  // Cell column of texts (the run-time's cellstr form).
  static Value cellstr(const std::vector<std::string>& texts);
  // 1x1 struct with fields in the order given.
  static Value record(std::initializer_list<std::pair<std::string, Value>> fields);
  static Value record(const std::vector<std::pair<std::string, Value>>& fields);
  // Struct array of given dimensions and fields, every field of every element empty (0x0).
  static Value structArray(const Dims& d, const std::vector<std::string>& fields);
  static Value sparse(SparseData s);
  static Value function(FunctionRef f);

  // ---- class and size -----------------------------------------------------------------------
  ClassId classId() const { return cls_; }
  const char* className() const { return rt::className(cls_); }
  const Dims& dims() const { return dims_; }
  std::size_t ndims() const { return dims_.ndims(); }
  std::size_t numel() const { return dims_.numel(); }
  std::size_t rows() const { return dims_.rows(); }
  std::size_t cols() const { return dims_.cols(); }
  bool isEmpty() const { return numel() == 0; }
  bool isScalar() const { return numel() == 1; }
  bool isVector() const { return ndims() == 2 && (rows() == 1 || cols() == 1); }
  bool isRow() const { return ndims() == 2 && rows() == 1; }
  bool isDouble() const { return cls_ == ClassId::Double; }
  bool isChar() const { return cls_ == ClassId::Char; }
  bool isLogical() const { return cls_ == ClassId::Logical; }
  bool isCell() const { return cls_ == ClassId::Cell; }
  bool isStruct() const { return cls_ == ClassId::Struct; }
  bool isSparse() const { return cls_ == ClassId::Sparse; }
  bool isFunction() const { return cls_ == ClassId::Function; }
  bool isNumeric() const { return isNumericClass(cls_); }
  bool isInteger() const { return isIntegerClass(cls_); }
  // Dense numeric, logical or char: elements readable as numbers.
  bool isDenseNumberLike() const { return elementSize(cls_) != 0; }
  // A 1xN char row (or the 0x0 empty char) — what the run-time calls a string.
  bool isString() const;
  // A cell array whose every element is a char row.
  bool isCellstr() const;

  // Changes the dimensions without moving elements (numel must stay).
  void reshape(const Dims& d);

  // ---- numbers ------------------------------------------------------------------------------
  // Element i (0-based, column order) of a dense number-like or sparse value, as double.
  double numAt0(std::size_t i) const;
  void setNumAt0(std::size_t i, double x);
  // 1-based linear and row/column access for number-like values.
  double operator()(std::size_t i) const { return numAt0(checkedLinear(i)); }
  double operator()(std::size_t r, std::size_t c) const { return numAt0(checkedRC(r, c)); }
  // The value of a scalar (raises "Expected a scalar value" otherwise).
  double scalarValue() const;
  // True when the value is a non-empty array whose every element is non-zero (the run-time's
  // `if` test). A NaN raises "NaN's cannot be converted to logicals."; the second form adds
  // what the value is (" (what)"), for a caller that knows its file or variable.
  bool isTrue() const;
  bool isTrue(std::string_view what) const;
  // All elements as doubles, column order.
  std::vector<double> toDoubles() const;
  // A double matrix copy (any number-like class, sparse expanded).
  Eigen::MatrixXd toEigen() const;
  // Zero-copy view of a 2-D double (dense) value. Mutable form makes the buffer unique first.
  Eigen::Map<const Eigen::MatrixXd> eigen() const;
  Eigen::Map<Eigen::MatrixXd> eigenMut();
  // Converts a number-like value to another number-like class (the run-time's cast rules:
  // rounding to nearest with saturation for integers, non-zero for logical).
  Value as(ClassId target) const;

  // Raw typed buffer (0-based). The type must match the class: double, float, std::uint8_t
  // (logical), char16_t (char), std::int8_t ... std::uint64_t.
  template <class T>
  const T* data() const;
  template <class T>
  T* mutableData();

  // ---- text ---------------------------------------------------------------------------------
  // Text of a char value (rows joined in row order for a char matrix's first row only is NOT
  // done: a multi-row matrix raises). UTF-8 encoded.
  std::string toString() const;
  std::u16string toU16() const;
  // Rows of a char matrix as texts (trailing blanks kept).
  std::vector<std::string> charRows() const;
  // Texts of a cell array of char values, in column order.
  std::vector<std::string> cellTexts() const;

  // ---- cells --------------------------------------------------------------------------------
  const Value& cellAt0(std::size_t i) const;
  Value& cellAt0Mut(std::size_t i);
  const Value& cell(std::size_t i) const { return cellAt0(checkedLinear(i)); }
  const Value& cell(std::size_t r, std::size_t c) const { return cellAt0(checkedRC(r, c)); }

  // ---- structures ---------------------------------------------------------------------------
  const std::vector<std::string>& fieldNames() const;
  std::size_t numFields() const { return fieldNames().size(); }
  bool isField(std::string_view name) const;
  // Field of element i (1-based) of a struct array; raises "Reference to non-existent field
  // '%s'." when absent.
  const Value& field(std::string_view name, std::size_t i = 1) const;
  // Mutable field of element i; adds the field (empty in every element) when absent.
  Value& fieldMut(std::string_view name, std::size_t i = 1);
  void setField(std::string_view name, Value v, std::size_t i = 1) {
    fieldMut(name, i) = std::move(v);
  }
  // Field value at 0-based element e and field position f.
  const Value& fieldAt0(std::size_t e, std::size_t f) const;
  Value& fieldAt0Mut(std::size_t e, std::size_t f);
  // Adds a field (empty everywhere) if missing; returns its position.
  std::size_t addField(std::string_view name);
  // Removes a field; raises when absent ("A field named %s doesn't exist." like rmfield).
  void removeField(std::string_view name);
  // Position of a field or -1.
  long fieldIndex(std::string_view name) const;
  // Element e (0-based) of a struct array as a 1x1 struct.
  Value structElement0(std::size_t e) const;
  // Replaces the field list and order, keeping values of fields that stay (new ones empty).
  void setFieldOrder(const std::vector<std::string>& names);

  // ---- sparse and functions -----------------------------------------------------------------
  const SparseData& sparseData() const;
  bool isSparseLogical() const { return isSparse() && sparseData().logical; }
  const FunctionRef& functionRef() const;

  // Whether two Values share the same buffer (for tests of copy-on-write).
  bool sharesStorageWith(const Value& o) const { return payload_ && payload_ == o.payload_; }

  // 1-based index checks with the run-time's error text; they return the 0-based position.
  std::size_t checkedLinear(std::size_t i) const;
  std::size_t checkedRC(std::size_t r, std::size_t c) const;

  struct Payload;

 private:
  Value(double x, int);
  Value(ClassId c, Dims d, std::shared_ptr<Payload> p)
      : cls_(c), dims_(std::move(d)), payload_(std::move(p)) {}
  Payload& mutablePayload();  // makes the payload unique (copy-on-write)
  const Payload& payload() const { return *payload_; }

  ClassId cls_ = ClassId::Double;
  Dims dims_;
  std::shared_ptr<Payload> payload_;

  friend struct ValueAccess;
};

// The storage behind a Value. Exactly one member is in use, depending on the class.
struct Value::Payload {
  // Dense numeric/logical/char elements (8-byte aligned).
  std::vector<std::uint64_t, UninitialisedAllocator<std::uint64_t>> bytes;
  std::vector<Value> cells;         // Cell: elements; Struct: element-major, numFields per element
  std::vector<std::string> fields;  // Struct: field names in order
  SparseData sparse;
  FunctionRef function;
};

// ---- equality, fields, concatenation ---------------------------------------------------------

// The run-time's isequal: same dimensions and equal elements; numbers compare by value across
// classes (char and logical included), NaN is unequal to everything; structs need the same
// field names (in any order) and equal fields; cells compare element by element.
bool isequal(const Value& a, const Value& b);
bool isfield(const Value& s, std::string_view name);
Value rmfield(const Value& s, std::string_view name);
Value fieldnames(const Value& s);  // cell column of names
// [a, b, ...] and [a; b; ...] with the run-time's rules: empties (0x0) are skipped; the
// result class follows the run-time's precedence (char over number, integer over double,
// double over logical; cells with cells; structs with equal field sets).
Value horzcat(const ValueList& parts);
Value vertcat(const ValueList& parts);
Value cat(std::size_t dim, const ValueList& parts);  // dim 1-based

// ---- subscript chains --------------------------------------------------------------------------

// One index entry of () or {}: a list of 1-based positions, or the colon.
struct IndexEntry {
  bool colon = false;
  std::vector<double> idx;   // 1-based; doubles as the run-time holds them
  bool logicalMask = false;  // idx holds a 0/1 mask
  // The positions came from a column or a matrix: a linear read of a matrix then gives a column.
  bool column = false;

  static IndexEntry all() {
    IndexEntry e;  // not a braced list: that would pick the list-of-positions constructor
    e.colon = true;
    return e;
  }
  IndexEntry() = default;
  IndexEntry(bool c, std::vector<double> i, bool m) : colon(c), idx(std::move(i)), logicalMask(m) {}
  IndexEntry(double i) : idx{i} {}  // NOLINT
  IndexEntry(std::initializer_list<double> l) : idx(l) {}
  IndexEntry(std::vector<double> l) : idx(std::move(l)) {}  // NOLINT
  // From a Value: a number-like array (logical as a mask) or the char ':'.
  static IndexEntry fromValue(const Value& v);
};

struct Subscript {
  enum class Kind { Field, Paren, Brace };
  Kind kind = Kind::Field;
  std::string name;                 // Field
  std::vector<IndexEntry> entries;  // Paren / Brace

  static Subscript field(std::string n) { return {Kind::Field, std::move(n), {}}; }
  static Subscript paren(std::vector<IndexEntry> e) { return {Kind::Paren, {}, std::move(e)}; }
  static Subscript brace(std::vector<IndexEntry> e) { return {Kind::Brace, {}, std::move(e)}; }
};
using Chain = std::vector<Subscript>;

// Reads value through a chain. A {} that selects several cells, or a field of a struct array
// with several elements, returns the first element's value (the comma list's first value).
Value subsref(const Value& v, const Chain& chain);
// All values a chain ends in (the comma list), for {} and struct-array fields.
ValueList subsrefList(const Value& v, const Chain& chain);
// Assignment through a chain with the run-time's creation, growth and deletion rules.
Value subsasgn(const Value& v, const Chain& chain, const Value& rhs);
// Deletion: assigning [] through () removes elements (rows, columns or linear positions).
Value subsdelete(const Value& v, const std::vector<IndexEntry>& entries);

}  // namespace rt
