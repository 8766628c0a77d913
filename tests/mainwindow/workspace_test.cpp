// The workspace records and their constructors.
#include "mainwindow/workspace/workspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/mainwindow_fixture.h"
#include "network/netconst.h"
#include "probesim/records.h"
#include "runtime/random.h"

namespace {

using namespace pelmora;
using rt::Value;
using Names = std::vector<std::string>;

// Checks the constructors of the workspace records: the field order and defaults of emptyud, and
// the contour template of emptystruct with its random ID. A scripted random source makes that ID
// predictable in one test; another draws twenty from the source in place and checks their range.
class EmptystructTest : public mwtest::MainwindowTest {};
class EmptyudTest : public mwtest::MainwindowTest {};

TEST_F(EmptyudTest, FieldsInOrderWithTheStampGiven) {
  const Value ud = emptyud(738000.123456789);
  EXPECT_EQ(ud.fieldNames(), (Names{"timeofchange", "locked", "network", "siminput", "cntr",
                                    "dxf_config", "antennadata"}));
  EXPECT_EQ(ud.field("timeofchange").scalarValue(), 738000.123456789);
  EXPECT_EQ(ud.field("locked").scalarValue(), 0);
  EXPECT_TRUE(rt::isequal(ud.field("network"), emptynetwork()));
  EXPECT_TRUE(rt::isequal(ud.field("siminput"), emptysiminput()));
  EXPECT_EQ(ud.field("siminput").numFields(), 17u);
  EXPECT_TRUE(ud.field("cntr").isEmpty());
  EXPECT_EQ(ud.field("dxf_config").toString(), "nl.top");
  EXPECT_TRUE(ud.field("antennadata").isEmpty());
}

TEST_F(EmptystructTest, ContourTemplateDrawsItsIdWithoutReseeding) {
  // The draws are scaled by 1e15, so 0.25 gives 2.5e14 for the first template and 0.4 gives 4e14
  // for the second. One draw per template is implied, as the script has just these two.
  auto source = std::make_shared<rt::ScriptedRandomSource>(std::vector<double>{0.25, 0.4});
  rt::ScopedRandomSource scoped(rt::RandomKind::Uniform, source);
  const Value c = emptystruct("contour");
  EXPECT_EQ(c.fieldNames(), (Names{"linedata", "name", "ID"}));
  EXPECT_TRUE(c.field("linedata").isEmpty());
  EXPECT_TRUE(c.field("name").isChar());
  EXPECT_TRUE(c.field("name").isEmpty());
  EXPECT_EQ(c.field("ID").scalarValue(), 2.5e14);
  EXPECT_EQ(emptystruct("contour").field("ID").scalarValue(), 4e14);
  // A reseed inside the constructor would disturb the random sequence of the code calling it.
  EXPECT_TRUE(source->reseeds().empty());
}

TEST_F(EmptystructTest, IdIsAWholeNumberUpToTenToTheFifteenth) {
  // Repeated because the values are random; the limits include both ends, since rounding can reach
  // them.
  for (int i = 0; i < 20; ++i) {
    const double id = emptystruct("contour").field("ID").scalarValue();
    EXPECT_EQ(id, std::round(id));
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 1e15);
  }
}

TEST_F(EmptystructTest, UnknownKindRaises) {
  try {
    emptystruct("polygon");
    // FAIL returns from the test and throws nothing, so the handler below sees only the error of
    // emptystruct.
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(std::string(e.what()), "emptystruct: unknown kind of record 'polygon'");
  }
}

}  // namespace
