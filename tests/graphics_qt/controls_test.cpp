// The rules by which the Qt realisation draws controls, whatever window they are in: the
// extents it reports (what the widgets need), whole rows in list boxes, the selected row in
// view, labels centred on the fields beside them, greyed disabled fields, and texts above the
// lines they name on a map.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "graphics/geometry.h"
#include "graphics/qt/render.h"
#include "qt_fixture.h"

namespace {

using gfx::Handle;
using rt::Value;
using rt::ValueList;

class ControlsTest : public qtkit::QtTest {
 protected:
  void SetUp() override {
    qtkit::QtTest::SetUp();
    fig_ = gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                        Value::row({100, 100, 400, 300}), Value("Color"),
                        Value::row({0.8, 0.8, 0.8})});
  }
  Handle fig_ = 0;
  Handle control(const char* style, const Value& string, ValueList more = {}) {
    ValueList args{Value("Parent"), Value(fig_),     Value("Style"),  Value(style),
                   Value("Units"),  Value("pixels"), Value("String"), string};
    args.insert(args.end(), more.begin(), more.end());
    return gfx::uicontrol(args);
  }
  static std::vector<double> extent(Handle h) { return gfx::get(h, "Extent").toDoubles(); }
};

TEST_F(ControlsTest, ExtentsAreWhatTheWidgetsNeed) {
  // A push button as tall as Qt draws it around its text; its width stays the text's, the
  // layout's margins widening it.
  const Handle b = control("pushbutton", Value("Load"));
  const Handle t = control("text", Value("Load"));
  qtkit::settle();
  auto* w = qobject_cast<QPushButton*>(gfx::qt::controlWidget(b));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(extent(b)[2], extent(t)[2]);
  EXPECT_GT(extent(b)[3], extent(t)[3]);
  EXPECT_EQ(extent(b)[3], w->sizeHint().height());
  // A button without text, a picture, keeps the extent of no text.
  EXPECT_EQ(extent(control("pushbutton", Value("")))[3], 0);
  // A check box at least as tall as its indicator.
  const Handle c = control("checkbox", Value("Show"));
  qtkit::settle();
  EXPECT_GE(extent(c)[3], gfx::qt::controlWidget(c)->sizeHint().height());
  // A list box holds its rows as Qt spaces them, with its frame.
  const Handle l = control("listbox", Value::cellstr({"1", "2", "3"}));
  qtkit::settle();
  auto* lw = qobject_cast<QListWidget*>(gfx::qt::controlWidget(l));
  ASSERT_NE(lw, nullptr);
  EXPECT_EQ(extent(l)[3], 3 * lw->sizeHintForRow(0) + 2 * lw->frameWidth());
}

TEST_F(ControlsTest, AListShowsWholeRowsAndItsSelectedRow) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 20; ++i) rows.push_back("row " + std::to_string(i));
  const Handle l =
      control("listbox", Value::cellstr(rows), {Value("Position"), Value::row({10, 10, 120, 70})});
  qtkit::settle();
  auto* lw = qobject_cast<QListWidget*>(gfx::qt::controlWidget(l));
  ASSERT_NE(lw, nullptr);
  const int row = lw->sizeHintForRow(0), frame = lw->frameWidth();
  // 70 pixels hold a whole number of rows and a part: the widget ends below the last whole
  // one, its top where the model put it.
  EXPECT_EQ((lw->height() - 2 * frame) % row, 0);
  EXPECT_GT(lw->height(), 70 - row);
  EXPECT_LE(lw->height(), 70);
  EXPECT_EQ(lw->y(), 300 - 10 - 70);
  // Selecting a row below the view scrolls it into view; the user's scrolling then stands
  // until the selection changes.
  gfx::set(l, "Value", Value(15));
  qtkit::settle();
  const QRect r = lw->visualItemRect(lw->item(14));
  EXPECT_TRUE(lw->viewport()->rect().contains(r)) << r.y();
  lw->verticalScrollBar()->setValue(0);
  gfx::set(l, "String", Value::cellstr(rows));
  qtkit::settle();
  EXPECT_EQ(lw->verticalScrollBar()->value(), 0);
}

TEST_F(ControlsTest, LabelsAndDisabledFields) {
  // A one-line label in a box as tall as the field beside it is centred on it.
  const Handle t =
      control("text", Value("ODlambda"), {Value("Position"), Value::row({10, 10, 80, 22})});
  const Handle multi = control("text", Value::cellstr({"one", "two", "three"}),
                               {Value("Position"), Value::row({10, 40, 80, 60})});
  // A disabled field is filled darker than its white background.
  const Handle on = control("edit", Value("1.00"),
                            {Value("Position"), Value::row({100, 10, 80, 22}),
                             Value("BackgroundColor"), Value::row({1, 1, 1})});
  const Handle off =
      control("edit", Value("1.00"),
              {Value("Position"), Value::row({200, 10, 80, 22}), Value("BackgroundColor"),
               Value::row({1, 1, 1}), Value("Enable"), Value("off")});
  qtkit::settle();
  auto* label = qobject_cast<QLabel*>(gfx::qt::controlWidget(t));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->alignment() & Qt::AlignVCenter);
  EXPECT_TRUE(qobject_cast<QLabel*>(gfx::qt::controlWidget(multi))->alignment() & Qt::AlignTop);
  const QImage img = gfx::qt::renderFigure(fig_);
  const auto fill = [&](Handle h) {
    const std::vector<double> p = gfx::get(h, "Position").toDoubles();
    return qGray(img.pixel(int(p[0] + 4), 300 - int(p[1]) - 4));
  };
  EXPECT_EQ(fill(on), 255);
  EXPECT_LT(fill(off), 240);
}

TEST_F(ControlsTest, TextsLieAboveTheLinesTheyNameAndShowWholeOrNotAtAll) {
  const Handle ax =
      gfx::axes({Value("Parent"), Value(fig_), Value("Units"), Value("pixels"), Value("Position"),
                 Value::row({50, 50, 300, 200}), Value("XLim"), Value::row({0, 100}), Value("YLim"),
                 Value::row({0, 100}), Value("Color"), Value::row({0, 0, 0})});
  // A white text under a red line lifted above it by its height.
  gfx::text({Value("Parent"), Value(ax), Value("Position"), Value::row({50, 50, 0}),
             Value("String"), Value("MMMM"), Value("FontSize"), Value(20), Value("Color"),
             Value::row({1, 1, 1}), Value("HorizontalAlignment"), Value("center")});
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0, 100}), Value("YData"),
             Value::row({50, 50}), Value("ZData"), Value::row({1, 1}), Value("Color"),
             Value::row({1, 0, 0}), Value("LineWidth"), Value(12)});
  // A clipped text that would stick out of the box at its top is not drawn; one that fits is.
  gfx::text({Value("Parent"), Value(ax), Value("Position"), Value::row({20, 99, 0}),
             Value("String"), Value("MMMM"), Value("FontSize"), Value(20), Value("Color"),
             Value::row({0, 1, 0})});
  gfx::text({Value("Parent"), Value(ax), Value("Position"), Value::row({20, 80, 0}),
             Value("String"), Value("MMMM"), Value("FontSize"), Value(20), Value("Color"),
             Value::row({0, 0, 1})});
  qtkit::settle();
  const QImage img = gfx::qt::renderFigure(fig_);
  const auto count = [&img](auto test, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += test(QColor(img.pixel(x, y)));
    return n;
  };
  // On the line's band (figure y 150, image row 150) the text's white shows.
  EXPECT_GT(count([](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; },
                  QRect(150, 146, 100, 9)),
            10);
  const QRect top(50, 0, 300, 120);
  EXPECT_EQ(count([](QColor c) { return c.green() > 150 && c.red() < 100; }, top), 0);
  EXPECT_GT(count([](QColor c) { return c.blue() > 150 && c.red() < 100; }, top), 10);
}

}  // namespace
