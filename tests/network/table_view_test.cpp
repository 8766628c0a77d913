#include "network/table_view.h"

#include <gtest/gtest.h>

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

}  // namespace
