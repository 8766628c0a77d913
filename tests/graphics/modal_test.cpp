/*
 * Checks that a visible modal figure blocks clicks, menu choices and close requests meant for
 * another figure. All callbacks raise one shared counter, so an unchanged count means the input
 * was swallowed.
 */
#include <gtest/gtest.h>

#include "graphics/events.h"
#include "graphics/object.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

TEST(ModalFigureTest, TakesAllInputWhileItIsShown) {
  gfxkit::Session s;
  int calls = 0;
  rt::Registry::add("count_call", -1, 0, [&](const rt::ValueList&, int) {
    ++calls;
    return rt::ValueList{};
  });
  const gfx::Handle main = gfx::figure({Value("CloseRequestFcn"), Value("count_call")});
  const gfx::Handle button =
      gfx::uicontrol({Value("Parent"), Value(main), Value("Callback"), Value("count_call")});
  const gfx::Handle item = gfx::uimenu({Value("Parent"), Value(main), Value("Label"), Value("Go"),
                                        Value("Callback"), Value("count_call")});
  const gfx::Handle modal = gfx::figure({Value("WindowStyle"), Value("modal")});
  const gfx::Handle own =
      gfx::uicontrol({Value("Parent"), Value(modal), Value("Callback"), Value("count_call")});

  gfx::click(button);
  gfx::chooseMenu(item);
  gfx::requestClose(main);
  EXPECT_EQ(calls, 0);
  gfx::click(own);
  EXPECT_EQ(calls, 1);
  // The clicked control's figure is the current figure while its callback runs.
  EXPECT_EQ(gfx::currentFigure(), modal);

  // Hiding the modal figure is enough to give the input back, so the same click now counts.
  gfx::set(modal, "Visible", Value("off"));
  gfx::click(button);
  EXPECT_EQ(calls, 2);
  gfx::set(modal, "Visible", Value("on"));
  gfx::deleteObject(modal);
  gfx::chooseMenu(item);
  // The close callback only counts and does not delete the figure. The menu choice and this
  // request bring the total from 2 to 4.
  gfx::requestClose(main);
  EXPECT_EQ(calls, 4);
  rt::Registry::remove("count_call");
}

}  // namespace
