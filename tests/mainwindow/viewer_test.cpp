// Start-up of the viewer, its re-entry, and the main window's frames, menus, toolbar, map and
// legend.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <tuple>

#include "graphics/events.h"
#include "graphics/object.h"
#include "mainwindow/viewer_fixture.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/import_actions.h"
#include "network/import_fixture.h"
#include "network/register.h"
#include "plotting/register.h"
#include "plotting/zoomtool.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "vokutils/layout.h"

namespace {

using namespace pelmora;
using mwtest::boundTo;
using rt::Value;

// Starts the viewer in its three editions under a test shell that answers dialogs and captures the
// console, then reads the resulting graphics objects back and compares them with expected values.
// Dialog answers are queued before the call that asks for them, because the dialog is served while
// that call is still running. The helpers menuLines and buttons flatten the menu tree and the
// toolbar into sorted plain records, so the tests can compare them with tables in display order. A
// viewer that is already open changes what a start does, so the tests that loop over editions
// first delete the windows tagged PROBEWINTAG.
class ViewerStart : public mwtest::ViewerTest {};

TEST_F(ViewerStart, PrintsBannerAndShowsTheWindow) {
  // The constants record's lines come first, then the banner, rows padded to the longest.
  const gfx::Handle hwin = startViewer(3);
  auto lines = s().lines();
  const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("         Application : Travone", 0) == 0;
  });
  ASSERT_NE(at, lines.end());
  // Something has to precede the banner, namely the lines printed for the constants record; a
  // banner on the very first line fails here.
  ASSERT_NE(at, lines.begin());
  // The checks below read up to at + 2, so three rows are needed from at onwards. The third may be
  // the last line of the console, hence LE and not LT.
  ASSERT_LE(at + 3, lines.end());
  // Works on a copy, so the padding stays in the captured lines for the length check below. For a
  // row of blanks find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
  // erased.
  auto trimmed = [](std::string l) { return l.erase(l.find_last_not_of(' ') + 1); };
  EXPECT_EQ(trimmed(*at), "         Application : Travone");
  EXPECT_EQ(trimmed(*(at + 1)), "             Version : 1.20");
  // regex_match has to match the whole row and the pattern allows no trailing blanks, so this must
  // be the longest row: 23 characters of label and 16 of date and time make 39.
  EXPECT_TRUE(std::regex_match(*(at + 2),
                               std::regex(R"(      Exe time stamp : \d\d/\d\d/\d{4} \d\d:\d\d)")));
  // The Application row has 23 + 7 = 30 characters of text, so equal lengths mean it was padded
  // with 9 blanks up to the 39 of the time stamp row.
  EXPECT_EQ(at->size(), (at + 2)->size());
  EXPECT_EQ(gfx::get(hwin, "Visible").toString(), "on");
  EXPECT_EQ(gfx::get(hwin, "Name").toString(), "Pelmora");
  EXPECT_EQ(gfx::get(hwin, "MenuBar").toString(), "none");
  EXPECT_EQ(gfx::get(hwin, "NumberTitle").toString(), "off");
  EXPECT_EQ(gfx::get(hwin, "Units").toString(), "normalized");
  // Code without the handle at hand finds the window through this global, so it must hold the
  // handle that the start returned.
  EXPECT_EQ(rt::Globals::get("HPROBEMAINWIN").scalarValue(), hwin);
  for (const char* k : {"undodata", "GUIstrctSetting", "GUIstrctData"})
    EXPECT_TRUE(gfx::isappdata(hwin, k)) << k;
  // boundTo splits a callback into the function name and the arguments bound to it. Closing and
  // deleting the window lead to different functions, so the two are checked apart.
  EXPECT_EQ(boundTo(gfx::get(hwin, "CloseRequestFcn")).first, "applic_close");
  EXPECT_EQ(boundTo(gfx::get(hwin, "DeleteFcn")).first, "applic_exit");
  EXPECT_EQ(gfx::get(0, "ShowHiddenHandles").toString(), "off");
  // Only the last 12 characters are compared, the length of "Untitled.wrk", because the folder
  // before them depends on where the test runs. A name shorter than 12 would wrap the start
  // position and make substr throw.
  EXPECT_EQ(mainRecord()
                .field("currentfilename")
                .toString()
                .substr(mainRecord().field("currentfilename").toString().size() - 12),
            "Untitled.wrk");
}

// In edition 1 a text import replaces the network and ends by resetting the map's view: the zoom
// history then holds only the view fitted to what the map draws.
TEST_F(ViewerStart, EditionOneImportEndsWithTheViewReset) {
  // The real zoomtool is needed here, since the test reads the zoom history it leaves behind; this
  // must be in place before the window starts.
  useReal("zoomtool");
  startViewer(1);
  importtest::ImportFolder f;
  s().answer(gfx::DialogKind::FileOpen, Value(f.ctr()));
  pelmora::nw_import();
  // Shows that the import really replaced the network. Without this check the zoom history below
  // could just as well be the one from the start of the window.
  EXPECT_EQ(workspace().field("network").field("lnks").rows(), 13u);
  const gfx::Handle ax = s().byTag("KAART");
  const Value x = gfx::get(ax, "XLim"), y = gfx::get(ax, "YLim");
  const Value h = pelmora::getzoomdata(Value(ax)).field("ZmHistory");
  // A second row would mean that an older view was kept. The single row also lets the linear
  // positions 0 to 3 be read as x low, x high, y low and y high.
  ASSERT_EQ(h.rows(), 1u);
  EXPECT_EQ(std::vector<double>({h.numAt0(0), h.numAt0(1), h.numAt0(2), h.numAt0(3)}),
            std::vector<double>({x.numAt0(0), x.numAt0(1), y.numAt0(0), y.numAt0(1)}));
}

TEST_F(ViewerStart, EditionTwoPrintsTheNetworkViewerBanner) {
  startViewer(2);
  const auto lines = s().lines();
  // The line can be compared whole, without trimming: at 23 + 22 = 45 characters it is longer than
  // the 39 of the time stamp row, so it gets no padding.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "         Application : Karvest network viewer"),
            lines.end());
}

TEST_F(ViewerStart, RecoveryWarningComesWhileTheWindowIsInvisible) {
  // The autosave has to lie in the folder before the start, since finding it is what brings up the
  // warning.
  rt::saveMat("viewautosave.tmp", {{"data", emptyud(1)}});
  // The question mark is a value the property never has, so the test also fails when the hook
  // below is not run or finds no main window.
  std::string visible = "?";
  s().answer(gfx::DialogKind::Warning, Value());
  // Runs while the start is still waiting for the message box, the one moment at which the
  // window's visibility can be seen from outside. Deleting the box ends that wait and lets the
  // start continue.
  s().onWindow("Msgbox_Recover workspace", [&] {
    for (gfx::Handle h : gfx::findByTag("PROBEWINTAG", 0, true))
      visible = gfx::get(h, "Visible").toString();
    gfx::deleteObject(s().byTag("Msgbox_Recover workspace"));
  });
  startViewer(3);
  EXPECT_EQ(visible, "off");
  EXPECT_NE(mainRecord().field("currentfilename").toString().find("Recovered.mrf"),
            std::string::npos);
}

class ViewerReentry : public mwtest::ViewerTest {};

TEST_F(ViewerReentry, CancelChangesNothingOtherAnswersEmptyTheWorkspace) {
  const gfx::Handle hwin = startViewer(3);
  // A change, and a GUI option that must survive.
  gfx::click(s().byTag("showcontrols"));
  WGBlock(Value(), Value(), 1);
  // Taken after both the click and the lock, so the comparison after Cancel covers the user's
  // changes too.
  const Value before = mainRecord();
  // The first start printed a banner of its own; without clearing, the search for "Application"
  // below would find that one.
  s().clearConsole();
  s().answer(gfx::DialogKind::Question, Value("Cancel"));
  viewer(constants(3));
  EXPECT_EQ(s().allByTag("PROBEWINTAG").size(), 1u);
  EXPECT_TRUE(rt::isequal(mainRecord(), before));
  for (const auto& l : s().lines()) EXPECT_EQ(l.find("Application"), std::string::npos);

  s().answer(gfx::DialogKind::Question, Value("No"));
  viewer(constants(3));
  EXPECT_EQ(s().allByTag("PROBEWINTAG").size(), 1u);
  // The same handle as before: the restart reuses the open window and does not replace it by a new
  // one.
  EXPECT_EQ(s().byTag("PROBEWINTAG"), hwin);
  // The lock set above is gone, which tells an emptied workspace from one that was merely left
  // alone.
  EXPECT_EQ(workspace().field("locked").scalarValue(), 0);
  EXPECT_EQ(gfx::get(hwin, "Name").toString(), "Pelmora");
  // The 0 is what the click on showcontrols left. It is kept in the window's application data and
  // not in the workspace, so emptying the workspace does not touch it.
  EXPECT_EQ(gfx::getappdata(hwin, "undodata").field("data").field("showcontrols").scalarValue(), 0);
}

// Menus ----------------------------------------------------------------------------------------

struct MenuLine {
  // 0 for an entry of the menu bar, one more for each level below it.
  int depth;
  std::string label;
  bool separator;
  // Empty for an item without a callback, such as one that only opens a submenu.
  std::string callback;
  // The numbers bound to the callback after the function name, in order. Items that share a
  // function are told apart by these.
  std::vector<double> extras;
};

// Walks the tree depth first: an item is followed directly by its whole submenu and only then by
// its next sibling. The tests rely on this, since they collect a submenu by scanning from its
// parent to the next line of the parent's depth.
std::vector<MenuLine> menuLines(gfx::Handle parent, int depth) {
  std::vector<std::pair<double, gfx::Handle>> items;
  // The window also has axes, buttons and other controls among its children, so the menus are
  // picked out by type.
  for (gfx::Handle k : gfx::allChildren(parent))
    if (gfx::typeOf(k) == gfx::Type::UIMenu)
      items.emplace_back(gfx::get(k, "Position").scalarValue(), k);
  // The order in which children are returned is not relied on. Pairs sort by Position first, which
  // gives the order on screen, and the handle only decides between equal positions.
  std::sort(items.begin(), items.end());
  std::vector<MenuLine> out;
  for (auto& [pos, h] : items) {
    MenuLine m{depth,
               gfx::get(h, "Label").toString(),
               gfx::get(h, "Separator").toString() == "on",
               "",
               {}};
    const Value cb = gfx::get(h, "Callback");
    const auto b = boundTo(cb);
    m.callback = b.first;
    // scalarValue expects one number per bound argument, so this helper suits menus whose
    // callbacks carry plain numbers.
    for (const Value& e : b.second) m.extras.push_back(e.scalarValue());
    out.push_back(m);
    for (auto& sub : menuLines(h, depth + 1)) out.push_back(sub);
  }
  return out;
}

class MainWindowMenus : public mwtest::ViewerTest {};

TEST_F(MainWindowMenus, EveryEditionHasItsItems) {
  struct Case {
    double edition;
    bool nl;
    std::vector<std::string> bar;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {3,
       false,
       {"Files", "Simulation", "Graphs"},
       {"Load network & data", "Open workspace", "Save workspace", "Open jobfile",
        "Save workspace to jobfile", "Settings", "Exporteer afbeelding", "Close"}},
      {1,
       false,
       {"Files", "Network"},
       {"New workspace", "Open workspace", "Save workspace", "Settings", "Exporteer afbeelding",
        "Close"}},
      {2,
       false,
       {"Files", "Network"},
       {"New workspace", "Open workspace", "Save workspace", "Settings", "Exporteer afbeelding",
        "Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    // With a window still open the next start would take the re-entry path, with its question, and
    // not build the menus of the new edition.
    for (gfx::Handle h : s().allByTag("PROBEWINTAG")) gfx::deleteObject(h);
    const gfx::Handle hwin = startViewer(c.edition);
    const auto lines = menuLines(hwin, 0);
    std::vector<std::string> bar, files;
    // Index of the current bar entry. It starts at -1 so that the first entry, Files, becomes 0;
    // items are then collected until the second entry raises it to 1.
    int top = -1;
    for (const auto& l : lines) {
      if (l.depth == 0) {
        bar.push_back(l.label);
        ++top;
      }
      // Depth 1 only: the study areas below "Load network & data" have depth 2 and stay out of the
      // list.
      if (l.depth == 1 && top == 0) files.push_back(l.label);
    }
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(files, c.files);
  }
}

TEST_F(MainWindowMenus, ItemsCarryTheirCallbacksAndSeparators) {
  const auto lines = menuLines(startViewer(3), 0);
  // Gives the first item with this label, as a copy. For an unknown label it records a failure and
  // gives an empty item, so the rest of the table is still checked.
  auto find = [&](const std::string& label) {
    for (const auto& l : lines)
      if (l.label == label) return l;
    ADD_FAILURE() << label;
    return MenuLine{};
  };
  // Four rows share WGB_open and differ only in the bound number (5, 6, 1 and 3), so a mix-up
  // shows in extras alone. The Settings row has its callback as a command text, which boundTo
  // gives back whole in place of a name.
  const struct {
    const char* label;
    bool sep;
    const char* cb;
    std::vector<double> extras;
  } table[] = {
      {"Load study area Rotterdam", false, "WGB_open", {5}},
      {"Load study area Breda-Tilburg", false, "WGB_open", {6}},
      {"Open workspace", true, "WGB_open", {1}},
      {"Save workspace", false, "WGB_save", {}},
      {"Open jobfile", true, "WGB_open", {3}},
      {"Save workspace to jobfile", false, "WGB_savejob", {}},
      {"Settings", true, "probeconstant(1);", {}},
      {"Exporteer afbeelding", false, "print2file", {}},
      {"Close", true, "applic_close", {}},
      {"Simulate probe data", false, "SIM_maketrips", {}},
      {"Manage batch job", true, "SIM_batch", {}},
      {"Compare simulated and estimated link travel time", true, "", {}},
      {"Histogram: number of calls", true, "SIM_hist", {1}},
      {"Histogram: message sector coverage", false, "SIM_hist", {5}},
      {"List trips that are matched to selected link", true, "SIM_findlink", {}},
      {"Export simulation input parameters", false, "SIM_display", {}},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(t.label);
    const MenuLine m = find(t.label);
    EXPECT_EQ(m.separator, t.sep);
    EXPECT_EQ(m.callback, t.cb);
    EXPECT_EQ(m.extras, t.extras);
  }
  // The submenus of the Graphs menu hold the five link classes, typo kept.
  std::vector<std::string> classes;
  std::vector<std::vector<double>> extras;
  // True while the scan is below the density histogram. The next item of depth 1 switches it off
  // again, so submenus of other items do not get in.
  bool in = false;
  for (const auto& l : lines) {
    if (l.depth == 1)
      in = l.label == "Histogram: network density";
    else if (in && l.depth == 2) {
      classes.push_back(l.label);
      extras.push_back(l.extras);
    }
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"All links", "Motorway links", "Main links",
                                               "Secundary links", "Other links"}));
  EXPECT_EQ(extras.back(), (std::vector<double>{7, 4}));
  const MenuLine load = find("Load network & data");
  // The list is compared whole, so it also shows that the national model is missing as long as its
  // file does not exist.
  std::vector<std::string> sub;
  bool inLoad = false;
  for (const auto& l : lines) {
    if (l.depth == 1)
      inLoad = l.label == "Load network & data";
    else if (inLoad && l.depth == 2)
      sub.push_back(l.label);
  }
  EXPECT_EQ(sub, (std::vector<std::string>{"Load study area Rotterdam",
                                           "Load study area Breda-Tilburg"}));
}

TEST_F(MainWindowMenus, NationalModelOnlyWhenItsFileExists) {
  // Must exist before the window starts, because the menu is built then. One byte is enough, since
  // the file is not loaded here.
  mwtest::writeBytes("nl+assign.fix", "x");
  const auto lines = menuLines(startViewer(3), 0);
  // Remembers that the item was found at all; otherwise a missing item would skip the check in the
  // loop and the test would pass.
  bool seen = false;
  for (const auto& l : lines)
    if (l.label == "Load Dutch national model") {
      seen = true;
      EXPECT_EQ(l.extras, (std::vector<double>{4}));
    }
  EXPECT_TRUE(seen);
}

TEST_F(MainWindowMenus, EditionOneNetworkMenu) {
  const auto lines = menuLines(startViewer(1), 0);
  std::vector<std::string> network, utilities;
  // 0 outside the Network menu, 1 inside it, 2 below its Utilities item.
  int section = 0;
  for (const auto& l : lines) {
    if (l.depth == 0)
      section = l.label == "Network" ? 1 : 0;
    else if (section && l.depth == 1) {
      network.push_back(l.label);
      // Reaching Utilities moves to state 2, so the items of depth 2 after it are counted. Any
      // later item of depth 1 moves back to 1, which keeps submenus such as the one of Import out.
      section = l.label == "Utilities" ? 2 : 1;
    } else if (section == 2 && l.depth == 2)
      utilities.push_back(l.label);
  }
  EXPECT_EQ(network, (std::vector<std::string>{"Import", "DO UE-assigment",
                                               "Compute network density", "Utilities"}));
  EXPECT_EQ(utilities.size(), 11u);
}

TEST_F(MainWindowMenus, EditionTwoNetworkMenu) {
  const auto lines = menuLines(startViewer(2), 0);
  std::vector<std::string> network;
  bool in = false;
  for (const auto& l : lines) {
    if (l.depth == 0)
      in = l.label == "Network";
    else if (in && l.depth == 1)
      network.push_back(l.label);
  }
  EXPECT_EQ(network, (std::vector<std::string>{"Import", "DO UE-assigment"}));
}

// Toolbar, map and legend ------------------------------------------------------------------------

class ToolbarTest : public mwtest::ViewerTest {};

struct Button {
  // x is a distance in pixels from the anchor, and the anchor is a fraction of the window's width:
  // 0 for the left edge, 1 for the right. So x = -23 with anchor 1 starts 23 pixels before the
  // right edge.
  double x, anchor;
  std::string tooltip, tag, callback, style;
};

// Recognises a toolbar button by its properties: a control of this window with an icon and a
// stored pixel position 2 above its anchor. The element count is tested before element 1 is read,
// so controls without a stored position drop out first. The background map button is left out by
// its tooltip.
std::vector<Button> buttons(gfx::Handle hwin) {
  std::vector<Button> out;
  for (gfx::Handle h : gfx::findall({Value("Type"), Value("uicontrol")}))
    if (gfx::figureOf(h) == hwin && !gfx::get(h, "CData").isEmpty() &&
        gfx::get(h, "TooltipString").toString() !=
            "Achtergrondkaart-configureatie selecteren en bewerken" &&
        gfx::getappdata(h, "pixelpos").numel() == 4 &&
        gfx::getappdata(h, "pixelpos").numAt0(1) == 2) {
      const Value p = gfx::getappdata(h, "pixelpos");
      out.push_back({p.numAt0(0), gfx::getappdata(h, "normpos").numAt0(0),
                     gfx::get(h, "TooltipString").toString(), gfx::get(h, "Tag").toString(),
                     boundTo(gfx::get(h, "Callback")).first, gfx::get(h, "Style").toString()});
    }
  // Left-anchored buttons come first, from left to right; right-anchored ones follow from the
  // right edge inwards, as -23, -46, -69. The last element is therefore the innermost button on
  // the right.
  std::sort(out.begin(), out.end(), [](const Button& a, const Button& b) {
    return a.anchor != b.anchor ? a.anchor < b.anchor : (a.anchor == 0 ? a.x < b.x : a.x > b.x);
  });
  return out;
}

TEST_F(ToolbarTest, EditionThreeButtons) {
  const auto b = buttons(startViewer(3));
  // Neighbours are 23 pixels apart and a new group skips one place: 3 and 26, then 72 (26 + 46)
  // and 95, then 141. On the right the count runs the other way from the edge.
  const std::vector<std::tuple<double, double, std::string, std::string, std::string>> want = {
      {3, 0, "Open new workspacee", "", "WGB_open"},
      {26, 0, "Save workspace", "BUTTONSAVE", "WGB_save"},
      {72, 0, "Open job file", "", "WGB_open"},
      {95, 0, "Save job file", "BUTTONSAVE", "WGB_savejob"},
      {141, 0, "Undo", "", "vokundomenu"},
      {164, 0, "Undo/Redo menu", "", "vokundomenu"},
      {187, 0, "Reset de undo/redo list", "", "vokundomenu"},
      {210, 0, "Redo", "", "vokundomenu"},
      {256, 0, "Unlock workspace", "UNLOCK", "WGBlock"},
      {279, 0, "Lock workspace", "LOCK", "WGBlock"},
      {-23, 1, "Show link attributes on/off", "showlinkattrib", "toggleopt"},
      {-46, 1, "Show control panels on/off", "showcontrols", "toggleopt"},
  };
  // Fatal on purpose, because the loop below indexes b by the size of want.
  ASSERT_EQ(b.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(std::get<2>(want[i]));
    EXPECT_EQ(b[i].x, std::get<0>(want[i]));
    EXPECT_EQ(b[i].anchor, std::get<1>(want[i]));
    EXPECT_EQ(b[i].tooltip, std::get<2>(want[i]));
    EXPECT_EQ(b[i].tag, std::get<3>(want[i]));
    EXPECT_EQ(b[i].callback, std::get<4>(want[i]));
  }
}

TEST_F(ToolbarTest, EditionsOneAndTwoHaveTheEditorToggle) {
  for (double e : {1.0, 2.0}) {
    SCOPED_TRACE(e);
    for (gfx::Handle h : s().allByTag("PROBEWINTAG")) gfx::deleteObject(h);
    const auto b = buttons(startViewer(e));
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[2].tooltip, "Undo");
    // These editions have no job file buttons, so the undo group moves up to the place they take
    // in edition 3: 72 where edition 3 has 141.
    EXPECT_EQ(b[2].x, 72);
    EXPECT_EQ(b.back().tag, "enableedit");
    // Third from the right edge, 3 x 23 pixels, after the two toggles that edition 3 has as well.
    EXPECT_EQ(b.back().x, -69);
    EXPECT_EQ(b.back().style, "togglebutton");
  }
}

TEST_F(ToolbarTest, MapAxesAndLegend) {
  const gfx::Handle hwin = startViewer(3);
  const gfx::Handle hax = s().byTag("KAART");
  EXPECT_EQ(gfx::get(hax, "Visible").toString(), "off");
  EXPECT_TRUE(rt::isequal(gfx::get(hax, "DataAspectRatio"), Value::row({1, 1, 1})));
  // From bottom to top, as positions are measured from the lower edge of the window and the labels
  // are sorted by them below.
  const char* order[] = {"not applicable", "1.0 < IC", "0.6 < IC < 1.0", "IC < 0.6"};
  // The legend has to keep its order and equal widths when the window shrinks, not just at one
  // size.
  for (const auto& size : {std::pair{1000.0, 700.0}, std::pair{700.0, 500.0}}) {
    // The window starts in normalized units; the sizes of this loop are pixels.
    gfx::set(hwin, "Units", Value("pixels"));
    gfx::resizeFigure(hwin, size.first, size.second);
    std::vector<std::pair<double, std::string>> labels;
    // A set keeps different values only, so a size of 1 at the end means that the labels are
    // equally wide.
    std::set<double> widths;
    for (gfx::Handle h :
         gfx::findall({Value("Type"), Value("uicontrol"), Value("Style"), Value("text")}))
      for (const char* o : order)
        if (gfx::get(h, "String").toString() == o) {
          const Value p = gfx::get(h, "Position");
          labels.emplace_back(p.numAt0(1), o);
          widths.insert(p.numAt0(2));
        }
    std::sort(labels.begin(), labels.end());
    // Catches a missing label as well as one drawn twice, and guards the indexing in the next
    // line.
    ASSERT_EQ(labels.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(labels[k].second, order[k]);
    EXPECT_EQ(widths.size(), 1u);
  }
}

}  // namespace
