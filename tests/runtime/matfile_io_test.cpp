/*
 * Round-trip and damage tests for saving named values to MAT-files and loading them back. A test
 * builds values, writes them into its own scratch directory with saveMat, loads them again and
 * compares the two trees bit for bit through difference(). The same value sets also go through
 * matio, so that the inflated elements of both writers can be compared byte by byte. Other tests
 * start from the bytes of a saved file and cut, flip, inflate or byte-swap them before reading,
 * which shows what the reader accepts and how its errors are worded. The last group needs no
 * saving: it reads stored files from a data directory and compares them with values spelled out
 * here.
 */
#include <gtest/gtest.h>
#include <matio.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

#include "kit/error_text.h"
#include "kit/scratch.h"
#include "runtime/inflate.h"
#include "runtime/matfile.h"

namespace {

using testkit::errorOf;

namespace fs = std::filesystem;
using rt::ClassId;
using rt::Dims;
using rt::NamedValues;
using rt::saveMat;
using rt::Value;
using rt::ValueList;

// Exact sameness: class, dimensions, element bits, field names in order, nested to any depth.
// Returns a description of the first difference, empty when the values are the same.
std::string difference(const Value& a, const Value& b, const std::string& at = "value") {
  // Logical and numeric sparse matrices can hold equal jc, ir and pr, and the Sparse case below
  // does not look at the flag, so it has to be settled here.
  if (a.classId() != b.classId() || a.isSparseLogical() != b.isSparseLogical())
    return at + ": class " + a.className() + " vs " + b.className();
  // Must come before any element is touched: from here on a's counts index b as well.
  if (a.dims() != b.dims())
    return at + ": size " + a.dims().toString() + " vs " + b.dims().toString();
  const std::size_t n = a.numel();
  // Comparing bytes rather than numbers makes a NaN equal to itself and tells -0.0 from 0.0, which
  // == would get the other way round.
  if (a.isDenseNumberLike()) {
    std::size_t bytes = n * rt::elementSize(a.classId());
    // An empty array may have no data pointer, and memcmp must not be given a null one even for
    // zero bytes.
    if (bytes && std::memcmp(a.data<std::uint8_t>(), b.data<std::uint8_t>(), bytes) != 0)
      return at + ": elements differ";
    return {};
  }
  switch (a.classId()) {
    case ClassId::Cell:
      for (std::size_t i = 0; i < n; ++i) {
        // The path grows with one-based indices on the way down, so a report can begin with
        // value{2}(1).q and lead straight to the element that differs.
        std::string d =
            difference(a.cellAt0(i), b.cellAt0(i), at + "{" + std::to_string(i + 1) + "}");
        if (!d.empty()) return d;
      }
      return {};
    case ClassId::Struct:
      // The names are compared as an ordered list, so index f means the same field in both values
      // in the loop below.
      if (a.fieldNames() != b.fieldNames()) return at + ": field names differ";
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t f = 0; f < a.numFields(); ++f) {
          std::string d = difference(a.fieldAt0(e, f), b.fieldAt0(e, f),
                                     at + "(" + std::to_string(e + 1) + ")." + a.fieldNames()[f]);
          if (!d.empty()) return d;
        }
      return {};
    case ClassId::Sparse: {
      const auto &s = a.sparseData(), &t = b.sparseData();
      if (s.jc != t.jc || s.ir != t.ir || s.pr != t.pr) return at + ": sparse elements differ";
      return {};
    }
    default:
      // A class without a case counts as a difference even when compared with itself, so a value
      // that cannot be checked never passes as equal.
      return at + ": cannot compare class " + a.className();
  }
}

// Compares the text with an empty string instead of testing a bool, so a failing test prints the
// path and kind of the first difference.
#define EXPECT_SAME(a, b) EXPECT_EQ(difference((a), (b)), "")

// A directory of its own for each test, removed afterwards.
class MatFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  // Reads the whole file without newline translation. A file that cannot be opened gives an empty
  // string, not an error, so callers notice it only through their own checks.
  static std::string readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void writeBytes(const std::string& p, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the reader under
    // test sees all the bytes. An existing file is cut to nothing first, which lets the loops
    // reuse one path for contents of different lengths.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::vector<std::string> dirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    // Directory iteration has no specified order; sorting lets the tests compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  testkit::ScratchFolder scratch_{"matfile"};
  // Initialised from scratch_, so it must stay declared after it: members are constructed in order
  // of declaration.
  const fs::path dir_ = scratch_.dir();
};

// Builds a dense array from elements listed in storage order, down the columns: Dims(2, 3) with
// {1, 2, 3, 65535, 0, 7} is the matrix [1 3 0; 2 65535 7]. T must be the element type of class c,
// and xs may hold no more than the array's element count, because the copy has no bound of its
// own.
template <class T>
Value typed(ClassId c, const Dims& d, std::initializer_list<T> xs) {
  Value v = Value::zeros(c, d);
  std::copy(xs.begin(), xs.end(), v.mutableData<T>());
  return v;
}

// Compressed columns with zero-based rows: the entries of column k lie at positions jc[k] up to
// but not including jc[k+1] of ir and pr, so jc has c + 1 entries and its last one is the number
// of stored elements. For example jc {0, 2, 2, 3} with ir {0, 3, 1} puts two entries in the first
// column (rows 1 and 4), none in the second and one in the third (row 2).
Value sparseOf(std::size_t r, std::size_t c, std::vector<std::size_t> jc,
               std::vector<std::size_t> ir, std::vector<double> pr, bool logical = false) {
  rt::SparseData s;
  s.rows = r;
  s.cols = c;
  s.jc = std::move(jc);
  s.ir = std::move(ir);
  s.pr = std::move(pr);
  s.logical = logical;
  return Value::sparse(std::move(s));
}

// A record shaped like a stored workspace: nested records, a struct array of trips with routes
// and n-by-6 report matrices, texts, link orders, a sparse matrix, flags and empties.
Value workspaceRecord() {
  Value trips = Value::structArray(Dims(1, 3), {"route", "reports", "label"});
  for (std::size_t t = 0; t < 3; ++t) {
    // Each trip differs in its values and in the height of its report matrix (1, 2 and 3 rows), so
    // a reader that mixes up struct elements is caught by size as well as content.
    trips.fieldAt0Mut(t, 0) = Value::row({1.0 + t, 5, 9, 12.5});
    Value rep = Value::zeros(ClassId::Double, Dims(t + 1, 6));
    // Gives fractions and negatives that are exact in binary; the third trip runs from -2 to 0.25
    // * 17 - 2 = 2.25.
    for (std::size_t i = 0; i < rep.numel(); ++i) rep.setNumAt0(i, 0.25 * i - t);
    trips.fieldAt0Mut(t, 1) = rep;
    trips.fieldAt0Mut(t, 2) = Value::str("trip " + std::to_string(t + 1));
  }
  trips.fieldAt0Mut(2, 0) = Value::zeros(ClassId::Double, Dims(1, 0));  // an unmatched trip
  // 65535 here and 4000000000 below do not fit the signed type of the same width, so a signed step
  // on the way through the file would show.
  Value order16 = typed<std::uint16_t>(ClassId::UInt16, Dims(2, 3), {1, 2, 3, 65535, 0, 7});
  Value order32 = typed<std::uint32_t>(ClassId::UInt32, Dims(3, 2), {4000000000u, 1, 2, 3, 4, 5});
  Value simresult = Value::record({{"simOD", Value::matrix({{0, 3}, {4, 0}})},
                                   {"simFlows", Value::col({10, 20.5, -1e-9})},
                                   {"simTT", Value::zeros(ClassId::Double, Dims(0, 3))},
                                   {"teletrips", trips}});
  // The sparse matrix has an empty second column (jc repeats 1) and the value 1e-300, which would
  // become zero if it passed through single precision.
  Value network = Value::record(
      {{"nodes", Value::matrix({{1, 0.5, 2.5}, {2, 1e6, -3}})},
       {"linkorder16", order16},
       {"linkorder32", order32},
       {"odmatrix", sparseOf(3, 4, {0, 1, 1, 3, 4}, {2, 0, 1, 1}, {5, -1, 2.5, 1e-300})},
       {"simresult", simresult}});
  // A plain array, because std::vector<bool> has no contiguous bools that a span could point at.
  const bool fl[] = {true, false, false, true};
  Value flags = Value::logicalArray(Dims(1, 4), std::span<const bool>(fl, 4));
  // The empties differ in class and in shape (0-by-3, 1-by-0, 0-by-0), so a reader that reduces
  // every empty to a 0-by-0 double fails the comparison. The empty struct array must also keep its
  // field names.
  return Value::record({{"network", network},
                        {"filename", Value::str("C:\\studies\\Untitled.wrk")},
                        {"notes", Value::cellstr({"first", "", "über straße", "x"})},
                        {"flags", flags},
                        {"locked", Value(false)},
                        {"emptyCell", Value::empty(ClassId::Cell, 0, 3)},
                        {"emptyChar", Value::empty(ClassId::Char, 1, 0)},
                        {"emptyStruct", Value::structArray(Dims(0, 0), {"a", "b"})},
                        {"emptyInt", Value::empty(ClassId::Int32, 0, 3)},
                        {"emptySingle", Value::empty(ClassId::Single, 1, 0)},
                        {"emptyLogical", Value::empty(ClassId::Logical, 0, 0)},
                        {"emptyDouble", Value()}});
}

// ---- the library's own writer, the reference for the bytes of every element ------------------

struct VarFree {
  void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using VarPtr = std::unique_ptr<matvar_t, VarFree>;

// Gives the matio class and storage type of a dense class. For cells, structs and sparse matrices
// it returns false and leaves both outputs alone, which is how libraryVar moves on to its other
// branches. Logical has no matio class of its own here: it is stored as uint8 and marked by
// MAT_F_LOGICAL at creation.
bool denseKind(ClassId c, matio_classes& cls, matio_types& type) {
  static const std::map<ClassId, std::pair<matio_classes, matio_types>> kinds = {
      {ClassId::Double, {MAT_C_DOUBLE, MAT_T_DOUBLE}},
      {ClassId::Single, {MAT_C_SINGLE, MAT_T_SINGLE}},
      {ClassId::Logical, {MAT_C_UINT8, MAT_T_UINT8}},
      {ClassId::Char, {MAT_C_CHAR, MAT_T_UINT16}},
      {ClassId::Int8, {MAT_C_INT8, MAT_T_INT8}},
      {ClassId::UInt8, {MAT_C_UINT8, MAT_T_UINT8}},
      {ClassId::Int16, {MAT_C_INT16, MAT_T_INT16}},
      {ClassId::UInt16, {MAT_C_UINT16, MAT_T_UINT16}},
      {ClassId::Int32, {MAT_C_INT32, MAT_T_INT32}},
      {ClassId::UInt32, {MAT_C_UINT32, MAT_T_UINT32}},
      {ClassId::Int64, {MAT_C_INT64, MAT_T_INT64}},
      {ClassId::UInt64, {MAT_C_UINT64, MAT_T_UINT64}}};
  auto it = kinds.find(c);
  if (it == kinds.end()) return false;
  cls = it->second.first;
  type = it->second.second;
  return true;
}

// Converts a value into a matio variable, calling itself for cells and fields, which have no name
// of their own and therefore pass null. Without the MAT_F_DONT_COPY_DATA option matio copies the
// data, so the result does not depend on v or on the local buffers.
VarPtr libraryVar(const Value& v, const char* name) {
  std::vector<std::size_t> dims = v.dims().toVector();
  const int rank = static_cast<int>(dims.size());
  const std::size_t n = v.numel();
  matio_classes cls{};
  matio_types type{};
  VarPtr out;
  if (denseKind(v.classId(), cls, type)) {
    // matio takes a non-const pointer although it only copies from it here, hence the cast; an
    // empty array is passed as null.
    void* data = n ? const_cast<std::uint8_t*>(v.data<std::uint8_t>()) : nullptr;
    out.reset(
        Mat_VarCreate(name, cls, type, rank, dims.data(), data, v.isLogical() ? MAT_F_LOGICAL : 0));
  } else if (v.isCell()) {
    std::vector<matvar_t*> raw(n);
    // The cell variable copies these pointers and becomes the owner of what they point to. Without
    // release() each child would be freed twice.
    for (std::size_t i = 0; i < n; ++i) raw[i] = libraryVar(v.cellAt0(i), nullptr).release();
    out.reset(Mat_VarCreate(name, MAT_C_CELL, MAT_T_CELL, rank, dims.data(),
                            n ? raw.data() : nullptr, 0));
  } else if (v.isStruct()) {
    const auto& names = v.fieldNames();
    // No field count is passed to matio, so the extra null entry ends the list. A struct without
    // fields gives a list holding just that null.
    std::vector<const char*> fn(names.size() + 1, nullptr);
    for (std::size_t f = 0; f < names.size(); ++f) fn[f] = names[f].c_str();
    out.reset(Mat_VarCreateStruct2(name, rank, dims.data(), fn.data()));
    // The new field value passes to the struct, hence release(). The setter hands back the value
    // it replaced, which now belongs to the caller and is freed at once; for a field not yet set
    // that is null, which Mat_VarFree accepts.
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t f = 0; f < names.size(); ++f)
        Mat_VarFree(Mat_VarSetStructFieldByIndex(out.get(), f, e,
                                                 libraryVar(v.fieldAt0(e, f), nullptr).release()));
  } else {
    // Whatever is not dense, cell or struct is taken to be sparse here. matio's index arrays are
    // 32 bits wide, so the indices are copied into narrower vectors.
    const rt::SparseData& s = v.sparseData();
    std::vector<mat_uint32_t> ir(s.ir.begin(), s.ir.end()), jc(s.jc.begin(), s.jc.end());
    std::vector<std::uint8_t> flags(s.pr.size());
    // Logical sparse data takes one byte per element in the file, while SparseData holds doubles
    // even for logical matrices.
    for (std::size_t i = 0; i < s.pr.size(); ++i) flags[i] = s.pr[i] != 0;
    // This struct only points into the local vectors and into s; they must live until
    // Mat_VarCreate below has copied them.
    mat_sparse_t sp{};
    sp.nzmax = sp.nir = sp.ndata = static_cast<mat_uint32_t>(ir.size());
    sp.ir = ir.data();
    sp.njc = static_cast<mat_uint32_t>(jc.size());
    sp.jc = jc.data();
    sp.data = s.logical ? static_cast<void*>(flags.data()) : const_cast<double*>(s.pr.data());
    out.reset(Mat_VarCreate(name, MAT_C_SPARSE, s.logical ? MAT_T_UINT8 : MAT_T_DOUBLE, 2,
                            dims.data(), &sp, s.logical ? MAT_F_LOGICAL : 0));
  }
  return out;
}

// Writes the variables in the given order with matio, compressed like those of saveMat. The ASSERT
// leaves only this helper, not the calling test, which then fails on its own element count.
void libraryWrite(const std::string& path, const NamedValues& vars) {
  mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_NE(mat, nullptr);
  for (const auto& [name, v] : vars)
    EXPECT_EQ(Mat_VarWrite(mat, libraryVar(v, name.c_str()).get(), MAT_COMPRESSION_ZLIB), 0);
  // Closing completes the file on disk; callers read its bytes directly afterwards.
  Mat_Close(mat);
}

// The array element each compressed top-level element of a file inflates to, in file order.
std::vector<rt::Bytes> inflatedElements(const std::string& bytes) {
  std::vector<rt::Bytes> out;
  // The first element starts right after the 128-byte file header, whose text may differ between
  // two writers and is left out of the comparison.
  std::size_t pos = 128;
  while (pos + 8 <= bytes.size()) {
    std::uint32_t tag[2];
    // Each tag is two 32-bit words, type and byte count. It is copied out because compressed
    // elements have any length, so the next tag may start at an unaligned position.
    std::memcpy(tag, bytes.data() + pos, 8);
    EXPECT_EQ(tag[0], 15u) << "a compressed element at " << pos;
    // The loop condition guarantees pos + 8 <= size, so the subtraction cannot wrap. Stopping here
    // leaves pos short of the end, which the check after the loop reports.
    if (tag[0] != 15u || tag[1] > bytes.size() - pos - 8) break;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos + 8;
    out.push_back(rt::inflateZlib({p, tag[1]}, std::size_t{1} << 31));
    // Compressed elements follow one another without padding, so the step is the exact stated
    // size.
    pos += 8 + tag[1];
  }
  EXPECT_EQ(pos, bytes.size());
  return out;
}

TEST_F(MatFileTest, WorkspaceRecordRoundTripsExactly) {
  Value ud = workspaceRecord();
  Value stage = Value::record({{"stage", Value(3)}, {"command", Value::str("simulate")}});
  // The endings .bjb here and .wrk in a later test show that a file is handled by its content, not
  // by a .mat name.
  saveMat(file("job.bjb"), {{"ud", ud}, {"batchcommand", stage}});
  NamedValues back = rt::loadMat(file("job.bjb"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].first, "ud");
  EXPECT_EQ(back[1].first, "batchcommand");
  EXPECT_SAME(back[0].second, ud);
  EXPECT_SAME(back[1].second, stage);
  EXPECT_TRUE(rt::isequal(back[0].second, ud));
  EXPECT_EQ(dirEntries(), std::vector<std::string>{"job.bjb"});  // no temporary left behind
}

// Every class with its empties and shapes, as a variable of its own and inside a cell and a
// struct (the library's readers of nested values differ from the top-level one).
NamedValues everyClassAndShape() {
  const ClassId dense[] = {ClassId::Double, ClassId::Single, ClassId::Logical, ClassId::Char,
                           ClassId::Int8,   ClassId::UInt8,  ClassId::Int16,   ClassId::UInt16,
                           ClassId::Int32,  ClassId::UInt32, ClassId::Int64,   ClassId::UInt64,
                           ClassId::Cell,   ClassId::Struct};
  std::vector<Value> cases;
  // Of the six shapes four are empty and two are full, one of those with three dimensions; the
  // last empty has its zero in the third of four dimensions.
  for (ClassId c : dense)
    for (Dims d :
         {Dims(0, 0), Dims(1, 0), Dims(0, 3), Dims(2, 3), Dims({2, 3, 4}), Dims({1, 1, 0, 2})}) {
      Value v = Value::zeros(c, d);
      // Elements count up from 1, so a wrong order or an offset shows, which zeros would hide. The
      // largest value is 24, which fits every class; logicals alternate 0 and 1.
      if (v.isDenseNumberLike())
        for (std::size_t i = 0; i < v.numel(); ++i)
          v.setNumAt0(i, c == ClassId::Logical ? i % 2 : i + 1.0);
      if (v.isCell())
        for (std::size_t i = 0; i < v.numel(); ++i) v.cellAt0Mut(i) = Value(double(i));
      cases.push_back(v);
    }
  // A double cannot hold the largest int64 exactly, so these elements are written as integers and
  // not through setNumAt0.
  cases.push_back(typed<std::int64_t>(
      ClassId::Int64, Dims(1, 3),
      {std::numeric_limits<std::int64_t>::min(), -1, std::numeric_limits<std::int64_t>::max()}));
  cases.push_back(typed<std::uint64_t>(ClassId::UInt64, Dims(1, 2),
                                       {std::numeric_limits<std::uint64_t>::max(), 1}));
  cases.push_back(typed<std::int8_t>(ClassId::Int8, Dims(1, 2), {-128, 127}));
  // Negative zero, NaN and the smallest subnormal survive only if the bits are carried over
  // unchanged.
  cases.push_back(typed<double>(ClassId::Double, Dims(1, 5),
                                {-0.0, std::nan(""), INFINITY, -INFINITY, 4.9e-324}));
  cases.push_back(typed<float>(ClassId::Single, Dims(2, 1), {1.5f, -3.25e30f}));
  cases.push_back(Value::charMatrix({"abc", "de", "f"}));
  cases.push_back(Value::str16(u"\u00e9\u20ac\xd800z"));  // accents, euro, a lone surrogate
  cases.push_back(Value::structArray(Dims({2, 1, 2}), {"x", "y"}));
  cases.push_back(Value::record({}));
  cases.push_back(Value::structArray(Dims(1, 0), {}));
  cases.push_back(
      Value::record({{"z", Value(1)}, {"a", Value(2)}, {"m", Value::record({{"q", Value()}})}}));
  cases.push_back(
      Value::cellRow({Value::cellRow({}), Value::cellCol({Value::empty(ClassId::Char, 0, 3)}),
                      Value::structArray(Dims(0, 1), {"f"})}));
  // Even a matrix without columns has one jc entry, the closing zero; one with two columns and no
  // elements has three.
  cases.push_back(sparseOf(0, 0, {0}, {}, {}));
  cases.push_back(sparseOf(3, 0, {0}, {}, {}));
  cases.push_back(sparseOf(0, 2, {0, 0, 0}, {}, {}));
  cases.push_back(sparseOf(4, 3, {0, 0, 0, 0}, {}, {}));
  cases.push_back(sparseOf(4, 3, {0, 2, 2, 3}, {0, 3, 1}, {1.5, -2, 7}));
  cases.push_back(sparseOf(4, 3, {0, 2, 2, 3}, {0, 3, 1}, {1, 1, 1}, true));
  cases.push_back(sparseOf(2, 2, {0, 0, 0}, {}, {}, true));

  NamedValues vars;
  // Case 7, say, becomes v7 on its own, c7 as the first cell of a pair and s7 as field q of the
  // second struct element. The other three fields of s7 keep their default, so unset fields are
  // covered too.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    vars.emplace_back("v" + std::to_string(i), cases[i]);
    vars.emplace_back("c" + std::to_string(i), Value::cellRow({cases[i], Value(1)}));
    Value s = Value::structArray(Dims(1, 2), {"p", "q"});
    s.fieldAt0Mut(1, 1) = cases[i];
    vars.emplace_back("s" + std::to_string(i), s);
  }
  return vars;
}

TEST_F(MatFileTest, EveryClassAndShapeRoundTrips) {
  const NamedValues vars = everyClassAndShape();
  saveMat(file("all.mat"), vars);
  NamedValues back = rt::loadMat(file("all.mat"));
  ASSERT_EQ(back.size(), vars.size());
  for (std::size_t i = 0; i < vars.size(); ++i) {
    EXPECT_EQ(back[i].first, vars[i].first);
    // Passing the variable's name as the starting path makes the message name the case, as in
    // c7{1}.
    EXPECT_EQ(difference(back[i].second, vars[i].second, vars[i].first), "");
  }
}

// Each variable inflates to the very bytes the library's own writer stores for it (only the
// compression differs: large numeric arrays are deflated faster), and the library reads the
// files back: every reader of the format opens them.
TEST_F(MatFileTest, ElementsAreTheLibrarysAndTheLibraryReadsThem) {
  NamedValues vars = everyClassAndShape();
  vars.emplace_back("ud", workspaceRecord());
  vars.emplace_back("longname_of_a_variable", Value::str("x"));
  // Beyond a megabyte: the origin tables of a workspace, a table inside a record.
  Value table = Value::zeros(ClassId::Double, Dims(1000, 300));
  // 300,000 doubles, 2,400,000 bytes, of which six in seven stay zero.
  for (std::size_t i = 0; i < table.numel(); i += 7) table.setNumAt0(i, double(i % 97) / 3);
  vars.emplace_back("table", table);
  vars.emplace_back("network", Value::record({{"ue_Origvolumes", table}, {"n", Value(1)}}));
  Value order = Value::zeros(ClassId::UInt16, Dims(1000, 600));
  // 31 and 1000 have no common factor, so each column of 1000 rows holds every number from 0 to
  // 999 once: element 33 is 1023 % 1000 = 23. At two bytes each, the 600,000 elements also pass a
  // megabyte.
  for (std::size_t i = 0; i < order.numel(); ++i)
    order.mutableData<std::uint16_t>()[i] = static_cast<std::uint16_t>(i * 31 % 1000);
  vars.emplace_back("order", order);
  saveMat(file("ours.mat"), vars);
  libraryWrite(file("library.mat"), vars);
  const auto ours = inflatedElements(readBytes(file("ours.mat")));
  const auto library = inflatedElements(readBytes(file("library.mat")));
  ASSERT_EQ(ours.size(), vars.size());
  ASSERT_EQ(library.size(), vars.size());
  // A plain == inside EXPECT_TRUE keeps a mismatch from printing megabytes of bytes; the
  // variable's name is enough to find the case.
  for (std::size_t k = 0; k < vars.size(); ++k) EXPECT_TRUE(ours[k] == library[k]) << vars[k].first;

  mat_t* mat = Mat_Open(file("ours.mat").c_str(), MAT_ACC_RDONLY);
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(Mat_GetVersion(mat), MAT_FT_MAT5);
  for (const auto& [name, v] : vars) {
    SCOPED_TRACE(name);
    VarPtr read(Mat_VarRead(mat, name.c_str()));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(read->rank), v.dims().toVector().size());
    for (int d = 0; d < read->rank; ++d) EXPECT_EQ(read->dims[d], v.dims().toVector()[d]);
    // For cells, structs and sparse matrices matio's data field holds pointers or a descriptor
    // rather than elements, so only their shape is checked here; their stored bytes were compared
    // above.
    if (v.isDenseNumberLike() && v.numel() > 0) {
      // Has to be an ASSERT: the memcmp below relies on both buffers having this many bytes.
      ASSERT_EQ(read->nbytes, v.numel() * rt::elementSize(v.classId()));
      EXPECT_EQ(std::memcmp(read->data, v.data<std::uint8_t>(), read->nbytes), 0);
    }
  }
  Mat_Close(mat);
}

TEST_F(MatFileTest, DeepNestingRoundTrips) {
  Value v = Value::row({1, 2});
  // Forty levels, records for even i and cells for odd i, so each kind is read inside the other;
  // the outermost is a cell.
  for (int i = 0; i < 40; ++i)
    v = (i % 2) ? Value::cellRow({v, Value::str("level")}) : Value::record({{"inner", v}});
  saveMat(file("deep.mat"), {{"deep", v}});
  EXPECT_SAME(rt::loadMatRecord(file("deep.mat")).field("deep"), v);
}

TEST_F(MatFileTest, SelectedVariablesListAndRecord) {
  saveMat(file("s.mat"), {{"opt", Value(1)}, {"C", Value::str("c")}, {"wind", Value::row({1, 2})}});
  EXPECT_EQ(rt::listMat(file("s.mat")), (std::vector<std::string>{"opt", "C", "wind"}));
  // The names are asked for in another order than they were saved in, so the checks below tell
  // file order from request order.
  NamedValues some = rt::loadMat(file("s.mat"), {"wind", "missing", "opt"});
  ASSERT_EQ(some.size(), 2u);  // file order; the missing name is simply absent
  EXPECT_EQ(some[0].first, "opt");
  EXPECT_EQ(some[1].first, "wind");
  EXPECT_SAME(some[1].second, Value::row({1, 2}));
  // Names that match nothing give an empty result, not an error.
  EXPECT_TRUE(rt::loadMat(file("s.mat"), {"nothing"}).empty());
  Value rec = rt::loadMatRecord(file("s.mat"));
  EXPECT_EQ(rec.fieldNames(), (std::vector<std::string>{"opt", "C", "wind"}));
  EXPECT_EQ(rec.field("C").toString(), "c");
  // Saving no variables at all still makes a file that loads.
  saveMat(file("none.mat"), {});
  EXPECT_TRUE(rt::loadMat(file("none.mat")).empty());
}

TEST_F(MatFileTest, FailedSaveLeavesTheTargetIntact) {
  const std::string target = file("ws.wrk");
  saveMat(target, {{"ud", Value(1)}});
  const std::string before = readBytes(target);
  Value fn = Value::function({"plotfun", {}, {}});
  struct Case {
    NamedValues vars;
    std::string message;
  };
  // In the second case a valid variable comes before the failing one, so the save may already have
  // produced output when it fails. The function reference there also sits inside a cell inside a
  // record, so nested values have to be checked too.
  const Case cases[] = {
      {{{"ud", fn}}, "function reference in variable ud"},
      {{{"a", Value(2)}, {"ud", Value::record({{"cb", Value::cellRow({fn})}})}}, "variable ud"},
      {{{"1bad", Value(2)}}, "Invalid variable name '1bad'."},
      {{{"a", Value(2)}, {"a", Value(3)}}, "Variable a is named twice."},
  };
  for (const auto& c : cases) {
    try {
      saveMat(target, c.vars);
      // Reached only when saveMat did not throw; without it a save that wrongly succeeds would get
      // past the catch block unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const rt::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Checked after every failed case: the old bytes are still there, and the directory holds
    // nothing but the target.
    EXPECT_EQ(readBytes(target), before);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"ws.wrk"});
  }
  EXPECT_THROW(saveMat(file("no/such/dir/x.mat"), {{"a", Value(1)}}), rt::Error);
  // A successful save replaces the file and keeps its permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The mode set above is 0640, which a newly created file would not normally get, so the check
  // below fails if the replacement merely takes the default permissions.
  saveMat(target, {{"ud", Value(2)}});
  EXPECT_EQ(rt::loadMatRecord(target).field("ud").scalarValue(), 2.0);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MatFileTest, MissingForeignAndDamagedFilesRaise) {
  const std::string good = file("good.mat");
  saveMat(good, {{"ud", workspaceRecord()}, {"x", Value::row({1, 2, 3})}});
  const std::string bytes = readBytes(good);
  writeBytes(file("text.mat"), "just some text that is not a MAT-file at all\n");
  // 100 bytes is less than the 128-byte header, so there is no version field to look at.
  writeBytes(file("short.mat"), bytes.substr(0, 100));
  // Only the header is kept, and its version bytes are set to 0x0200 in little-endian order, so
  // the file has to be recognised from the header alone.
  std::string v73 = bytes.substr(0, 128);
  v73[124] = 0;
  v73[125] = 2;
  writeBytes(file("v73.mat"), v73);
  std::string badTag = bytes;
  // Overwrites the low byte of the first element's type, turning it into one that the format does
  // not define.
  badTag[128] = 99;
  writeBytes(file("badtag.mat"), badTag);
  // Version-4 files: a matrix x = 1 in either byte order, and a long one with a text matrix.
  const auto v4 = [](bool big, std::uint32_t type, std::size_t rows, std::size_t cols) {
    std::string b;
    // Emits each word byte by byte, highest first when big is set: 1000 is 0x3e8 and becomes 00 00
    // 03 e8, or e8 03 00 00 in the other order.
    for (std::uint32_t w : {type, std::uint32_t(rows), std::uint32_t(cols), 0u, 2u})
      for (int k = 0; k < 4; ++k) b.push_back(char(big ? w >> (24 - 8 * k) : w >> (8 * k)));
    b += std::string("x\0", 2) + std::string(8 * rows * cols, '\0');
    return b;
  };
  // The two 1-by-1 files have 20 + 2 + 8 = 30 bytes, fewer than a version 5 header, while the
  // 4-by-20 one has 662. Both lengths must get the version 4 message, not the general one that a
  // short file gets.
  writeBytes(file("v4le.mat"), v4(false, 0, 1, 1));
  writeBytes(file("v4be.mat"), v4(true, 1000, 1, 1));
  writeBytes(file("v4text.mat"), v4(false, 51, 4, 20));

  struct Case {
    std::string name, message;
  };
  const Case cases[] = {
      {"missing.mat", "File " + file("missing.mat") + " not found"},
      {"text.mat", "File " + file("text.mat") + " is not a MAT-file"},
      {"short.mat", "File " + file("short.mat") + " is not a MAT-file"},
      {"v73.mat", "File " + file("v73.mat") + " is a version 7.3 MAT-file"},
      {"badtag.mat", "File " + file("badtag.mat") + " is damaged"},
      {"v4le.mat",
       "File " + file("v4le.mat") + " is a version 4 MAT-file; version 4 MAT-files are not read"},
      {"v4be.mat",
       "File " + file("v4be.mat") + " is a version 4 MAT-file; version 4 MAT-files are not read"},
      {"v4text.mat",
       "File " + file("v4text.mat") + " is a version 4 MAT-file; version 4 MAT-files are not read"},
      {"", "File " + file("") + " is not a MAT-file"},  // a directory
  };
  for (const auto& c : cases) {
    // Each file goes through the full read, the selected read and the listing, which must agree on
    // the error. std::function gives the three lambdas one type, which the braced list needs.
    for (auto read : {std::function<void()>([&] { rt::loadMat(file(c.name)); }),
                      std::function<void()>([&] { rt::loadMat(file(c.name), {"x"}); }),
                      std::function<void()>([&] { rt::listMat(file(c.name)); })}) {
      std::string e = errorOf(read);
      // rfind with position 0 tests for a prefix: the message must begin with this text but may go
      // on with details.
      EXPECT_EQ(e.rfind(c.message, 0), 0u) << c.name << ": " << e;
    }
  }
}

TEST_F(MatFileTest, EveryTruncationRaises) {
  const std::string good = file("good.mat");
  saveMat(good, {{"ud", workspaceRecord()}, {"x", Value::row({1, 2, 3})}});
  const std::string bytes = readBytes(good);
  ASSERT_GT(bytes.size(), 200u);
  const std::string cut = file("cut.mat");
  // Starts one byte past the header, since a header alone is a file with no variables and not a
  // cut one. The step of 7 has no common factor with 8, so the cuts fall at all offsets within the
  // format's 8-byte units.
  for (std::size_t len = 128 + 1; len < bytes.size(); len += 7) {
    writeBytes(cut, bytes.substr(0, len));
    std::string e = errorOf([&] { rt::loadMat(cut); });
    EXPECT_EQ(e, "File " + cut + " is truncated") << "length " << len;
  }
}

// The same file with every compressed variable stored uncompressed (the other form of the
// format, which some writers use).
std::string uncompressed(const std::string& bytes) {
  std::string out = bytes.substr(0, 128);
  std::size_t pos = 128;
  while (pos + 8 <= bytes.size()) {
    std::uint32_t type, n;
    std::memcpy(&type, bytes.data() + pos, 4);
    std::memcpy(&n, bytes.data() + pos + 4, 4);
    if (type == 15) {
      auto in = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos + 8, n);
      // What comes out is a complete element with its own tag, so it can be appended as it stands.
      const rt::Bytes inner = rt::inflateZlib(in, std::size_t{1} << 32);
      out.append(inner.begin(), inner.end());
    } else {
      out.append(bytes, pos, 8 + n);
    }
    // Uncompressed elements start at multiples of 8, so the output is filled up with zeros: a
    // length of 61 becomes 68 / 8 * 8 = 64. The header's 128 bytes already fit.
    out.resize((out.size() + 7) / 8 * 8, '\0');
    pos += 8 + n;
  }
  return out;
}

// The same uncompressed file written by a big-endian machine: every tag and number swapped.
void swapElements(std::string& b, std::size_t pos, std::size_t end) {
  auto get = [&](std::size_t at) {
    std::uint32_t x;
    std::memcpy(&x, b.data() + at, 4);
    return x;
  };
  auto put = [&](std::size_t at, std::uint32_t x) {
    x = __builtin_bswap32(x);
    std::memcpy(b.data() + at, &x, 4);
  };
  auto swapUnits = [&](std::size_t at, std::size_t n, std::uint32_t type) {
    // Bytes per number for each element type. Types not listed consist of single bytes, for which
    // the reversal below changes nothing.
    std::size_t u = type == 3 || type == 4                  ? 2
                    : type == 5 || type == 6 || type == 7   ? 4
                    : type == 9 || type == 12 || type == 13 ? 8
                                                            : 1;
    for (std::size_t k = 0; k + u <= n; k += u)
      std::reverse(b.begin() + at + k, b.begin() + at + k + u);
  };
  while (pos + 8 <= end) {
    const std::uint32_t w = get(pos);
    // An ordinary type fits in the low 16 bits, so a non-zero upper half means the short form:
    // byte count above, type below, data in the next four bytes. 0x00020004 is two bytes of type
    // 4, one 16-bit number. Swapping the whole word puts the count first, as a big-endian file has
    // it.
    if (w >> 16) {  // small element
      put(pos, w);
      swapUnits(pos + 4, w >> 16, w & 0xffff);
      pos += 8;
      continue;
    }
    // The length must be read before the tag is swapped, because get() understands only the
    // original order and n is still needed below.
    const std::uint32_t n = get(pos + 4);
    put(pos, w);
    put(pos + 4, n);
    // Type 14 is a matrix, whose content is again a row of tagged elements; an empty one has pos
    // equal to end and the call does nothing.
    if (w == 14)
      swapElements(b, pos + 8, pos + 8 + n);
    else
      swapUnits(pos + 8, n, w);
    // Skips the padding as well: 5 data bytes take up 8, so the next tag is 16 bytes on.
    pos += 8 + (n + 7) / 8 * 8;
  }
}

// Takes the output of uncompressed(), since numbers inside compressed data cannot be swapped in
// place. The two version bytes trade places, and the marker becomes MI, which tells a reader that
// the byte order is the other one.
std::string bigEndian(std::string b) {
  std::swap(b[124], b[125]);
  b[126] = 'M';
  b[127] = 'I';
  swapElements(b, 128, b.size());
  return b;
}

// Damaged bytes anywhere in a file: the read either gives values or raises rt::Error, and
// never reads outside its data (the sanitizer build checks the memory accesses). In the
// uncompressed form every byte of the layout is exposed; in the compressed form the decoder of
// the compressed data is.
// Reading some variables steps over the others by their stated sizes; a cut file still raises,
// whatever is asked for.
TEST_F(MatFileTest, SelectedReadStepsOverOtherVariablesAndStillSeesTruncation) {
  const std::string good = file("sel.mat");
  Value big = Value::zeros(300000, 1);
  // Sine values hardly compress, so the first variable stays large in the file and most of the
  // cuts below fall inside it.
  for (std::size_t i = 0; i < big.numel(); ++i) big.setNumAt0(i, std::sin(double(i)) * 1e6);
  saveMat(good, {{"ud", big}, {"x", Value::row({1, 2, 3})}, {"y", Value::str("tail")}});
  NamedValues some = rt::loadMat(good, {"x", "y"});
  ASSERT_EQ(some.size(), 2u);
  EXPECT_SAME(some[0].second, Value::row({1, 2, 3}));
  EXPECT_EQ(some[1].second.toString(), "tail");
  EXPECT_EQ(rt::listMat(good), (std::vector<std::string>{"ud", "x", "y"}));
  const std::string plain = file("selplain.mat");
  // Without compression the reader steps over whole matrices by their own tags, so that path is
  // checked as well.
  writeBytes(plain, uncompressed(readBytes(good)));
  NamedValues fromPlain = rt::loadMat(plain, {"y"});
  ASSERT_EQ(fromPlain.size(), 1u);
  EXPECT_EQ(fromPlain[0].second.toString(), "tail");
  const std::string bytes = readBytes(good);
  const std::string cut = file("selcut.mat");
  // About 97 cuts spread over the whole file. Some lie behind x, the only variable asked for, and
  // must still raise, so the reader has to check the sizes of all variables and may not stop once
  // it has found x.
  for (std::size_t len = 129; len < bytes.size(); len += bytes.size() / 97) {
    writeBytes(cut, bytes.substr(0, len));
    EXPECT_EQ(errorOf([&] { rt::loadMat(cut, {"x"}); }), "File " + cut + " is truncated")
        << "length " << len;
  }
}

TEST_F(MatFileTest, DamagedBytesRaiseOrReadCleanly) {
  const Value ud = workspaceRecord();
  saveMat(file("good.mat"), {{"ud", ud}, {"x", Value::row({1, 2})}});
  const std::string packed = readBytes(file("good.mat"));
  const std::string plain = uncompressed(packed);
  writeBytes(file("plain.mat"), plain);
  // The undamaged file has to read correctly in both forms before it is altered; otherwise errors
  // from a faulty conversion would count as detected damage.
  EXPECT_SAME(rt::loadMatRecord(file("plain.mat")).field("ud"), ud);
  EXPECT_EQ(rt::listMat(file("plain.mat")), (std::vector<std::string>{"ud", "x"}));
  writeBytes(file("swapped.mat"), bigEndian(plain));
  EXPECT_SAME(rt::loadMatRecord(file("swapped.mat")).field("ud"), ud);

  const std::string bad = file("bad.mat");
  std::size_t raised = 0, tried = 0;
  for (const std::string* bytes : {&plain, &packed}) {
    // Starts after the header and tries every byte of the plain form, but every fifth of the
    // packed one.
    for (std::size_t at = 128; at < bytes->size(); at += (bytes == &plain ? 1 : 5)) {
      for (unsigned char mask : {0xffu, 0x10u}) {
        if (bytes == &packed && mask != 0xff) continue;
        // Works on a fresh copy each time, so a file has exactly one damaged byte.
        std::string b = *bytes;
        b[at] = static_cast<char>(b[at] ^ mask);
        writeBytes(bad, b);
        ++tried;
        // The three reads share one try, so a file counts once at most and the first error skips
        // the others. Only rt::Error is caught: any other exception fails the test.
        try {
          rt::loadMat(bad);
          rt::loadMat(bad, {"x"});
          rt::listMat(bad);
        } catch (const rt::Error& e) {
          ++raised;
          EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
      }
    }
  }
  // Not every change can be noticed, since a flipped byte within a number just gives another
  // number. The lower bound of a quarter guards against a reader that accepts almost anything.
  EXPECT_GT(raised, tried / 4);
}

// Large arrays: stored (incompressible) blocks and long runs in the compressed data.
TEST_F(MatFileTest, LargeArraysRoundTrip) {
  Value noise = Value::zeros(ClassId::Double, Dims(300, 200));
  // A fixed seed gives the same array on every run. It must not be zero, because shifts and xors
  // would then yield zero for ever.
  std::uint64_t state = 88172645463325252ull;
  for (std::size_t i = 0; i < noise.numel(); ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The 64 random bits are used directly as a double, which leaves the compressor next to
    // nothing to shorten. The zeros of flat, 2,000,000 bytes of them, are the opposite extreme.
    std::memcpy(noise.mutableData<double>() + i, &state, 8);
    if (std::isnan(noise.numAt0(i))) noise.setNumAt0(i, 0.5);
  }
  Value flat = Value::zeros(ClassId::UInt32, Dims(1000, 500));
  saveMat(file("big.mat"), {{"noise", noise}, {"flat", flat}});
  NamedValues back = rt::loadMat(file("big.mat"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_SAME(back[0].second, noise);
  EXPECT_SAME(back[1].second, flat);
}

}  // namespace

namespace {

// The macro is expected to be a string literal naming the data directory, set by the build and not
// in this source.
std::string fixture(const std::string& name) {
  return std::string(PELMORA_TEST_DATA) + "/" + name;
}

// Files written once by another program that writes this format (scipy's savemat):
//   scipy_nested.mat (compressed): ud = record with name 'Delft', network (nodes 2x3 double,
//     links 2x2 int32, settings record with iterations 25, method 'convex', locked true) and
//     version 3.
//   scipy_texts.mat (uncompressed): names = 1x3 cell {'first', 'straße', 'x'}, block = 2x3 char
//     matrix ['abc'; 'def'].
//   scipy_sparse.mat (compressed): S = 3x4 sparse with (3,1) 5, (1,3) -1, (2,3) 2.5;
//     order = 2x3 uint16 [1 2 3; 65535 0 7]; ids = 1x3 int64 [-5 0 2^40].
TEST(MatFileFixtureTest, NestedRecordLoads) {
  NamedValues vars = rt::loadMat(fixture("scipy_nested.mat"));
  ASSERT_EQ(vars.size(), 1u);
  ASSERT_EQ(vars[0].first, "ud");
  // Classes and field order count as well as values, because difference() compares them: links
  // must come back as int32 and locked as logical, not as doubles.
  Value expected = Value::record(
      {{"name", Value::str("Delft")},
       {"network",
        Value::record({{"nodes", Value::matrix({{1, 0.5, 2.5}, {2, 10, -3}})},
                       {"links", typed<std::int32_t>(ClassId::Int32, Dims(2, 2), {1, 2, 2, 1})},
                       {"settings", Value::record({{"iterations", Value(25)},
                                                   {"method", Value::str("convex")},
                                                   {"locked", Value(true)}})}})},
       {"version", Value(3)}});
  EXPECT_SAME(vars[0].second, expected);
}

TEST(MatFileFixtureTest, TextsLoad) {
  Value rec = rt::loadMatRecord(fixture("scipy_texts.mat"));
  EXPECT_EQ(rec.fieldNames(), (std::vector<std::string>{"names", "block"}));
  Value names = Value::cellRow({Value::str("first"), Value::str("straße"), Value::str("x")});
  EXPECT_SAME(rec.field("names"), names);
  EXPECT_SAME(rec.field("block"), Value::charMatrix({"abc", "def"}));
}

TEST(MatFileFixtureTest, SparseAndIntegersLoad) {
  // Asked for in another order than the file has, as the checks on the positions below rely on
  // file order.
  NamedValues vars = rt::loadMat(fixture("scipy_sparse.mat"), {"ids", "S", "order"});
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].first, "S");  // file order
  // Columns 2 and 4 are empty, so jc repeats 1 and 3: the first column holds 5 in row 3, the third
  // holds -1 and 2.5 in rows 1 and 2.
  EXPECT_SAME(vars[0].second, sparseOf(3, 4, {0, 1, 1, 3, 3}, {2, 0, 1}, {5, -1, 2.5}));
  // Elements are listed down the columns, so the rows [1 2 3; 65535 0 7] read 1, 65535, 2, 0, 3,
  // 7.
  EXPECT_SAME(vars[1].second,
              typed<std::uint16_t>(ClassId::UInt16, Dims(2, 3), {1, 65535, 2, 0, 3, 7}));
  // 2^40 needs more than 32 bits and -5 needs the sign, so a read through a narrower or unsigned
  // type would show.
  EXPECT_SAME(vars[2].second,
              typed<std::int64_t>(ClassId::Int64, Dims(1, 3), {-5, 0, std::int64_t{1} << 40}));
}

}  // namespace
