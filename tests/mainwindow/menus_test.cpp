// The order of a window's top-level menus.
#include "mainwindow/display/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/mainwindow_fixture.h"

namespace {

using namespace pelmora;
using rt::Value;
using Labels = std::vector<std::string>;

class ArrangemenusTest : public mwtest::MainwindowTest {};

gfx::Handle window(const Labels& labels) {
  // The standard menu bar is off, so the window holds just the menus made here, created in the
  // order of the labels.
  const gfx::Handle f = gfx::figure({Value("MenuBar"), Value("none")});
  for (const std::string& l : labels)
    gfx::uimenu({Value("Parent"), Value(f), Value("Label"), Value(l)});
  return f;
}

// The labels from left to right, checking that the positions run 1..n.
Labels order(gfx::Handle f) {
  std::vector<std::pair<double, std::string>> m;
  for (gfx::Handle k : gfx::allChildren(f))
    if (gfx::typeOf(k) == gfx::Type::UIMenu)
      m.emplace_back(gfx::get(k, "Position").scalarValue(), gfx::get(k, "Label").toString());
  // Sorted by position, since the order of the children need not match it. Comparing with i + 1
  // then catches gaps and double positions, such as 1, 3 or 2, 2.
  std::sort(m.begin(), m.end());
  Labels out;
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].first, double(i + 1));
    out.push_back(m[i].second);
  }
  return out;
}

TEST_F(ArrangemenusTest, DefaultsPutFileFirstAndZoomAndHelpLast) {
  // Labels match by their beginning, whatever the case, so "FILES list" and "files" both go to the
  // front. Menus that match the same word keep their order, as do those in between. Zoom comes
  // before Help even when Help was created first. A window without menus is accepted.
  struct Case {
    Labels created, want;
  } cases[] = {
      {{"Help", "Edit", "File", "Zoom"}, {"File", "Edit", "Zoom", "Help"}},
      {{"Files", "Simulation", "Graphs", "Zoom"}, {"Files", "Simulation", "Graphs", "Zoom"}},
      {{"Files", "Zoom", "Simulation", "Graphs"}, {"Files", "Simulation", "Graphs", "Zoom"}},
      {{"Help", "FILES list", "Zoom", "files"}, {"FILES list", "files", "Zoom", "Help"}},
      {{"Print"}, {"Print"}},
      {{}, {}},
      {{"zoom in", "Zoom out", "help", "Tools", "file"},
       {"file", "Tools", "zoom in", "Zoom out", "help"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& l : c.created) name += l + ",";
    SCOPED_TRACE(name);
    const gfx::Handle f = window(c.created);
    arrangemenus(std::vector<gfx::Handle>{f});
    EXPECT_EQ(order(f), c.want);
    gfx::deleteObject(f);
  }
}

TEST_F(ArrangemenusTest, GivenWordListsAndSeveralWindows) {
  const gfx::Handle a = window({"Map", "Print", "Edit", "Network"});
  const gfx::Handle b = window({"Print", "Network", "View"});
  // The first list names the menus for the front and the second those for the end. The order of
  // the words counts: Network precedes Edit although Edit was created earlier. Blanks after a word
  // are ignored, both the padding of "net" in the character matrix and those in "PRINT  ". A word
  // without a menu, like "edit" in the second window, is skipped.
  arrangemenus(rt::ValueList{Value::row({a, b}), Value::charMatrix({"net", "edit"}),
                             Value::cellRow({Value("PRINT  ")})});
  EXPECT_EQ(order(a), (Labels{"Network", "Edit", "Map", "Print"}));
  EXPECT_EQ(order(b), (Labels{"Network", "View", "Print"}));
}

TEST_F(ArrangemenusTest, CurrentWindowWithoutArguments) {
  const gfx::Handle f = window({"Help", "File"});
  // Makes the window current, because a call without arguments works on the current one.
  gfx::figure(f);
  arrangemenus(rt::ValueList{});
  EXPECT_EQ(order(f), (Labels{"File", "Help"}));
  // Submenus stay where they are.
  const gfx::Handle file = gfx::findobj({Value(f), Value("Label"), Value("File")}).front();
  gfx::uimenu({Value("Parent"), Value(file), Value("Label"), Value("Help me")});
  gfx::uimenu({Value("Parent"), Value(file), Value("Label"), Value("Open")});
  arrangemenus();
  // Under the default words "Help me" would move behind "Open" if submenus were arranged too.
  EXPECT_EQ(order(file), (Labels{"Help me", "Open"}));
}

}  // namespace
