/*
 * Checks that a table's columns can be read by name, whether it is stored as doubles or as int32,
 * and that a missing column gives a message naming both table and column. Column numbers count
 * from 1, while the values inside a column are indexed from 0. Making a view runs the check of its
 * table kind, if it has one. Width matters only once a column is asked for: col raises, has
 * answers false, and colOrNone and columnOf give an empty result.
 */
#include "network/table_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/net_test_util.h"

namespace {

using pelmora::TableView;
using rt::Value;

TEST(TableView, ColumnsByNameOverAConvertedCopy) {
  // An int32 node table: the view reads it as doubles.
  const Value nds = Value::matrix({{7, 0, 10}, {9, 1000, 20}}).as(rt::ClassId::Int32);
  const TableView nodes(nds, pelmora::kNodeTable);
  ASSERT_EQ(nodes.rows(), 2u);
  const auto y = nodes.col(pelmora::NDSY);
  EXPECT_EQ(std::vector<double>(y.begin(), y.end()), (std::vector<double>{10, 20}));
  EXPECT_EQ(nodes.col(pelmora::NDSID)[1], 9);
}

// Making a view of a three-column table succeeds; the error comes from col. A column the kind has
// no name for is written as its number, hence "number 4 (4)" for a node table.
TEST(TableView, ATooNarrowTableNamesItselfAndTheColumn) {
  struct Case {
    pelmora::TableKind kind;
    std::size_t column;
    const char* message;
  };
  const Value threeColumns = Value::matrix({{1, 1, 2}});
  for (const Case& c : {Case{pelmora::kLinkTable, pelmora::LNKLEN,
                             "The link table has 3 columns, so no column LNKLEN (4)"},
                        Case{pelmora::kLinkTable, pelmora::LNKCAT,
                             "The link table has 3 columns, so no column LNKCAT (11)"},
                        Case{pelmora::kNodeTable, 4,
                             "The node table has 3 columns, so no column "
                             "number 4 (4)"}}) {
    SCOPED_TRACE(c.message);
    const TableView view(threeColumns, c.kind);
    EXPECT_EQ(nettest::errorOf([&] { view.col(c.column); }), c.message);
  }
}

TEST(TableView, ANarrowTableCanBePassedOverByName) {
  const Value threeColumns = Value::matrix({{1, 1, 2}, {2, 2, 1}});
  const TableView links(threeColumns, pelmora::kLinkTable);
  EXPECT_TRUE(links.has(pelmora::LNKTO));
  EXPECT_FALSE(links.has(pelmora::LNKLEN));
  EXPECT_FALSE(links.has(0));
  EXPECT_TRUE(links.colOrNone(pelmora::LNKLEN).empty());
  const auto to = links.colOrNone(pelmora::LNKTO);
  EXPECT_EQ(std::vector<double>(to.begin(), to.end()), (std::vector<double>{2, 1}));
  // The loop marker of column 5 is named in messages too.
  EXPECT_EQ(nettest::errorOf([&] { links.col(pelmora::LNKLOOP); }),
            "The link table has 3 columns, so no column LNKLOOP (5)");
}

// A kind's check runs once for every view made of it, before anything is read.
int checksRun = 0;
void finiteCoordinates(const TableView& t) {
  // Counted before the loop can raise, so a rejected table counts as a run too.
  ++checksRun;
  for (double x : t.col(pelmora::NDSX))
    if (!std::isfinite(x)) rt::raise("%s holds a node without a finite x", t.kind().name);
}

TEST(TableView, AKindsCheckRunsWhenTheViewIsMade) {
  const pelmora::TableKind checked{"The node table", pelmora::kNodeColumns, finiteCoordinates};
  // The counter is shared by the whole process, so it is reset here in case the test is repeated.
  checksRun = 0;
  const TableView good(Value::matrix({{1, 0, 0}, {2, 10, 5}}), checked);
  EXPECT_EQ(checksRun, 1);
  EXPECT_EQ(good.col(pelmora::NDSX)[1], 10);
  EXPECT_EQ(nettest::errorOf([&] {
              TableView(Value::matrix({{1, std::nan(""), 0}}), checked);
            }),
            "The node table holds a node without a finite x");
  EXPECT_EQ(checksRun, 2);
  // The plain kinds check nothing.
  EXPECT_EQ(pelmora::kNodeTable.check, nullptr);
}

TEST(TableView, ColumnOfCopiesAColumnOrNothing) {
  struct Case {
    const char* what;
    Value m;
    std::size_t column;
    std::vector<double> expected;
  };
  const Value m = Value::matrix({{1, 4}, {2, 5}, {3, 6}});
  // Column 2 of this 3 x 2 matrix is {4, 5, 6} as doubles, int32 or sparse. Text reads as
  // character codes, so column 1 of "ab" is 97, the code of a.
  const Case cases[] = {
      {"first column", m, 1, {1, 2, 3}},
      {"last column", m, 2, {4, 5, 6}},
      {"beyond the last", m, 3, {}},
      {"column 0", m, 0, {}},
      {"empty matrix", Value::empty(), 1, {}},
      {"int32 matrix", m.as(rt::ClassId::Int32), 2, {4, 5, 6}},
      {"sparse matrix", m.as(rt::ClassId::Sparse), 2, {4, 5, 6}},
      {"text", Value("ab"), 1, {97}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pelmora::columnOf(c.m, c.column), c.expected);
  }
}

}  // namespace
