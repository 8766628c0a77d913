#include "runtime/value.h"

#include <gtest/gtest.h>

#include "runtime/globals.h"

namespace {

using rt::ClassId;
using rt::Value;

TEST(ValueTest, ScalarsVectorsAndMatricesAreColumnMajor) {
  Value m = Value::matrix({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(m.rows(), 2u);
  EXPECT_EQ(m.cols(), 3u);
  EXPECT_EQ(m(2), 4.0);     // linear, column order
  EXPECT_EQ(m(1, 3), 3.0);  // row/column, 1-based
  EXPECT_EQ(m.numAt0(5), 6.0);
  EXPECT_THROW(m(7), rt::Error);
  EXPECT_EQ(Value(3).classId(), ClassId::Double);
  EXPECT_EQ(Value(true).classId(), ClassId::Logical);
  EXPECT_EQ(Value::row({}).dims().toString(), "1x0");
  EXPECT_EQ(Value().dims().toString(), "0x0");
  EXPECT_EQ(Value::empty(ClassId::Cell, 0, 3).dims().toString(), "0x3");
}

TEST(ValueTest, CopiesShareStorageUntilWritten) {
  Value a = Value::row({1, 2, 3});
  Value b = a;
  EXPECT_TRUE(a.sharesStorageWith(b));
  b.setNumAt0(0, 9);
  EXPECT_FALSE(a.sharesStorageWith(b));
  EXPECT_EQ(a(1), 1.0);
  EXPECT_EQ(b(1), 9.0);
}

TEST(ValueTest, TextRoundTripsThroughSixteenBitUnits) {
  Value s("Pelmora é");
  EXPECT_EQ(s.classId(), ClassId::Char);
  EXPECT_EQ(s.cols(), 9u);
  EXPECT_EQ(s.toString(), "Pelmora é");
  EXPECT_EQ(Value("").dims().toString(), "0x0");
  Value cm = Value::charMatrix({"ab", "abcd"});
  EXPECT_EQ(cm.dims().toString(), "2x4");
  EXPECT_EQ(cm.charRows()[0], "ab  ");
}

TEST(ValueTest, RecordsKeepFieldOrderAndGrowFields) {
  Value r = Value::record({{"b", 1}, {"a", "x"}});
  ASSERT_EQ(r.fieldNames().size(), 2u);
  EXPECT_EQ(r.fieldNames()[0], "b");
  EXPECT_EQ(r.field("a").toString(), "x");
  EXPECT_THROW(
      {
        try {
          r.field("c");
        } catch (const rt::Error& e) {
          EXPECT_STREQ(e.what(), "Reference to non-existent field 'c'.");
          throw;
        }
      },
      rt::Error);
  r.setField("c", 3);
  EXPECT_EQ(r.fieldNames().back(), "c");
  r.removeField("b");
  EXPECT_EQ(r.fieldNames().size(), 2u);
  Value sa = Value::structArray(rt::Dims(1, 3), {"route"});
  sa.setField("route", Value::row({4, 5}), 2);
  EXPECT_EQ(sa.field("route", 2)(2), 5.0);
  EXPECT_TRUE(sa.field("route", 3).isEmpty());
}

TEST(ValueTest, ConversionsBetweenClasses) {
  Value d = Value::row({1.4, 1.5, -2.5, 70000, NAN});
  Value u = d.as(ClassId::UInt16);
  EXPECT_EQ(u(1), 1.0);
  EXPECT_EQ(u(2), 2.0);      // rounds halves away from zero
  EXPECT_EQ(u(3), 0.0);      // saturates at the lower end
  EXPECT_EQ(u(4), 65535.0);  // and at the upper
  EXPECT_EQ(u(5), 0.0);      // NaN becomes 0
  EXPECT_EQ(Value::row({-2.5}).as(ClassId::Int32)(1), -3.0);
  Value e = Value::matrix({{1, 2}, {3, 4}});
  EXPECT_EQ(e.eigen()(1, 0), 3.0);
}

TEST(ValueTest, SparseReadsAsDense) {
  Value s = Value::matrix({{0, 2}, {3, 0}}).as(ClassId::Sparse);
  EXPECT_TRUE(s.isSparse());
  EXPECT_EQ(s.sparseData().pr.size(), 2u);
  EXPECT_EQ(s(1, 2), 2.0);
  EXPECT_EQ(s(1, 1), 0.0);
  EXPECT_EQ(s.toDoubles(), (std::vector<double>{0, 3, 2, 0}));
}

TEST(ValueTest, GlobalsReadEmptyUntilSet) {
  rt::Globals::clearAll();
  EXPECT_TRUE(rt::Globals::get("HPROBEMAINWIN").isEmpty());
  rt::Globals::set("HPROBEMAINWIN", 1);
  EXPECT_EQ(rt::Globals::get("HPROBEMAINWIN").scalarValue(), 1.0);
  rt::Globals::clearAll();
}

}  // namespace
