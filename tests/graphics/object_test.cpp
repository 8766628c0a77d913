/*
 * These tests cover the object tree: how properties are named, checked and converted, how objects
 * are found, and what happens when they are deleted. Each test that needs objects opens its own
 * session, in which figure numbers start at 1, and objects created without a parent go into the
 * current figure or axes. The order of creation therefore matters in several tests. Most results
 * are read back with get, so setting, conversion and reading are checked together.
 */
#include "graphics/object.h"

#include <gtest/gtest.h>

#include "graphics/geometry.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::get;
using gfx::Handle;
using gfx::set;
using rt::Value;

TEST(PropertyTest, NamesMatchByUniqueBeginningAndExactWins) {
  gfxkit::Session s;
  const Handle f = gfx::figure();
  const Handle ax = gfx::axes();
  const Handle l = gfx::line({Value("XData"), Value::row({1, 2})});
  // Property names and listed values may both be shortened, and case does not matter: "sty" with
  // "edi" means Style "edit".
  const Handle c =
      gfx::uicontrol({Value("sty"), Value("edi"), Value("pos"), Value::row({1, 2, 3, 4})});
  EXPECT_EQ(get(c, "Style").toString(), "edit");
  EXPECT_EQ(get(c, "POSITION").toDoubles(), (std::vector<double>{1, 2, 3, 4}));
  set(c, "Units", Value("norm"));
  EXPECT_EQ(get(c, "units").toString(), "normalized");
  set(l, "markers", Value(12));  // MarkerSize, not Marker
  EXPECT_EQ(get(l, "MarkerSize").scalarValue(), 12);
  EXPECT_EQ(get(l, "Marker").toString(), "none");
  set(ax, "Color", Value("none"));  // exact "Color" wins over ColorOrder
  EXPECT_EQ(get(ax, "Color").toString(), "none");
  EXPECT_THROW(get(l, "Mark"), rt::Error);  // Marker..., ambiguous
  EXPECT_THROW(get(l, "Nonsense"), rt::Error);
  // Three more ways to fail: a value outside the list of choices, a color component above 1, and a
  // property that cannot be changed after creation.
  EXPECT_THROW(set(c, "Style", Value("bogus")), rt::Error);
  EXPECT_THROW(set(l, "Color", Value::row({2, 0, 0})), rt::Error);
  EXPECT_THROW(set(l, "Type", Value("patch")), rt::Error);
  struct Case {
    const char* abbrev;
    const char* full;
  };
  // Each short form must fit one style only; the full name is what gets stored, whatever was
  // typed.
  for (Case k : {Case{"pus", "pushbutton"}, Case{"tog", "togglebutton"}, Case{"che", "checkbox"},
                 Case{"tex", "text"}, Case{"pop", "popupmenu"}, Case{"list", "listbox"}}) {
    set(c, "Style", Value(k.abbrev));
    EXPECT_EQ(get(c, "Style").toString(), k.full);
  }
  set(f, "Pointer", Value("crossh"));
  EXPECT_EQ(get(f, "Pointer").toString(), "crosshair");
  set(l, "Color", Value("r"));
  // The color letter is stored as its red, green and blue triple.
  EXPECT_EQ(get(l, "Color").toDoubles(), (std::vector<double>{1, 0, 0}));
}

TEST(PropertyTest, SetTakesPairsRecordsAndCellsOverManyHandles) {
  gfxkit::Session s;
  gfx::figure();
  const Handle a = gfx::line(), b = gfx::line();
  set(a, {Value("LineWidth"), Value(2),
          Value::record({{"Tag", Value("A")}, {"Visible", Value("off")}})});
  // One call may mix name and value pairs with a record whose fields are property names.
  EXPECT_EQ(get(a, "LineWidth").scalarValue(), 2);
  EXPECT_EQ(get(a, "Tag").toString(), "A");
  EXPECT_EQ(get(a, "Visible").toString(), "off");
  const Value both = Value::col({a, b});
  // The values form a grid with a row for each handle and a column for each property, filled down
  // the columns. Row 1 is "x", 3 for a, and row 2 is "y", 4 for b.
  gfx::setMany(both,
               {Value::cellRow({Value("Tag"), Value("LineWidth")}),
                Value::cellArray(rt::Dims(2, 2), {Value("x"), Value("y"), Value(3), Value(4)})});
  EXPECT_EQ(get(a, "Tag").toString(), "x");
  EXPECT_EQ(get(b, "LineWidth").scalarValue(), 4);
  // A single plain value goes to all the handles, and getMany returns a cell with an entry for
  // each of them.
  gfx::setMany(both, {Value("Tag"), Value("same")});
  const Value tags = gfx::getMany(both, "Tag");
  ASSERT_TRUE(tags.isCell());
  EXPECT_EQ(tags.cellTexts(), (std::vector<std::string>{"same", "same"}));
  // get(h) lists every property of the type.
  const Value all = get(a);
  EXPECT_EQ(all.numFields(), gfx::typeTable(gfx::Type::Line).props.size());
  EXPECT_TRUE(all.isField("XData"));
  EXPECT_EQ(all.field("Type").toString(), "line");
  // Pins the size of the text property table, so adding or removing a property there means
  // changing this number.
  EXPECT_EQ(gfx::typeTable(gfx::Type::Text).props.size(), 39u);
}

TEST(PropertyTest, PatchFacesAndVerticesFollowTheColumnsOfXDataAndYData) {
  gfxkit::Session s;
  // Run for doubles and for integers, because faces and vertices must come out the same whatever
  // the class of the data.
  for (const rt::ClassId cls : {rt::ClassId::Double, rt::ClassId::Int32}) {
    SCOPED_TRACE(rt::className(cls));
    const Value x = Value::matrix({{0, 10}, {1, 11}, {2, 12}}).as(cls);
    const Value y = Value::matrix({{5, 15}, {6, 16}, {7, 17}}).as(cls);
    const Handle p = gfx::patch({Value("XData"), x, Value("YData"), y});
    // Each column of XData is one face. The values are listed down the columns, so 1, 4, 2, 5, 3,
    // 6 in a 2 by 3 matrix means the faces 1 2 3 and 4 5 6.
    EXPECT_EQ(get(p, "Faces").toDoubles(), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(get(p, "Faces").dims(), rt::Dims(2, 3));
    // Listed down the columns too: first the six x values, then the six y values, each in the
    // order of the data columns.
    EXPECT_EQ(get(p, "Vertices").toDoubles(),
              (std::vector<double>{0, 1, 2, 10, 11, 12, 5, 6, 7, 15, 16, 17}));
  }
}

TEST(PropertyTest, ValuesAreCheckedWithoutAnObject) {
  EXPECT_NO_THROW(gfx::checkPropertyValue(gfx::Type::Patch, "FaceColor", Value("blue")));
  EXPECT_NO_THROW(gfx::checkPropertyValue(gfx::Type::Patch, "EdgeColor", Value("none")));
  EXPECT_NO_THROW(gfx::checkPropertyValue(gfx::Type::Line, "Marker", Value("o")));
  // "purple" is not a known color name, a line does not accept "none" although a patch edge does,
  // and a width has to be a single number.
  EXPECT_THROW(gfx::checkPropertyValue(gfx::Type::Patch, "FaceColor", Value("purple")), rt::Error);
  EXPECT_THROW(gfx::checkPropertyValue(gfx::Type::Line, "Color", Value("none")), rt::Error);
  EXPECT_THROW(gfx::checkPropertyValue(gfx::Type::Patch, "LineWidth", Value::row({1, 2})),
               rt::Error);
}

TEST(TreeTest, HandlesChildrenAndHiddenFigures) {
  gfxkit::Session s;
  const Handle f1 = gfx::figure();
  // Hiding the handle does not change the numbering: this figure still gets 2.
  const Handle f2 =
      gfx::figure({Value("HandleVisibility"), Value("off"), Value("Tag"), Value("H")});
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(f2, 2);
  const Handle ax = gfx::axes({Value("Parent"), Value(f1)});
  EXPECT_NE(ax, std::floor(ax));  // other handles are fractional
  const Handle l1 = gfx::line({Value("Parent"), Value(ax)});
  const Handle l2 = gfx::line({Value("Parent"), Value(ax)});
  EXPECT_EQ(get(ax, "Children").toDoubles(), (std::vector<double>{l2, l1}));  // newest first
  // The hidden figure: not seen by findobj, gcf and Children until ShowHiddenHandles.
  EXPECT_EQ(gfx::gcf(), f1);
  EXPECT_TRUE(gfx::findobj({Value("Tag"), Value("H")}).empty());
  EXPECT_EQ(get(0, "Children").toDoubles(), (std::vector<double>{f1}));
  // findall sees the hidden figure even while ShowHiddenHandles is off.
  EXPECT_EQ(gfx::findall({Value("Tag"), Value("H")}), (std::vector<double>{f2}));
  set(0, "ShowHiddenHandles", Value("on"));
  EXPECT_EQ(gfx::findobj({Value("Tag"), Value("H")}), (std::vector<double>{f2}));
  // The hidden figure was created last and becomes the answer as soon as hidden handles are shown;
  // before that, gcf passed over it and returned f1.
  EXPECT_EQ(gfx::gcf(), f2);
  set(0, "ShowHiddenHandles", Value("off"));
  // The scoped form puts back what the root held before, also when the work raises, and
  // nested ones do not turn the setting off early.
  for (const char* before : {"off", "on"}) {
    SCOPED_TRACE(before);
    set(0, "ShowHiddenHandles", Value(before));
    try {
      const gfx::HiddenHandlesShown outer;
      {
        const gfx::HiddenHandlesShown inner;
        EXPECT_EQ(gfx::gcf(), f2);
      }
      // The inner object has ended by now, but the outer one still holds the setting on. The throw
      // then ends the outer one, which restores the starting value.
      EXPECT_EQ(get(0, "ShowHiddenHandles").toString(), "on");
      throw rt::Error("stop");
    } catch (const rt::Error&) {
    }
    EXPECT_EQ(get(0, "ShowHiddenHandles").toString(), before);
  }
  set(0, "ShowHiddenHandles", Value("off"));
  // Search order: depth first, object before its children, newest child first.
  const auto lines = gfx::findobj({Value(f1), Value("Type"), Value("line")});
  EXPECT_EQ(lines, (std::vector<double>{l2, l1}));
  // Depth 1 covers the figure and its direct children, so the axes are found and the lines inside
  // them are not. "flat" stops at the given object itself.
  EXPECT_EQ(gfx::findobj({Value(f1), Value("-depth"), Value(1)}), (std::vector<double>{f1, ax}));
  EXPECT_EQ(gfx::findobj({Value(ax), Value("flat")}), (std::vector<double>{ax}));
  // Appdata in insertion order.
  gfx::setappdata(ax, "zeta", Value(1));
  gfx::setappdata(ax, "alpha", Value(2));
  const Value ad = gfx::getappdata(ax);
  EXPECT_EQ(ad.fieldNames(), (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_TRUE(gfx::isappdata(ax, "alpha"));
  gfx::rmappdata(ax, "alpha");
  EXPECT_FALSE(gfx::isappdata(ax, "alpha"));
  // Asking for a name that was never set gives an empty value and does not raise.
  EXPECT_TRUE(gfx::getappdata(ax, "missing").isEmpty());
}

TEST(TreeTest, DeleteRunsEveryDeleteFcnChildrenFirst) {
  gfxkit::Session s;
  std::vector<std::string> order;
  // Builds a DeleteFcn that logs its name with the BeingDeleted state, which shows that the object
  // can still be read while its callback runs. The name is copied because the callback outlives
  // this call.
  auto recorder = [&order](const std::string& name) {
    return rt::functionRef(name, [&order, name](const rt::ValueList& a, int) -> rt::ValueList {
      order.push_back(name + ":" + get(a[0].scalarValue(), "BeingDeleted").toString());
      return {};
    });
  };
  // Created before f so that f is the current figure when the axes and the line are made without a
  // parent.
  const Handle outside = gfx::figure();
  const Handle f = gfx::figure({Value("DeleteFcn"), recorder("figure")});
  const Handle ax = gfx::axes({Value("DeleteFcn"), recorder("axes")});
  gfx::line({Value("DeleteFcn"), recorder("line")});
  // A DeleteFcn that deletes another object.
  gfx::uicontrol({Value("Parent"), Value(f), Value("DeleteFcn"),
                  rt::functionRef("killer", [outside](const rt::ValueList&, int) -> rt::ValueList {
                    // Deletes a different figure in the middle of the deletion of f, which must
                    // not disturb the rest of it.
                    gfx::deleteObject(outside);
                    return {};
                  })});
  set(f, "CloseRequestFcn", recorder("closerequest"));  // deleting does not run it
  ASSERT_TRUE(gfx::ishandle(f));
  gfx::deleteObject(f);
  // The children come before their parents, each already marked as being deleted, and the close
  // request callback is missing because it did not run.
  EXPECT_EQ(order, (std::vector<std::string>{"line:on", "axes:on", "figure:on"}));
  EXPECT_FALSE(gfx::ishandle(f));
  EXPECT_FALSE(gfx::ishandle(ax));
  EXPECT_FALSE(gfx::ishandle(outside));
  gfx::deleteObjects(Value());         // empty: nothing
  gfx::deleteObjects(Value(12345.5));  // invalid: nothing
  // Both figures are gone, and 0 stands for no current figure.
  EXPECT_EQ(gfx::currentFigure(), 0);
}

TEST(UnitsTest, PositionsConvertWithoutMoving) {
  gfxkit::Session s;
  const Handle f = gfx::figure({Value("Position"), Value::row({50, 50, 400, 300})});
  const Handle c = gfx::uicontrol(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({10, 20, 100, 30})});
  set(c, "Units", Value("normalized"));
  const std::vector<double> p = get(c, "Position").toDoubles();
  // The pixel position divided by the figure size: 10/400, 20/300, 100/400 and 30/300.
  const std::vector<double> want = {0.025, 0.0667, 0.25, 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], want[i], 1e-4);
  set(c, "Units", Value("points"));
  EXPECT_NEAR(get(c, "Position").toDoubles()[2], 75, 1e-9);  // 100 px at 96 px per inch
  set(c, "Units", Value("pixels"));
  // Back in pixels after passing through normalized units and points, the position has not
  // drifted.
  EXPECT_NEAR(get(c, "Position").toDoubles()[1], 20, 1e-9);
  // Extent from the fixed metrics: 8 pt, em 10.667 px, 0.6 em per character, 1.2 em per line.
  set(c, "String", Value("abcde"));
  const std::vector<double> e = get(c, "Extent").toDoubles();
  // In numbers: 8 pt is 10.667 px, a character is 0.6 of that or 6.4 px, so five characters take
  // 32 px and one line is 12.8 px high.
  EXPECT_NEAR(e[2], 5 * 0.6 * 8 * 96 / 72.0, 1e-9);
  EXPECT_NEAR(e[3], 1.2 * 8 * 96 / 72.0, 1e-9);
  // Trailing blanks that pad a text widen its control; those that pad the rows of a character
  // matrix to one width do not.
  const double ch = 0.6 * 8 * 96 / 72.0;
  // The plain text and the cell of texts count their trailing blanks, 5 characters or 32 px. The
  // character matrix drops its padding and keeps 2, or 12.8 px.
  const struct {
    Value string;
    double chars, lines;
  } padded[] = {{Value("abc  "), 5, 1},
                {Value::cellstr({"ab   ", "a"}), 5, 2},
                {Value::charMatrix({"ab  ", "a"}), 2, 2}};
  for (const auto& k : padded) {
    SCOPED_TRACE(k.chars);
    set(c, "String", k.string);
    const std::vector<double> x = get(c, "Extent").toDoubles();
    EXPECT_NEAR(x[2], k.chars * ch, 1e-9);
    EXPECT_NEAR(x[3], k.lines * 1.2 * 8 * 96 / 72.0, 1e-9);
  }
  (void)f;
}

TEST(AxesTest, AutomaticLimitsFitVisibleChildren) {
  gfxkit::Session s;
  gfx::figure();
  const Handle ax = gfx::axes();
  EXPECT_EQ(get(ax, "XLim").toDoubles(), (std::vector<double>{0, 1}));
  gfx::line({Value("XData"), Value::row({0.3, NAN, 7.2}), Value("YData"), Value::row({-1, 0, 3})});
  // The data runs from 0.3 to 7.2 with NaN left out, and the limits widen to whole tick steps of
  // 2, giving 0 to 8. The y range of -1 to 3 already ends on round values and stays.
  EXPECT_EQ(get(ax, "XLim").toDoubles(), (std::vector<double>{0, 8}));
  EXPECT_EQ(get(ax, "YLim").toDoubles(), (std::vector<double>{-1, 3}));
  EXPECT_EQ(get(ax, "XTick").toDoubles(), (std::vector<double>{0, 2, 4, 6, 8}));
  set(ax, "XLim", Value::row({1, 2}));
  // Setting the limits by hand also switches the mode to manual.
  EXPECT_EQ(get(ax, "XLimMode").toString(), "manual");
  EXPECT_EQ(get(ax, "XLim").toDoubles(), (std::vector<double>{1, 2}));
  // The title object exists although no title was ever set, yet Children counts just the line.
  const Handle title = get(ax, "Title").scalarValue();
  EXPECT_EQ(get(title, "Type").toString(), "text");
  EXPECT_TRUE(get(ax, "Children").numel() == 1);  // labels are hidden
}

}  // namespace
