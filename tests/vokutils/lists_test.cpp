/*
 * Checks the list and text helpers against small inputs with known answers: membership of elements
 * and rows, stacking of texts, picking a column, escaping and number formatting. Positions are
 * counted from 1, so 0 is free to mean not found. Empty input, NaN and duplicates get cases of
 * their own, because there a sorted search and a plain comparison could easily differ.
 */
#include "vokutils/lists.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pelmora::column;
using pelmora::is_in;
using pelmora::real2str;
using pelmora::row_is_in;
using pelmora::strvscat;
using pelmora::texslash;
using rt::Value;

// Drops the shape, which is why the dimensions are checked separately where they matter.
std::vector<double> nums(const Value& v) {
  return v.toDoubles();
}

TEST(IsInTest, EachElementGetsTheFirstEqualPositionOrZero) {
  Value r = is_in(Value::row({5, 3, 5, 9}), Value::row({3, 5, 5, 7}));
  // The result is a column even though both inputs are rows.
  EXPECT_EQ(r.dims().toString(), "4x1");
  EXPECT_EQ(nums(r), (std::vector<double>{2, 1, 2, 0}));
  EXPECT_EQ(nums(is_in(Value::row({1, 2}), Value())), (std::vector<double>{0, 0}));
  EXPECT_TRUE(is_in(Value(), Value::row({1})).isEmpty());
  EXPECT_EQ(is_in(Value::row({1, 2, 3}), Value::row({3})).dims().toString(), "3x1");
  // NaN equals nothing, not even itself, so it gets 0 while the 1 beside it is still found.
  EXPECT_EQ(nums(is_in(Value::row({NAN, 1}), Value::row({NAN, 1}))), (std::vector<double>{0, 2}));
  EXPECT_EQ(nums(is_in(Value("ba"), Value("abc"))), (std::vector<double>{2, 1}));
}

TEST(IsInTest, FourArgumentFormUsesTheSortedList) {
  Value h = Value::row({3, 5, 5, 7});
  Value H = Value::row({3, 5, 5, 7}), Hindx = Value::row({1, 2, 3, 4});
  Value g = Value::row({5, 3, 5, 9});
  EXPECT_EQ(nums(is_in(g, Value(), H, Hindx)), nums(is_in(g, h)));
  Value h2 = Value::row({7, 5, 3});
  // The third argument is the sorted list and the fourth gives each value's position in the
  // unsorted one. For 7, 5, 3 the value 3 comes first when sorted but maps back to position 3.
  EXPECT_EQ(nums(is_in(g, Value(), Value::row({3, 5, 7}), Value::row({3, 2, 1}))),
            (std::vector<double>{2, 3, 2, 0}));
  EXPECT_EQ(nums(is_in(g, h2)), (std::vector<double>{2, 3, 2, 0}));
}

TEST(RowIsInTest, RowsGetTheFirstEqualRowNumber) {
  Value g = Value::matrix({{1, 2}, {3, 4}, {1, 2}});
  Value h = Value::matrix({{3, 4}, {1, 2}, {1, 2}});
  // The row 1 2 occurs twice in h, and the first occurrence, 2, must win.
  EXPECT_EQ(nums(row_is_in(g, h)), (std::vector<double>{2, 1, 2}));
  // One row lies beyond all rows of h and one before them, so both ends of an ordered search are
  // covered.
  Value big = Value::matrix({{9, 9}, {1, 2}, {0, 1}});
  EXPECT_EQ(nums(row_is_in(big, h)), (std::vector<double>{0, 2, 0}));
  // A list without rows but with the right width finds nothing; only a different width is an
  // error.
  EXPECT_EQ(nums(row_is_in(g, Value::empty(rt::ClassId::Double, 0, 2))),
            (std::vector<double>{0, 0, 0}));
  try {
    row_is_in(g, Value());
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "width of first and second argument must match");
  }
  // An empty first argument gives an empty result even though the widths differ.
  EXPECT_TRUE(row_is_in(Value(), Value::row({1, 2, 3})).isEmpty());
  EXPECT_EQ(nums(row_is_in(Value::charMatrix({"GS", "PS"}), Value::charMatrix({"PS", "GS"}))),
            (std::vector<double>{2, 1}));
}

TEST(StrvscatTest, EmptyTextsKeepABlankRow) {
  Value s = strvscat({Value("ab"), Value(""), Value("abcd")});
  EXPECT_EQ(s.charRows(), (std::vector<std::string>{"ab  ", "    ", "abcd"}));
  // Character matrices and cell arrays add a row for each of their texts, all padded to the
  // longest.
  Value t = strvscat({Value::charMatrix({"x", "yy"}), Value::cellstr({"", "zzz"})});
  EXPECT_EQ(t.charRows(), (std::vector<std::string>{"x  ", "yy ", "   ", "zzz"}));
}

TEST(ColumnTest, TooNarrowGivesEmpty) {
  Value M = Value::matrix({{1, 2}, {3, 4}, {5, 6}});
  // A column past the width gives an empty value, not an error.
  EXPECT_TRUE(column(M, 3).isEmpty());
  EXPECT_EQ(nums(column(M)), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(nums(column(M, 2)), (std::vector<double>{2, 4, 6}));
}

TEST(TexslashTest, BackslashesAndUnderscoresAreEscaped) {
  const std::string in = "c:\\maps\\area_1";
  EXPECT_EQ(texslash(in), "c:\\\\maps\\\\area\\_1");
  // Two backslashes and one underscore each gain one character.
  EXPECT_EQ(texslash(in).size(), in.size() + 3);
  EXPECT_EQ(texslash(Value(in)).toString(), "c:\\\\maps\\\\area\\_1");
}

TEST(Real2strTest, ColumnsAreAlignedWithTrailingSigns) {
  struct Case {
    Value x;
    int n;
    std::vector<std::string> rows;
  };
  // One negative number gives all rows a sign position at the end. With n at -1 whole columns get
  // no decimals and those with fractions two, per column. Widths must follow the rounded value,
  // since 9.996 becomes 10.00, and a half rounds up, 2.5 to 3.
  const Case cases[] = {
      {Value::col({1, -12}), -1, {" 1 ", "12-"}},
      {Value::matrix({{1.5, 2}, {10, 3}}), -1, {" 1.50 2", "10.00 3"}},
      {Value::col({3, NAN}), -1, {"  3", "NaN"}},
      {Value::col({NAN, NAN}), -1, {"NaN", "NaN"}},
      {Value(9.996), 2, {"10.00"}},
      {Value(9.6), 0, {"10"}},
      {Value::col({0, 0}), -1, {"0", "0"}},
      {Value::col({2.5, 0.25}), 0, {"3", "0"}},
      {Value::col({0.5, -0.25}), -1, {"0.50 ", "0.25-"}},
      // Infinite values print as "Inf" and leave the digit count to the finite values.
      {Value::col({1, INFINITY}), -1, {"  1", "Inf"}},
      {Value::col({1234, -INFINITY}), -1, {"1234 ", " Inf-"}},
      {Value::col({INFINITY, NAN}), -1, {"Inf", "NaN"}},
      // Whole numbers of many digits, below and above 2^53.
      {Value::col({123456789012, -7}), -1, {"123456789012 ", "           7-"}},
      {Value::col({1e17, 1}), 0, {"100000000000000000", "                 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(real2str(c.x, c.n).charRows(), c.rows);
  EXPECT_TRUE(real2str(Value()).isEmpty());
}

}  // namespace
