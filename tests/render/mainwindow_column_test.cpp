// The control column of the main window rendered offscreen: its lists show whole rows, and the
// scroll bar beside it brings the panels below the window's bottom edge into view.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QWidget>

#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/scene.h"
#include "runtime/value.h"

namespace {

using rt::Value;
using MainWindowColumnRender = qtkit::QtTest;

gfx::Handle columnSlider(gfx::Handle fig) {
  const std::vector<gfx::Handle> s = gfx::findobj({Value(fig), Value("Style"), Value("slider")});
  return s.empty() ? 0 : s.front();
}

// Whether the control's widget lies wholly inside the window's canvas.
bool inView(gfx::Handle fig, const char* tag) {
  QWidget* w = gfx::qt::controlWidget(gfx::findByTag(tag, fig, true).at(0));
  const QWidget* canvas = gfx::qt::figureCanvas(fig);
  return w && canvas && w->isVisible() && canvas->rect().contains(w->geometry());
}

TEST_F(MainWindowColumnRender, TheScrollBarBringsTheLowerPanelsIntoView) {
  const gfx::Handle fig = scenes::all().at("mainwindow-empty")().at(0);
  qtkit::settle();
  auto* bar = qobject_cast<QScrollBar*>(gfx::qt::controlWidget(columnSlider(fig)));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->orientation(), Qt::Vertical);
  EXPECT_TRUE(bar->isEnabled());
  // The column opens at its top: the handle stands at the top of the bar.
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_TRUE(inView(fig, "displaymode"));
  EXPECT_FALSE(inView(fig, "dxf_file"));
  bar->setValue(bar->maximum());
  qtkit::settle();
  EXPECT_TRUE(inView(fig, "dxf_file"));
  EXPECT_FALSE(inView(fig, "displaymode"));
  EXPECT_EQ(gfx::get(columnSlider(fig), "Value").scalarValue(),
            gfx::get(columnSlider(fig), "Min").scalarValue());
}

// A list box of the column is as tall as a whole number of its rows and its frame.
TEST_F(MainWindowColumnRender, TheTripListsShowWholeRows) {
  const gfx::Handle fig = scenes::all().at("mainwindow-empty")().at(0);
  gfx::set(gfx::findByTag("triplist", fig, true).at(0), "String",
           Value::cellstr({"1", "2", "3", "4", "5", "6"}));
  qtkit::settle();
  for (const char* tag : {"triplist", "tripdetails", "origlist", "nodeslist"}) {
    SCOPED_TRACE(tag);
    QWidget* w = gfx::qt::controlWidget(gfx::findByTag(tag, fig, true).at(0));
    auto* list = qobject_cast<QAbstractItemView*>(w);
    ASSERT_NE(list, nullptr);
    const int row =
        list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    const int inner = list->viewport()->height();
    EXPECT_EQ(inner % row, 0) << inner << " / " << row;
  }
}

}  // namespace
