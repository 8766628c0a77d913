/*
 * Drives the background-map setup window through dxfview and checks the controls, the stored
 * configuration, the undo history, the returned name and the file on disk. Most tests hand a body
 * to run(), which queues it for the window and then calls dxfview; the body executes inside
 * dxfview's wait, and the checks after run() see the state once that wait has ended. Dialog
 * answers are queued on the session before the press or close that opens the dialog. A body that
 * leaves the window open has it deleted by run(), so survival of the window must be recorded
 * inside the body. Configurations are built as records in memory, saved to the scratch folder and
 * read back with stored().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backgroundmap/dxfview_fixture.h"
#include "backgroundmap/map/topdata.h"
#include "graphics/dialogs.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "vokutils/layout.h"

namespace {

using namespace dxfview_test;
using bgtest::configuration;
using pelmora::dxfview;
namespace ts = pelmora::topsetup;

// Gives a plain vector so that EXPECT_EQ can compare a colour or permutation with a braced list.
// The comparison is exact, without a tolerance.
std::vector<double> nums(const Value& v) {
  return v.toDoubles();
}

// A configuration of two displays: the first with layers at levels 3, 1, 2.
Value twoDisplays() {
  // The levels go to the layers in stored order: layer 1 gets 3, layer 2 gets 1 and layer 3 gets
  // 2. Sorted by level the stored indices are therefore 2, 3, 1, an order that differs from the
  // stored one.
  Value t = configuration({3, 1, 2});
  // The second display gets no layers here; the refresh tests select it to see an empty layer
  // list.
  Value d2 = pelmora::emptydisplay(pelmora::NLstrings());
  d2.setField("label", Value("detail"));
  d2.setField("area", Value(500));
  // Assigning to element 2 of a one-element display array lengthens it, so the first display keeps
  // its place and its layers.
  t = rt::subsasgn(t, {rt::Subscript::field("display"), rt::Subscript::paren({2})}, d2);
  for (std::size_t k = 1; k <= 3; ++k) {
    // The new label is written back outward: into the layer array, that into display 1, and that
    // into the configuration. The labels number the stored position, not the level, so a test can
    // tell from a list row which stored layer it shows.
    Value layers = t.field("display").field("layer", 1);
    layers.setField("label", Value("laag " + std::to_string(k)), k);
    Value disp = t.field("display");
    disp.setField("layer", layers, 1);
    t.setField("display", disp);
  }
  return t;
}

// ---- start ----------------------------------------------------------------------------------

using DxfviewStartTest = DxfviewHost;

// An empty name and a path to a file that was never written must behave alike: an empty
// configuration, placeholder texts, disabled details and default style values.
TEST_F(DxfviewStartTest, NoNameOpensTheEmptyConfigurationWithItsPlaceholders) {
  for (const std::string& name : {std::string(), dir.path("missing.top")}) {
    SCOPED_TRACE(name);
    const std::string r = run(name, [&] {
      const Handle w = win();
      EXPECT_EQ(gfx::get(w, "Name").toString(), "Topografie weergave setup");
      EXPECT_EQ(gfx::get(w, "MenuBar").toString(), "none");
      EXPECT_EQ(gfx::get(w, "NumberTitle").toString(), "off");
      EXPECT_EQ(nums(gfx::get(w, "Color")), (std::vector<double>{0.9258, 0.9141, 0.8477}));
      EXPECT_EQ(gfx::get(w, "Visible").toString(), "on");
      // The missing path is not adopted as the file name, so a later save has to ask for one.
      EXPECT_EQ(topdata().field("filename").toString(), "");
      EXPECT_TRUE(rows("displaylist").empty());
      EXPECT_TRUE(rows("layerlist").empty());
      EXPECT_EQ(str("h_displabel"), "Geen kaartweergave geselecteerd");
      EXPECT_EQ(str("h_area"), "n.v.t.");
      EXPECT_EQ(str("h_label"), "Geen layer geselecteerd");
      EXPECT_EQ(str("h_level"), "0.000000");
      EXPECT_EQ(str("h_fname"), "n.v.t.");
      EXPECT_EQ(str("h_patchdata"), "0");
      EXPECT_EQ(str("h_linedata"), "0");
      EXPECT_FALSE(enabled("layerlist"));
      EXPECT_FALSE(enabled("h_label"));
      EXPECT_FALSE(enabled("h_FaceColor"));
      EXPECT_EQ(shown("h_FaceColor"), "blue");
      EXPECT_EQ(shown("h_LineStyle"), "-");
      EXPECT_EQ(shown("h_EdgeColor"), "black");
      EXPECT_EQ(str("h_LineWidth"), "1");
      EXPECT_EQ(shown("h_Marker"), "none");
      EXPECT_EQ(shown("h_MarkerEdgeColor"), "auto");
      EXPECT_EQ(str("h_MarkerSize"), "6");
      const Handle p = ctl("hpatch");
      // The sample patch holds colours as triples while the popups show names: "blue" appears here
      // as 0, 0, 1 and "black" as 0, 0, 0.
      EXPECT_EQ(nums(gfx::get(p, "FaceColor")), (std::vector<double>{0, 0, 1}));
      EXPECT_EQ(nums(gfx::get(p, "EdgeColor")), (std::vector<double>{0, 0, 0}));
      EXPECT_EQ(gfx::get(p, "LineStyle").toString(), "-");
      EXPECT_EQ(gfx::get(p, "Marker").toString(), "none");
      EXPECT_EQ(gfx::get(p, "LineWidth").scalarValue(), 1);
      // Nothing was changed, so the close box ends the wait without a question, and dxfview
      // returns an empty name.
      closeBox();
      EXPECT_FALSE(s.exists(kTag));
    });
    EXPECT_EQ(r, "");
  }
}

// The name inside the record differs from the path on purpose: the path passed must win, or a
// moved file would be saved back to its old place.
TEST_F(DxfviewStartTest, AFileIsEditedUnderTheNamePassed) {
  Value t = configuration({1});
  t.setField("filename", Value("elsewhere.top"));
  const std::string p = save("a.top", t);
  run(p, [&] {
    EXPECT_EQ(topdata().field("filename").toString(), p);
    EXPECT_EQ(gfx::get(win(), "Name").toString(), "Topografie weergave setup : " + p);
    // Replacing the stored file name does not count as an edit; the store still reports itself
    // committed.
    EXPECT_EQ(pelmora::vokiscommitted(store()), 1);
  });
}

// Two kinds of bad input: bytes that are no MAT-file, and a readable MAT-file whose display is
// text instead of a record.
TEST_F(DxfviewStartTest, ABadFileRaisesBeforeAnyWindowExists) {
  const std::string junk = dir.write("junk.top", "not a MAT-file at all");
  Value t = configuration({1});
  t.setField("display", Value("broken"));
  const std::string bad = save("bad.top", t);
  for (const std::string& f : {junk, bad}) {
    SCOPED_TRACE(f);
    // dxfview is called directly, with no body queued, because it has to throw before it reaches
    // its wait.
    EXPECT_THROW(dxfview(f), rt::Error);
    EXPECT_FALSE(s.exists(kTag));
  }
}

// The second dxfview call is made from inside the first one's wait. It must return at once with an
// empty name and leave the edited configuration alone.
TEST_F(DxfviewStartTest, ASecondCallBringsTheWindowForwardAndTheFirstKeepsItsResult) {
  const std::string a = save("a.top", configuration({1}));
  const std::string b = save("b.top", configuration({1, 2}));
  s.onWindow(kTag, [&] {
    const Handle w = win();
    // Adds a display, giving the window two. File b holds one display with two layers, so the
    // count of 2 further down shows that b was not loaded over the edits.
    press("Invoegen");
    const Value before = store();
    // A new figure becomes the current one, so finding the setup window current after the nested
    // call shows that the call brought it forward.
    const Handle other = gfx::figure({"Name", "other"});
    EXPECT_EQ(dxfview(b), "");
    EXPECT_EQ(gfx::currentFigure(), w);
    EXPECT_TRUE(gfx::ishandle(other));
    EXPECT_EQ(win(), w);
    EXPECT_EQ(topdata().field("display").numel(), 2u);
    EXPECT_EQ(topdata().field("filename").toString(), a);
    (void)before;
    // Ends the outer wait. The outer call still returns a, the file it was opened with, and writes
    // the added display there.
    press("Save and apply");
  });
  EXPECT_EQ(dxfview(a), a);
  EXPECT_EQ(stored(a).field("display").numel(), 2u);
}

// The wait must keep serving callbacks of windows other than its own. The button belongs to a
// separate figure and is clicked while dxfview is still running.
TEST_F(DxfviewStartTest, OtherWindowsWorkWhileItWaits) {
  int pressed = 0;
  const Handle other = gfx::figure({"Name", "other"});
  const Handle button = gfx::uicontrol({"Parent", other, "Style", "pushbutton", "Callback",
                                        rt::functionRef("probe", [&](const ValueList&, int) {
                                          // The counter is captured by reference, so the check
                                          // after run() sees clicks made during the wait.
                                          ++pressed;
                                          return ValueList{};
                                        })});
  run("", [&] {
    gfx::click(button);
    EXPECT_TRUE(s.exists(kTag));
  });
  EXPECT_EQ(pressed, 1);
}

TEST_F(DxfviewStartTest, ItIsCallableByNameAndReturnsTheAppliedFile) {
  const std::string a = save("a.top", configuration({1}));
  // The body is queued by hand instead of through run(), since run() would call dxfview itself and
  // bypass the registry.
  s.onWindow(kTag, [&] { press("Save and apply"); });
  const ValueList r = rt::Registry::feval("dxfview", {Value(a)}, 1);
  EXPECT_EQ(r.at(0).toString(), a);
  // The applied name is delivered twice: as the return value and in this global.
  EXPECT_EQ(rt::Globals::get("globalresultfile").toString(), a);
}

// The texts are compared literally. Other tests find buttons by these same strings, so a change to
// a label or tooltip has to be made both here and in their press() calls.
TEST_F(DxfviewStartTest, TheTextTableHoldsEveryTextOfTheWindow) {
  const Value D = pelmora::NLstrings();
  const std::pair<const char*, const char*> texts[] = {
      {"name", "Topografie weergave setup"},
      {"open", "Open topografie setup bestand"},
      {"save", "Bewaar topografie setup bestand"},
      {"mapconfig", "Kaartconfiguratie"},
      {"kaart", "Kaartweergaves"},
      {"disp_toolt", "Voeg per gewenst zoomniveau een achtergrondkaart in"},
      {"add", "Invoegen"},
      {"addtoolt", "Voeg een kaartweergave toe voor het ingestelde zoombereik"},
      {"rem", "Verwijderen"},
      {"remtoolt", "Verwijder de geamrkeerde kaartweergave"},
      {"layertitle", "Deze kaartweergave"},
      {"label", "Label"},
      {"reach", "Bereik"},
      {"reachtoolt", "Maximale oppervlakte waarbij deze kaartweergave mag worden gebruikt"},
      {"Lyr_add_dxf", "Invoegen uit DXF"},
      {"Lyr_addtoolt_dxf", "Importeer een nieuwe kaartlaag uit een DXF file"},
      {"Lyr_add_dxm", "Invoege uit DXM"},
      {"Lyr_addtoolt_dxm", "Importeer een nieuwe kaartlaag uit een DXM file"},
      {"Lyr_rem", "Verwijderen"},
      {"Lyr_remtoolt", "Verwijder de geamrkeerde kaartlaag"},
      {"layerdata", "Deze Layer"},
      {"level", "Niveau"},
      {"leveltoolt", "Hoger niveaus worden over lagere niveas heen geplot"},
      {"Lyr_contents", "Eigenschappen van deze laag"},
      {"Lyr_fname", "Filenaam"},
      {"Lyr_numpatch", "Aantal vlakken"},
      {"Lyr_numline", "Aantal lijnen"},
      {"nodispselect", "Geen kaartweergave geselecteerd"},
      {"nvt", "n.v.t."},
      {"newlayer", "Nieuwe kaartlaag"},
      {"nofile", "Nog geen file geselecteerd"},
      {"nolyrselect", "Geen layer geselecteerd"},
      {"add_display", "Nieuwe kaartweergave invoegen"},
      {"rem_display", "Kaartweergave verwijderen"},
      {"rem_layer", "Layer verwijderen"},
      {"load_top", "Open topografie configuratie file"},
      {"import_dxf", "Importeren DXF file"},
      {"import_dxm", "Importeren DXM file"},
      {"save_top", "Save topografie configuratie file"},
      {"import_dxfsel", "Selecteer een DXF file"},
      {"import_dxmsel", "Selecteer een DXM file"},
      {"exitq", "Nog niet bewaarde gegevens opslaan op schijf?"},
      {"exit", "Topografie beheer afsluiten"},
      {"yes", "Ja"},
      {"no", "Nee"},
      {"cancel", "Cancel"},
  };
  for (const auto& [key, text] : texts) {
    SCOPED_TRACE(key);
    // Stops the test at a missing key, before field() is asked for it.
    ASSERT_TRUE(D.isField(key));
    EXPECT_EQ(D.field(key).toString(), text);
  }
}

// ---- layout ---------------------------------------------------------------------------------

using SetupWindowLayoutTest = DxfviewHost;

// Positions are left, bottom, width, height in pixels, with the vertical axis pointing up; "below"
// is therefore a smaller second number.
TEST_F(SetupWindowLayoutTest, ToolbarListsAndDetailsStandWhereTheyBelong) {
  run(save("a.top", twoDisplays()), [&] {
    const Handle w = win();
    // Toolbar buttons: the picture buttons in window order.
    std::vector<double> xs;
    double right = 0;
    for (Handle h : gfx::findall({Value(w), "Type", "uicontrol", "Style", "pushbutton"})) {
      // Only the toolbar buttons carry a picture. The text buttons are of the same style and would
      // upset the count and the spacing.
      if (gfx::get(h, "CData").isEmpty()) continue;
      const std::vector<double> p = gfx::get(h, "Position").toDoubles();
      EXPECT_EQ(p[2], 23);
      EXPECT_EQ(p[3], 23);
      xs.push_back(p[0]);
      right = std::max(right, p[0] + p[2]);
    }
    std::sort(xs.begin(), xs.end());
    // Five buttons stand together at the left and the sixth at the right edge. Within a body a
    // failed ASSERT leaves only the lambda, after which run() still deletes the window.
    ASSERT_EQ(xs.size(), 6u);
    // The edge is derived from the first button, so what is really tested is the spacing. Buttons
    // of 23 pixels touch within a group, as in 3 + 23 = 26, and a gap of 10 separates the groups:
    // 26 + 23 + 10 = 59.
    const double x0 = xs[0] - 3;  // the toolbar's inner left edge
    EXPECT_EQ((std::vector<double>{xs[0], xs[1], xs[2], xs[3], xs[4]}),
              (std::vector<double>{x0 + 3, x0 + 26, x0 + 59, x0 + 82, x0 + 105}));
    const std::vector<double> wp = gfx::get(w, "Position").toDoubles();
    EXPECT_EQ(right, wp[2] - 2);  // flush with the toolbar's right margin
    // Lists: the layer list right of the display list, both of one width; the details below.
    const auto pos = [&](const char* f) { return gfx::get(ctl(f), "Position").toDoubles(); };
    EXPECT_EQ(pos("displaylist")[2], pos("layerlist")[2]);
    EXPECT_EQ(pos("displaylist")[3], pos("layerlist")[3]);
    EXPECT_GT(pos("layerlist")[0], pos("displaylist")[0] + pos("displaylist")[2]);
    EXPECT_LT(pos("h_label")[1] + pos("h_label")[3], pos("layerlist")[1]);
    EXPECT_LT(pos("h_FaceColor")[1], pos("h_level")[1]);
    // The sample square: side H - 8 inside the style frame, right of every editor.
    const Handle ax = gfx::get(ctl("hpatch"), "Parent").scalarValue();
    const std::vector<double> a = gfx::get(ax, "Position").toDoubles();
    EXPECT_EQ(a[2], a[3]);
    for (const char* f : {"h_Marker", "h_MarkerEdgeColor", "h_MarkerSize"})
      EXPECT_LT(pos(f)[0] + pos(f)[2], a[0]) << f;
    // The window is the main frame's size plus 5.
    const std::vector<double> m = pelmora::vokpixelsize(ctl("main_frame")).toDoubles();
    EXPECT_EQ(wp[2], m[0] + 5);
    EXPECT_EQ(wp[3], m[1] + 5);
  });
}

// A list click may resize the window to fit its contents, so the centre is compared rather than
// the corner.
TEST_F(SetupWindowLayoutTest, EveryListClickRecentresTheWindow) {
  run(save("a.top", twoDisplays()), [&] {
    const Handle w = win();
    // The centre of this rectangle is 100 + 900 / 2 = 550 across and 100 + 700 / 2 = 450 up. The
    // checks allow one pixel for rounding.
    gfx::set(w, "Position", Value::row({100, 100, 900, 700}));
    select("displaylist", 1);
    const std::vector<double> p = gfx::get(w, "Position").toDoubles();
    EXPECT_NEAR(p[0] + p[2] / 2, 550, 1);
    EXPECT_NEAR(p[1] + p[3] / 2, 450, 1);
  });
}

// ---- refresh --------------------------------------------------------------------------------

using PaintAllTest = DxfviewHost;

TEST_F(PaintAllTest, LayersAreListedByLevelWithTheirPermutation) {
  Value t = twoDisplays();
  // Equal levels keep their stored order.
  Value layers = t.field("display").field("layer", 1);
  // The levels become 3, 1, 1. Layers 2 and 3 now tie, and a sort that did not keep stored order
  // could list them as 3, 2.
  layers.setField("z", Value(1), 3);
  Value disp = t.field("display");
  disp.setField("layer", layers, 1);
  t.setField("display", disp);
  run(save("a.top", t), [&] {
    select("displaylist", 1);
    EXPECT_EQ(rows("displaylist"), (std::vector<std::string>{"topografie laag", "detail"}));
    EXPECT_EQ(rows("layerlist"), (std::vector<std::string>{"laag 2", "laag 3", "laag 1"}));
    // UserData maps a list row to a stored index: row 1 is stored layer 2. Edits rely on it,
    // because the row number alone would address the wrong layer.
    EXPECT_EQ(nums(gfx::get(ctl("layerlist"), "UserData")), (std::vector<double>{2, 3, 1}));
    EXPECT_EQ(rows("layerlist"), (std::vector<std::string>{"laag 2", "laag 3", "laag 1"}));
    select("layerlist", 1);
    EXPECT_EQ(str("h_label"), "laag 2");
    EXPECT_EQ(str("h_patchdata"), "1");
    EXPECT_EQ(str("h_linedata"), "1");
    EXPECT_TRUE(enabled("h_label"));
    EXPECT_EQ(str("h_area"), "130000");
    // A display without layers: its list empty, the details disabled.
    select("displaylist", 2);
    EXPECT_TRUE(rows("layerlist").empty());
    EXPECT_TRUE(enabled("layerlist"));
    EXPECT_FALSE(enabled("h_label"));
    EXPECT_EQ(str("h_label"), "Geen layer geselecteerd");
    EXPECT_EQ(str("h_displabel"), "detail");
  });
}

TEST_F(PaintAllTest, ALayerOfOnlyLinesCountsNoPolygonsAndOffersNoEdgeColourNone) {
  Value t = configuration({1});
  Value layers = t.field("display").field("layer");
  Value geo = layers.field("dxfdata");
  // Emptying the polygons leaves the line geometry in place, so the layer counts 0 polygons and 1
  // line.
  geo.setField("multipatch", Value());
  layers.setField("dxfdata", geo);
  Value disp = t.field("display");
  disp.setField("layer", layers);
  t.setField("display", disp);
  // No list is clicked here: with a single display holding a single layer, the window opens with
  // both already shown in the details.
  run(save("a.top", t), [&] {
    EXPECT_EQ(str("h_patchdata"), "0");
    EXPECT_EQ(str("h_linedata"), "1");
    const auto entries = rows("h_EdgeColor");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "none"), 0);
    EXPECT_EQ(shown("h_EdgeColor"), "black");
    // The face colour keeps its "none" entry; only the edge colour loses it for such a layer.
    EXPECT_EQ(rows("h_FaceColor").front(), "none");
  });
}

// ---- actions --------------------------------------------------------------------------------

using SetupWindowActionsTest = DxfviewHost;

// Runs a series of edits in one window and requires that each adds exactly one step to the
// history, with the expected label and the new value in the store.
TEST_F(SetupWindowActionsTest, EachActionIsOneLabelledStep) {
  run(save("a.top", twoDisplays()), [&] {
    select("displaylist", 1);
    select("layerlist", 1);  // laag 2, stored second
    struct Case {
      std::function<void()> act;
      std::string label;
      std::function<void()> check;
    };
    // Reads a field of stored layer 2, the one behind list row 1, whatever row it may move to.
    const auto layer = [&](const char* f) {
      return topdata().field("display").field("layer", 1).field(f, 2);
    };
    // The order of the cases matters, since they build on one another. Level 1.5 keeps laag 2
    // first, because the others stand at 3 and 2. The layer is removed only after its last edit,
    // and the new display comes at the end, when it becomes number 3.
    const Case cases[] = {
        {[&] { type("h_displabel", "stad"); }, "Wijzig label",
         [&] { EXPECT_EQ(topdata().field("display").field("label", 1).toString(), "stad"); }},
        {[&] { type("h_area", "2500"); }, "Wijzig area",
         [&] { EXPECT_EQ(topdata().field("display").field("area", 1).scalarValue(), 2500); }},
        {[&] { type("h_label", "wegen"); }, "Wijzig label",
         [&] { EXPECT_EQ(layer("label").toString(), "wegen"); }},
        {[&] { type("h_level", "1.5"); }, "Wijzig z",
         [&] { EXPECT_EQ(layer("z").scalarValue(), 1.5); }},
        {[&] { choose("h_FaceColor", "red"); }, "Wijzig FaceColor",
         [&] { EXPECT_EQ(layer("props").field("FaceColor").toString(), "red"); }},
        {[&] { choose("h_LineStyle", "--"); }, "Wijzig LineStyle",
         [&] { EXPECT_EQ(layer("props").field("LineStyle").toString(), "--"); }},
        {[&] { choose("h_EdgeColor", "green"); }, "Wijzig EdgeColor",
         [&] { EXPECT_EQ(layer("props").field("EdgeColor").toString(), "green"); }},
        {[&] { type("h_LineWidth", "3"); }, "Wijzig LineWidth",
         [&] { EXPECT_EQ(layer("props").field("LineWidth").scalarValue(), 3); }},
        {[&] { choose("h_Marker", "o"); }, "Wijzig Marker",
         [&] { EXPECT_EQ(layer("props").field("Marker").toString(), "o"); }},
        {[&] { choose("h_MarkerEdgeColor", "cyan"); }, "Wijzig MarkerEdgeColor",
         [&] { EXPECT_EQ(layer("props").field("MarkerEdgeColor").toString(), "cyan"); }},
        {[&] { type("h_MarkerSize", "9"); }, "Wijzig MarkerSize",
         [&] { EXPECT_EQ(layer("props").field("MarkerSize").scalarValue(), 9); }},
        {[&] { press("Verwijder de geamrkeerde kaartlaag"); }, "Layer verwijderen",
         [&] { EXPECT_EQ(topdata().field("display").field("layer", 1).numel(), 2u); }},
        {[&] { press("Voeg een kaartweergave toe voor het ingestelde zoombereik"); },
         "Nieuwe kaartweergave invoegen",
         [&] {
           const Value d = topdata().field("display");
           ASSERT_EQ(d.numel(), 3u);
           EXPECT_EQ(d.field("label", 3).toString(), "topografie laag");
           EXPECT_EQ(d.field("area", 3).scalarValue(), 130000);
           EXPECT_EQ(d.field("layer", 3).numel(), 0u);
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      // Counted anew for each case, so the check is on one added step and not on a running total.
      const std::size_t before = labels().size();
      c.act();
      ASSERT_EQ(labels().size(), before + 1);
      EXPECT_EQ(labels().back(), c.label);
      c.check();
    }
    EXPECT_EQ(pelmora::vokiscommitted(store()), 0);
    // Deleted directly, because the close box would ask about the unsaved changes.
    gfx::deleteObject(win());
  });
}

// Removing a display must keep enough in the history to bring back its layers as well, and the
// lists must follow each undo and redo.
TEST_F(SetupWindowActionsTest, RemovingTheOnlyDisplayIsUndoneWithItsLayers) {
  run(save("a.top", configuration({1, 2})), [&] {
    // Pressed by its tooltip, since the remove buttons for displays and for layers share the text
    // "Verwijderen".
    press("Verwijder de geamrkeerde kaartweergave");
    EXPECT_EQ(labels().back(), "Kaartweergave verwijderen");
    EXPECT_EQ(topdata().field("display").numel(), 0u);
    EXPECT_EQ(str("h_displabel"), "Geen kaartweergave geselecteerd");
    press("Undo  laatste teken actie");
    ASSERT_EQ(topdata().field("display").numel(), 1u);
    EXPECT_EQ(topdata().field("display").field("layer").numel(), 2u);
    EXPECT_EQ(rows("layerlist").size(), 2u);
    press("Redo  laatste teken actie");
    EXPECT_EQ(topdata().field("display").numel(), 0u);
    // Nothing selected: removing does nothing.
    const std::size_t n = labels().size();
    // With no display left there is no selection either. Both remove buttons must then return
    // without adding a step.
    press("Verwijder de geamrkeerde kaartweergave");
    press("Verwijder de geamrkeerde kaartlaag");
    EXPECT_EQ(labels().size(), n);
    // The list dialog opens inside the press, so its answer has to be waiting beforehand.
    s.answer(DialogKind::List, Value(1));
    press("Undo of redo meerdere teken acties");
    EXPECT_EQ(s.dialogsAsked().back().title, "Undo/Redo");
    gfx::deleteObject(win());
  });
}

// A refused entry must leave no trace: no undo step, a message on the console, and the old value
// back in the field.
TEST_F(SetupWindowActionsTest, RefusedEntriesStoreNothingAndShowTheOldValue) {
  run(save("a.top", configuration({1})), [&] {
    struct Case {
      const char* field;
      std::string entry, message, shownAfter;
    };
    // The line width is tried on both sides of its range, 0 and 101; the other numeric fields are
    // tried only below theirs.
    const Case cases[] = {
        {"h_displabel", "", "Empty input not allowed for this field", "topografie laag"},
        {"h_area", "-5", "Value too low", "130000"},
        {"h_LineWidth", "0", "Ongeldige Lijndikte", "1"},
        {"h_LineWidth", "101", "Ongeldige Lijndikte", "1"},
        {"h_MarkerSize", "0", "Ongeldige Markergrootte", "6"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " " + c.entry);
      const std::size_t n = labels().size();
      // Cleared for each case, because two cases expect the same message and the second could
      // otherwise pass on the first one's output.
      s.clearConsole();
      type(c.field, c.entry);
      EXPECT_EQ(labels().size(), n);
      EXPECT_NE(s.consoleText().find(c.message), std::string::npos) << s.consoleText();
      EXPECT_EQ(str(c.field), c.shownAfter);
    }
    EXPECT_EQ(pelmora::vokiscommitted(store()), 1);
  });
}

TEST_F(SetupWindowActionsTest, TheImportButtonsAddALayerThatTheListsShow) {
  Value geo = bgtest::geometry();
  const std::string dxm = dir.path("wegen.dxm");
  // The DXM file made here is a MAT-file with the geometry under dxfdata.
  rt::saveMat(dxm, {{"dxfdata", geo}});
  run(save("a.top", configuration({1})), [&] {
    s.answer(DialogKind::FileOpen, Value(dxm));
    press("Invoege uit DXM");
    EXPECT_EQ(labels().back(), "Importeren DXM file");
    // The new layer takes its label from the file name without folder and extension: wegen.dxm
    // gives "wegen". It is also selected, as the label field shows.
    EXPECT_EQ(rows("layerlist").back(), "wegen");
    EXPECT_EQ(str("h_label"), "wegen");
    // A 0 from the file dialog means it was cancelled. The list then stays at two rows, the
    // original layer and the DXM one.
    s.answer(DialogKind::FileOpen, Value(0));
    press("Invoegen uit DXF");
    EXPECT_EQ(rows("layerlist").size(), 2u);
    gfx::deleteObject(win());
  });
}

// ---- colours --------------------------------------------------------------------------------

using SelectcolorTest = DxfviewHost;

TEST_F(SelectcolorTest, RgbTurnsNamesAndLettersIntoTriples) {
  struct Case {
    const char* name;
    std::vector<double> rgb;
  };
  // White is shown as mid grey rather than 1, 1, 1, and "none" and "auto", which name no colour,
  // share a darker grey. Full names and single letters are both accepted.
  const Case cases[] = {{"red", {1, 0, 0}},         {"g", {0, 1, 0}},
                        {"blue", {0, 0, 1}},        {"k", {0, 0, 0}},
                        {"white", {0.5, 0.5, 0.5}}, {"y", {1, 1, 0}},
                        {"magenta", {1, 0, 1}},     {"c", {0, 1, 1}},
                        {"none", {0.3, 0.3, 0.3}},  {"auto", {0.3, 0.3, 0.3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nums(ts::rgb(Value(c.name))), c.rgb);
  }
  // A value that is already a triple passes through unchanged.
  EXPECT_EQ(nums(ts::rgb(Value::row({0.1, 0.2, 0.3}))), (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST_F(SelectcolorTest, OtherStartsThePickerAtTheShownColourAndStoresTheTriple) {
  Value t = configuration({1});
  Value layers = t.field("display").field("layer");
  Value props = layers.field("props");
  // Two different starts for the picker: a name that has to be translated first, and a triple that
  // can be used as it is.
  props.setField("FaceColor", Value("white"));
  props.setField("EdgeColor", Value::row({0.2, 0.4, 0.6}));
  layers.setField("props", props);
  Value disp = t.field("display");
  disp.setField("layer", layers);
  t.setField("display", disp);
  run(save("a.top", t), [&] {
    const auto face = [&] {
      return topdata().field("display").field("layer").field("props").field("FaceColor");
    };
    // A triple matches no name in the popup, so the popup shows "other".
    EXPECT_EQ(shown("h_EdgeColor"), "other");
    // The picker starts at the colour shown; a cancel stores the start colour as a step.
    s.answer(DialogKind::Color, Value::row({0.1, 0.2, 0.3}));
    choose("h_FaceColor", "other");
    EXPECT_EQ(nums(s.dialogsAsked().back().initial), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(nums(face()), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(shown("h_FaceColor"), "other");
    EXPECT_EQ(labels().back(), "Wijzig FaceColor");
    // An empty value stands for a cancelled picker.
    s.answer(DialogKind::Color, Value());
    choose("h_EdgeColor", "other");
    EXPECT_EQ(nums(s.dialogsAsked().back().initial), (std::vector<double>{0.2, 0.4, 0.6}));
    s.answer(DialogKind::Color, Value());
    choose("h_MarkerEdgeColor", "other");  // "auto"
    EXPECT_EQ(nums(s.dialogsAsked().back().initial), (std::vector<double>{0.3, 0.3, 0.3}));
    // Choosing a named entry stores the name itself in place of the earlier triple; only the
    // sample patch receives the translated colour.
    choose("h_FaceColor", "magenta");
    EXPECT_EQ(face().toString(), "magenta");
    EXPECT_EQ(nums(gfx::get(ctl("hpatch"), "FaceColor")), (std::vector<double>{1, 0, 1}));
    // An editor shown nothing yet starts at red.
    gfx::setappdata(ctl("h_FaceColor"), "opt", [&] {
      Value o = gfx::getappdata(ctl("h_FaceColor"), "opt");
      o.setField("oldvalue", Value());
      return o;
    }());
    s.answer(DialogKind::Color, Value());
    choose("h_FaceColor", "other");
    EXPECT_EQ(nums(s.dialogsAsked().back().initial), (std::vector<double>{1, 0, 0}));
    gfx::deleteObject(win());
  });
}

// ---- closing --------------------------------------------------------------------------------

using SaveexitTest = DxfviewHost;

// The close box may save, but it never applies: the result stays empty even after "Ja". Only "Ja"
// writes the file, and only "Cancel" or a dismissed question keeps the window.
TEST_F(SaveexitTest, TheCloseBoxAsksOnlyForChanges) {
  const std::string a = save("a.top", configuration({1}));
  struct Case {
    const char* name;
    bool change;
    Value answer;
    bool written, stays;
  };
  const Case cases[] = {
      {"committed", false, Value(), false, false},
      {"Ja", true, Value("Ja"), true, false},
      {"Nee", true, Value("Nee"), false, false},
      {"Cancel", true, Value("Cancel"), false, true},
      {"closed question", true, Value(""), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, because the "Ja" case leaves two displays in the file.
    save("a.top", configuration({1}));
    bool stayed = false;
    // The session keeps the dialogs of earlier cases, so the check is on the increase: one
    // question for a changed configuration, none for an unchanged one.
    const std::size_t asked = s.dialogsAsked().size();
    const std::string r = run(a, [&] {
      if (c.change) {
        press("Invoegen");
        s.answer(DialogKind::Question, c.answer);
      }
      closeBox();
      // Recorded here because run() deletes a window that is still open once the body returns.
      stayed = s.exists(kTag);
    });
    EXPECT_EQ(r, "");
    EXPECT_EQ(stayed, c.stays);
    EXPECT_EQ(s.dialogsAsked().size(), asked + (c.change ? 1 : 0));
    if (c.change) {
      const gfx::DialogRequest& q = s.dialogsAsked().back();
      EXPECT_EQ(q.title, "Topografie beheer afsluiten");
      EXPECT_EQ(q.text.at(0), "Nog niet bewaarde gegevens opslaan op schijf?");
      EXPECT_EQ(q.buttons, (std::vector<std::string>{"Ja", "Nee", "Cancel"}));
      EXPECT_EQ(q.defaultButton, "Ja");
    }
    EXPECT_EQ(stored(a).field("display").numel(), c.written ? 2u : 1u);
  }
}

// Agreeing to save is not enough when there is no file name: cancelling the name dialog must keep
// the window and the edits, so that a second attempt can still succeed.
TEST_F(SaveexitTest, JaWithoutAFileAsksAName) {
  const std::string chosen = dir.path("new.top");
  bool stayed = false;
  const std::string r = run("", [&] {
    press("Invoegen");
    s.answer(DialogKind::Question, Value("Ja"));
    // Both dialogs open within the one closeBox call, so both answers are queued before it.
    s.answer(DialogKind::FileSave, Value(0));
    closeBox();
    stayed = s.exists(kTag);
    s.answer(DialogKind::Question, Value("Ja"));
    s.answer(DialogKind::FileSave, Value(chosen));
    closeBox();
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(r, "");
  // The session started empty and one display was added, hence one display in the file; the
  // cancelled first attempt lost nothing.
  EXPECT_EQ(stored(chosen).field("display").numel(), 1u);
}

// Covers when applying writes and when it asks for a name. An unchanged file is returned without
// being rewritten, a changed one is saved in place, and a vanished or never named one needs a new
// name, except when nothing was ever entered.
TEST_F(SaveexitTest, SaveAndApplyReturnsTheFileItWroteOrKept) {
  const std::string a = dir.path("a.top");
  const std::string chosen = dir.path("chosen.top");
  struct Case {
    const char* name;
    std::string open;
    std::function<void()> before;
    std::vector<Value> saveAnswers;
    std::string result;
    // Empty when the case expects no write; the time stamp of a.top is then compared instead.
    std::string writtenTo;
    std::size_t displays;
  };
  const Case cases[] = {
      {"unchanged file", a, [] {}, {}, a, "", 1},
      {"changed file", a, [&] { press("Invoegen"); }, {}, a, a, 2},
      {"file deleted", a, [&] { std::filesystem::remove(a); }, {Value(chosen)}, chosen, chosen, 1},
      {"never saved, changed", "", [&] { press("Invoegen"); }, {Value(chosen)}, chosen, chosen, 1},
      {"never saved, unchanged", "", [] {}, {}, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so that a file left by an earlier case cannot satisfy the check of a later one.
    std::filesystem::remove(chosen);
    save("a.top", configuration({1}));
    // Taken after the fresh save and before the window opens, so a rewrite by the window can show
    // up as a different time.
    const auto stamp = std::filesystem::last_write_time(a);
    for (const Value& v : c.saveAnswers) s.answer(DialogKind::FileSave, v);
    const std::string r = run(c.open, [&] {
      c.before();
      press("Save and apply");
      EXPECT_FALSE(s.exists(kTag));
    });
    EXPECT_EQ(r, c.result);
    if (!c.writtenTo.empty()) {
      EXPECT_EQ(stored(c.writtenTo).field("display").numel(), c.displays);
    } else if (std::filesystem::exists(a)) {
      EXPECT_EQ(std::filesystem::last_write_time(a), stamp);
    }
  }
}

// A save that does not succeed must not end the session: the window stays, no result is published,
// and the name that failed is not adopted.
TEST_F(SaveexitTest, ACancelledNameOrAFailedWriteKeepsTheWindow) {
  // The folder nope is never created, so writing to this path fails.
  const std::string missingDir = dir.path("nope/x.top");
  struct Case {
    const char* name;
    Value answer;
  };
  for (const Case& c : {Case{"cancel", Value(0)}, Case{"failing write", Value(missingDir)}}) {
    SCOPED_TRACE(c.name);
    // Cleared first, so that a name left over from earlier cannot be mistaken for one set by this
    // save.
    rt::Globals::set("globalresultfile", Value(""));
    bool stayed = false;
    s.clearConsole();
    const std::string r = run("", [&] {
      press("Invoegen");
      s.answer(DialogKind::FileSave, c.answer);
      press("Save and apply");
      stayed = s.exists(kTag);
      EXPECT_EQ(rt::Globals::get("globalresultfile").toString(), "");
      // topdata() reads the store from the window, so it can only be asked while the window
      // exists.
      if (stayed) {
        EXPECT_EQ(topdata().field("filename").toString(), "");
      }
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(r, "");
    EXPECT_FALSE(std::filesystem::exists(missingDir));
  }
  // The console is cleared at the start of each round, so this looks at the last one: the failed
  // write must have been reported.
  EXPECT_FALSE(s.consoleText().empty());
}

}  // namespace
