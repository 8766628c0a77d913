// Background-map files whose values decode but do not hold what the drawing reads: every reader
// of a *.top refuses them by file, display, layer and group, and the drawing itself reads its
// groups only through checked views, so an unchecked configuration ends with an error, never
// with a read outside a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "backgroundmap/dxf_fixture.h"
#include "backgroundmap/map/dxfplot.h"
#include "backgroundmap/map/topdata.h"
#include "backgroundmap/setup_stub.h"
#include "runtime/matfile.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

Value& group(Value& t) {
  return t.fieldMut("display").fieldMut("layer").fieldMut("dxfdata").fieldMut("multipatch");
}
Value& props(Value& t) {
  return t.fieldMut("display").fieldMut("layer").fieldMut("props");
}

struct Case {
  const char* name;
  std::function<void(Value&)> edit;
  const char* what;  // what the refusal names after the file
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<Case> damagedConfigurations() {
  const auto int32s = [](std::size_t r, std::size_t c) {
    return Value::zeros(rt::ClassId::Int32, rt::Dims(r, c));
  };
  return {
      {"cell group", [](Value& t) { group(t) = Value::cellRow({Value(1)}); },
       "display 1, layer 1, multipatch: not an array of groups"},
      {"struct xdata",
       [](Value& t) {
         group(t).setField("xdata", Value::record({{"a", Value(1)}}));
       },
       "display 1, layer 1, multipatch group 1: xdata and ydata are not int32 matrices"},
      {"empty xdata", [&](Value& t) { group(t).setField("xdata", int32s(0, 0)); },
       "display 1, layer 1, multipatch group 1: xdata and ydata differ in size"},
      {"minx longer than the group", [&](Value& t) { group(t).setField("minx", int32s(1, 5)); },
       "display 1, layer 1, multipatch group 1: minx is not an int32 row of 1 elements"},
      {"maxy of doubles", [](Value& t) { group(t).setField("maxy", Value(10.0)); },
       "display 1, layer 1, multipatch group 1: maxy is not an int32 row of 1 elements"},
      {"line group without ydata",
       [](Value& t) {
         t.fieldMut("display")
             .fieldMut("layer")
             .fieldMut("dxfdata")
             .fieldMut("multiline")
             .removeField("ydata");
       },
       "display 1, layer 1, multiline: field ydata is missing"},
      {"line width NaN", [](Value& t) { props(t).setField("LineWidth", Value(kNaN)); },
       "display 1, layer 1: style value LineWidth is not a finite number of 0 or more"},
      {"line width negative", [](Value& t) { props(t).setField("LineWidth", Value(-1.0)); },
       "display 1, layer 1: style value LineWidth is not a finite number of 0 or more"},
      {"marker size infinite", [](Value& t) { props(t).setField("MarkerSize", Value(kInf)); },
       "display 1, layer 1: style value MarkerSize is not a finite number of 0 or more"},
      {"marker size a text", [](Value& t) { props(t).setField("MarkerSize", Value("big")); },
       "display 1, layer 1: style value MarkerSize is not a finite number of 0 or more"},
  };
}

class TopdataValuesTest : public ::testing::Test {
 protected:
  TopdataValuesTest() {
    fig = gfx::figure();
    ax = gfx::axes({Value("Parent"), Value(fig)});
    gfx::set(ax, "XLim", Value::row({-1000, 1000}));
    gfx::set(ax, "YLim", Value::row({-1000, 1000}));
  }
  gfxkit::Session s;
  dxftest::TempDir dir{"topvalues"};
  gfx::Handle fig = 0, ax = 0;
};

TEST_F(TopdataValuesTest, EveryDamagedValueIsRefusedByFileDisplayLayerAndGroup) {
  for (const Case& c : damagedConfigurations()) {
    SCOPED_TRACE(c.name);
    Value t = bgtest::configuration({1});
    c.edit(t);
    const std::string path = dir.path("nl.top");
    rt::saveMat(path, {{"topdata", t}});
    std::string msg;
    try {
      pelmora::read_top(path);
    } catch (const rt::Error& e) {
      msg = e.what();
    }
    EXPECT_EQ(msg, "Invalid background-map file " + path + ": " + c.what);
  }
}

TEST_F(TopdataValuesTest, TheDrawingReadsUncheckedGroupsThroughCheckedViews) {
  // Handed to the drawing without the file check, a damaged group ends the drawing with an
  // error; what is wrong with the style is the graphics layer's to refuse or draw.
  for (const Case& c : damagedConfigurations()) {
    if (std::string(c.what).find("style value") != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    Value t = bgtest::configuration({1});
    c.edit(t);
    EXPECT_THROW(pelmora::dxfplot(ax, t), rt::Error);
  }
  // Bounds of unequal lengths, handed to overlap directly.
  const double lim[2] = {0, 1};
  EXPECT_THROW(pelmora::overlap(Value::row({1, 2, 3}), Value::row({1}), lim), rt::Error);
  EXPECT_THROW(pelmora::overlap(Value::cellRow({Value(1), Value(2), Value(3)}),
                                Value::cellRow({Value(1), Value(2), Value(3)}), lim),
               rt::Error);
  // Areas and levels that are not numbers.
  Value t = bgtest::configuration({1});
  t.fieldMut("display").setField("area", Value::cellRow({Value(1)}));
  EXPECT_THROW(pelmora::dxfplot(ax, t), rt::Error);
  t = bgtest::configuration({1});
  t.fieldMut("display").fieldMut("layer").setField("z", Value("high"));
  EXPECT_THROW(pelmora::dxfplot(ax, t), rt::Error);
  // A sound configuration still draws.
  pelmora::dxfplot(ax, bgtest::configuration({1}));
  EXPECT_EQ(gfx::findByTag("toppatch", ax, true).size(), 1u);
  EXPECT_EQ(gfx::findByTag("topline", ax, true).size(), 1u);
}

TEST_F(TopdataValuesTest, EveryFieldOfAGroupTakesEveryWrongValueWithoutHarm) {
  // Each field of a polygon and of a line group, and each record above them, replaced by each
  // value of the wrong class, size or range: the drawing of the unchecked record draws or raises,
  // the check of the file's reader refuses or gives back the record it checked.
  const Value wrong[] = {Value(),
                         Value(kNaN),
                         Value(1e308),
                         Value("text"),
                         Value::cellRow({Value(1)}),
                         Value::record({{"a", Value(1)}}),
                         Value::zeros(rt::ClassId::Int32, rt::Dims(1, 0)),
                         Value::zeros(rt::ClassId::Int32, rt::Dims(40, 1)),
                         Value::zeros(rt::ClassId::Int32, rt::Dims(1, 40)),
                         Value::zeros(rt::ClassId::Int32, rt::Dims({3, 1, 2})),
                         Value::zeros(rt::ClassId::Int16, rt::Dims(3, 1)),
                         Value::zeros(rt::ClassId::Logical, rt::Dims(3, 1)),
                         Value::zeros(3, 1).as(rt::ClassId::Sparse)};
  const std::string path = dir.path("mutated.top");
  std::size_t cases = 0;
  for (const char* kind : {"multipatch", "multiline"}) {
    for (const char* f :
         {"xdata", "ydata", "minx", "maxx", "miny", "maxy", "", "dxfdata", "props"}) {
      for (const Value& v : wrong) {
        SCOPED_TRACE(std::string(kind) + " " + f + " " + std::to_string(cases));
        Value t = bgtest::configuration({1, 2});
        Value& layer = t.fieldMut("display").fieldMut("layer");
        const std::string field(f);
        if (field == "dxfdata" || field == "props")
          layer.setField(field, v, 2);
        else if (field.empty())
          layer.fieldMut("dxfdata", 2).setField(kind, v);
        else
          layer.fieldMut("dxfdata", 2).fieldMut(kind).setField(field, v);
        ++cases;
        try {
          pelmora::dxfplot(ax, t);
        } catch (const rt::Error&) {
        }
        try {
          const Value checked = pelmora::check_topdata(t, path);
          pelmora::dxfplot(ax, checked);  // what the reader passes, the drawing draws
        } catch (const rt::Error& e) {
          EXPECT_EQ(std::string(e.what()).rfind("Invalid background-map file " + path, 0), 0u)
              << e.what();
        }
      }
    }
  }
  EXPECT_EQ(cases, 2u * 9u * std::size(wrong));
}

TEST_F(TopdataValuesTest, AnEmptyConfigurationVariableReadsAsTheEmptyConfiguration) {
  const std::string path = dir.path("empty.top");
  rt::saveMat(path, {{"topdata", Value()}});
  const Value t = pelmora::read_top(path);
  EXPECT_TRUE(rt::isequal(t, pelmora::emptytopdata(pelmora::NLstrings())));
}

}  // namespace
