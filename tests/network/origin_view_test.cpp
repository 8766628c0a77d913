#include "network/origin_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

using namespace pelmora;
using rt::Value;

// A 3 x 2 link order (columns 3 2 1 and 1 3 2) stored as each of the three classes.
TEST(OriginTableViewTest, ReadsEachStoredClassInPlace) {
  const Value orders = Value::matrix({{3, 1}, {2, 3}, {1, 2}});
  for (rt::ClassId c : {rt::ClassId::UInt16, rt::ClassId::UInt32, rt::ClassId::Double}) {
    SCOPED_TRACE(static_cast<int>(c));
    const Value stored = orders.as(c);
    const OriginTableView v(stored, 3, "BWlinks");
    EXPECT_EQ(v.cols(), 2u);
    EXPECT_EQ(v.classId(), c);
    std::vector<std::int32_t> o;
    v.linkOrder(1, o);
    EXPECT_EQ(o, (std::vector<std::int32_t>{0, 2, 1}));
    std::vector<double> d;
    v.column(0, d);
    EXPECT_EQ(d, (std::vector<double>{3, 2, 1}));
    // The stored buffer itself, no copy.
    v.visit([&](const auto* p) {
      using T = std::remove_cv_t<std::remove_pointer_t<decltype(p)>>;
      EXPECT_EQ(p, stored.data<T>());
      EXPECT_EQ(static_cast<double>(p[4]), 3);
    });
  }
}

TEST(OriginTableViewTest, OtherClassesAreConvertedAndBadTablesRaise) {
  const OriginTableView i32(Value::matrix({{1}, {2}}).as(rt::ClassId::Int32), 2, "BWlinks");
  EXPECT_EQ(i32.classId(), rt::ClassId::Double);
  std::vector<std::int32_t> o;
  i32.linkOrder(0, o);
  EXPECT_EQ(o, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(OriginTableView(Value(), 5, "BWlinks").cols(), 0u);
  try {
    OriginTableView(Value::zeros(3, 2), 4, "The origin factors");
    ADD_FAILURE();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "The origin factors must have one row per link (4)");
  }
  EXPECT_THROW(OriginTableView(Value("abc"), 1, "BWlinks"), rt::Error);
  const OriginTableView bad(Value::matrix({{1}, {3}}), 2, "BWlinks");
  try {
    bad.linkOrder(0, o);
    ADD_FAILURE();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "BWlinks holds 3, which is not a link of the network");
  }
}

}  // namespace
