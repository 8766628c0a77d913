// The control column of the main window scrolls as a person scrolls it: the mouse wheel over
// the column moves it, and a click on its scroll bar's arrow moves it by at least a text row.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "graphics/qt/realisation.h"
#include "graphics_qt/qt_fixture.h"
#include "render/scenes/mainmap_scene.h"

namespace {

using gfx::Handle;
using rt::Value;

using MainWindowScroll = qtkit::QtTest;

// The lower edge of the display mode popup at the top of the column, figure pixels upward.
double popupY(Handle fig) {
  return gfx::get(gfx::findByTag("displaymode", fig, true).at(0), "Position").numAt0(1);
}

TEST_F(MainWindowScroll, WheelAndArrowMoveTheColumnByTextRows) {
  const Handle fig = scenes::sampleMainWindow("network + flows", false);
  qtkit::settle();
  QScrollBar* bar = nullptr;
  for (Handle h : gfx::findall({Value(fig), "Type", "uicontrol", "Style", "slider"}))
    if (auto* s = qobject_cast<QScrollBar*>(gfx::qt::controlWidget(h)))
      if (s->isVisible() && s->isEnabled() && s->orientation() == Qt::Vertical) bar = s;
  ASSERT_NE(bar, nullptr) << "the sample's column fits: nothing to scroll";
  QWidget* canvas = gfx::qt::figureCanvas(fig);
  ASSERT_NE(canvas, nullptr);
  // A text row of the column: the height of a line of its origin list.
  QWidget* list = gfx::qt::controlWidget(gfx::findByTag("origlist", fig, true).at(0));
  ASSERT_NE(list, nullptr);
  const int row = list->fontMetrics().height();

  // One notch down over the column's left margin, beside its frames.
  const double top = popupY(fig);
  const QPointF over(4, bar->geometry().center().y());
  QWheelEvent wheel(over, canvas->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  qtkit::settle();
  const double afterWheel = popupY(fig);
  EXPECT_GE(afterWheel - top, row) << "the column moves up under the wheel";

  // A click on the arrow at the bar's lower end.
  qtkit::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    QPoint(bar->width() / 2, bar->height() - bar->width() / 2));
  qtkit::settle();
  EXPECT_GE(popupY(fig) - afterWheel, row) << "one click, at least a text row";

  // Over the map the wheel leaves the column alone.
  const double before = popupY(fig);
  const QPointF onMap(canvas->width() - 200, canvas->height() / 2);
  QWheelEvent mapWheel(onMap, canvas->mapToGlobal(onMap), QPoint(), QPoint(0, -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &mapWheel);
  qtkit::settle();
  EXPECT_EQ(popupY(fig), before);
}

}  // namespace
