// The appearance settings window: its menus and samples, the font and colour choices, the
// defaults, forgetting the screen measurements, and applying the configuration to the constants
// file and record, including a write that fails and a sample map that cannot be drawn.
#include "mainwindow/display/appearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backgroundmap/map/dxfplot.h"
#include "graphics/object.h"
#include "mainwindow/mainwindow_fixture.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/constants.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "testdata/layers.h"

namespace {

using mwtest::fs::exists;
using namespace pelmora;
using gfx::DialogKind;
using gfx::Handle;
using rt::Value;
using Labels = std::vector<std::string>;

// The whole text of the message that a successful apply shows. The defaults test compares it as a
// list of one line, so it has to arrive in the dialog unsplit.
const char* const kApplied =
    "De configuratie is aangepast en wordt van nu af aan toegepast op nieuw te openen schermen";
// A menu path, top menu first and then its item. The second label also serves as the expected
// content of that menu in the first test.
const Labels kApply = {"Toepassen", "Ingestelde opties toepassen en applicatie afsluiten"};

// The sample objects of the window, found by their kind.
struct Samples {
  // Zero means that no such object was found. Tests assert on this before they read properties,
  // because a missing sample would otherwise show up as a confusing property failure.
  Handle fig = 0, frame = 0, button = 0, list = 0, header = 0, edit = 0, axes = 0;
};

// Puts a counting stub in place of the map drawing, so that the tests depend neither on an outline
// file nor on what the real drawing prints. Tests that need another drawing add their own function
// under the same name, which then takes the place of this one.
class AppearanceTest : public mwtest::MainwindowTest {
 protected:
  // The base set-up and the layers come first, and the stub last, so that it is the stub which
  // stands under the name when a test begins.
  void SetUp() override {
    MainwindowTest::SetUp();
    testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
    // The sample map: one outline line in the axes it is given.
    rt::Registry::add("plot_kaart", 1, 0, [this](const rt::ValueList& a, int) {
      // The counter belongs to the fixture, which the stub reaches through the captured pointer.
      ++mapsDrawn;
      // The first argument is the axes handle. Three points joined in one call make a single line
      // object, which is why the first test counts one line.
      gfx::line({Value("Parent"), a[0], Value("XData"), Value::row({0, 1, 1}), Value("YData"),
                 Value::row({0, 0, 1}), Value("Tag"), Value("Kustlijn")});
      return rt::ValueList{};
    });
  }
  void TearDown() override {
    // The stub holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed; a later call would use a dead object.
    rt::Registry::remove("plot_kaart");
    rt::Registry::remove("setopt");
    MainwindowTest::TearDown();
  }

  // Opens the window as the "Settings" menu item does and forgets what that printed.
  Samples open() {
    // The argument is what asks for the window; without one the tests use the same function to get
    // the constants record. The console is cleared, so tests that check what opening prints call
    // it directly instead.
    probeconstant(Value(1));
    s().clearConsole();
    return samples();
  }

  // Looks the handles up anew in the window that is open now. Handles taken earlier go stale as
  // soon as a second call replaces the window, so call this again after reopening.
  Samples samples() {
    Samples w;
    w.fig = s().byTag(appearance::kWinTag);
    for (Handle h : gfx::allChildren(w.fig)) {
      if (gfx::typeOf(h) == gfx::Type::Axes) w.axes = h;
      if (gfx::typeOf(h) != gfx::Type::UIControl) continue;
      const std::string style = gfx::get(h, "Style").toString();
      // The style picks the member that receives the handle. The last branch takes every style not
      // named before it, so the edit field lands there, as would a control of a new style. With
      // two controls of one style the later one wins.
      Handle& slot = style == "frame"        ? w.frame
                     : style == "pushbutton" ? w.button
                     : style == "listbox"    ? w.list
                     : style == "text"       ? w.header
                                             : w.edit;
      slot = h;
    }
    return w;
  }

  // The window keeps the configuration being edited in its own user data, apart from the stored
  // constants. It is read afresh on each call, so it shows the latest choice and needs an open
  // window.
  Value config() { return gfx::get(s().byTag(appearance::kWinTag), "UserData"); }
  void choose(const Labels& path) { s().choose(s().byTag(appearance::kWinTag), path); }
  // Looks for a whole line, not a part of one, among everything printed since the console was last
  // cleared.
  bool printed(const std::string& line) {
    const auto l = s().lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  int mapsDrawn = 0;
};

// Builds a font in the form in which the font dialog answers and the configuration stores it.
// Units and angle are fixed, since the tests vary only name, size and weight.
Value font(const char* name, double size, const char* weight) {
  return Value::record({{"FontName", Value(name)},
                        {"FontUnits", Value("points")},
                        {"FontSize", Value(size)},
                        {"FontWeight", Value(weight)},
                        {"FontAngle", Value("normal")}});
}

bool sameColour(Handle h, std::string_view prop, const Value& rgb) {
  return rt::isequal(gfx::get(h, prop), rgb);
}

// Takes the first variable in the constants file whatever its name is, so a test that uses this
// relies on the constants record being stored first.
Value storedC() {
  return rt::loadMat(kConstantsFile).at(0).second;
}

// The lines drawn in an axes.
std::size_t lines(Handle ax) {
  std::size_t n = 0;
  // The comparison counts as one or zero, so titles, labels and other children add nothing.
  for (Handle h : gfx::allChildren(ax)) n += gfx::typeOf(h) == gfx::Type::Line;
  return n;
}

// The labels of a menu's items from top to bottom, each with "-" before it when a separator
// goes before it.
Labels items(Handle menu) {
  // Pairs of position and label, so that sorting puts the items in menu order whatever order the
  // children are listed in. A label marked with "-" is still sorted by its position first.
  std::vector<std::pair<double, std::string>> m;
  for (Handle k : gfx::allChildren(menu))
    if (gfx::typeOf(k) == gfx::Type::UIMenu)
      m.emplace_back(gfx::get(k, "Position").scalarValue(),
                     (gfx::get(k, "Separator").toString() == "on" ? "-" : "") +
                         gfx::get(k, "Label").toString());
  std::sort(m.begin(), m.end());
  Labels out;
  for (const auto& e : m) out.push_back(e.second);
  return out;
}

TEST_F(AppearanceTest, SettingsCallOpensTheWindowWithItsMenusAndSamples) {
  const Samples w = open();
  EXPECT_EQ(gfx::get(w.fig, "Name").toString(), "Instellen Morfologie weergave opties");
  EXPECT_EQ(gfx::get(w.fig, "MenuBar").toString(), "none");
  EXPECT_EQ(gfx::get(w.fig, "NumberTitle").toString(), "off");
  EXPECT_TRUE(rt::isequal(config(), defaultconfig()));

  EXPECT_EQ(items(w.fig), (Labels{"Weergave opties", "Toepassen"}));
  EXPECT_EQ(items(s().menu(w.fig, {"Weergave opties"})),
            (Labels{"Lettertype instelling", "Kleurinstelling", "-Aanpassen schermafmetingen",
                    "-Herstel standaard instellingen"}));
  EXPECT_EQ(items(s().menu(w.fig, {"Weergave opties", "Kleurinstelling"})),
            (Labels{"Grafisch scherm", "Invulscherm", "Lijsten en invulvelden"}));
  // Braces around a single string give a list of one label, so this also checks that the menu has
  // no further items.
  EXPECT_EQ(items(s().menu(w.fig, {"Toepassen"})), Labels{kApply[1]});

  const struct {
    Handle h;
    const char* text;
  } texts[] = {{w.button, "voorbeeld"},
               {w.list, "lijstweergave"},
               {w.header, "header"},
               {w.edit, "invulveld"}};
  // The frame has no text and is checked separately below. A handle of zero stops the test here,
  // with the expected text in the trace to tell which sample is missing.
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    ASSERT_NE(t.h, 0);
    EXPECT_EQ(gfx::get(t.h, "String").toString(), t.text);
  }
  ASSERT_NE(w.frame, 0);
  EXPECT_EQ(gfx::get(w.header, "HorizontalAlignment").toString(), "left");
  EXPECT_EQ(gfx::get(w.edit, "HorizontalAlignment").toString(), "left");
  // The samples show the configuration, the sample map is drawn in the invisible axes.
  const Value d = defaultconfig();
  EXPECT_TRUE(sameColour(w.fig, "Color", d.field("GLOBALGRAPHCOLOR")));
  EXPECT_TRUE(sameColour(w.frame, "BackgroundColor", d.field("GLOBALFRAMECOLOR")));
  // The list is shown in courier while the button follows the configured font, which is the split
  // the font test below checks after a change.
  EXPECT_EQ(gfx::get(w.list, "FontName").toString(), "courier");
  EXPECT_EQ(gfx::get(w.button, "FontName").toString(), "MS Sans Serif");
  ASSERT_NE(w.axes, 0);
  EXPECT_EQ(gfx::get(w.axes, "Visible").toString(), "off");
  EXPECT_TRUE(rt::isequal(gfx::get(w.axes, "DataAspectRatio"), Value::row({1, 1, 1})));
  // One line and one call together show that the map was drawn once and into these axes.
  EXPECT_EQ(lines(w.axes), 1u);
  EXPECT_EQ(mapsDrawn, 1);
  // Nothing is written before the apply action: the file holds what the first call created.
  EXPECT_TRUE(rt::Globals::get("ApplicConstantes").isEmpty());
}

TEST_F(AppearanceTest, ASecondCallReplacesTheWindowAndLosesItsChoices) {
  const Samples first = open();
  // The colour is changed first so that the window differs from the defaults; otherwise the
  // comparison at the end could not tell a fresh window from a reused one.
  s().answer(DialogKind::Color, Value::row({0.2, 0.4, 0.6}));
  choose({"Weergave opties", "Kleurinstelling", "Grafisch scherm"});
  probeconstant(Value(1));
  // The dead handle proves that the old window was really removed, and the count of one that it
  // was not left beside the new one.
  EXPECT_FALSE(gfx::ishandle(first.button));
  EXPECT_EQ(s().allByTag(appearance::kWinTag).size(), 1u);
  EXPECT_TRUE(rt::isequal(config(), defaultconfig()));
}

TEST_F(AppearanceTest, EachColourEntryRepaintsItsSamplesAndACancelKeepsTheColour) {
  const Value chosen = Value::row({0.2, 0.4, 0.6});
  const struct Case {
    const char* item;
    const char* field;
    // Members of Samples rather than handles, because the table is built before any window exists
    // and each case opens its own. The same pair can then be applied to whichever window is
    // current.
    std::vector<std::pair<Handle Samples::*, std::string>> painted;
  } cases[] = {
      {"Grafisch scherm", "GLOBALGRAPHCOLOR", {{&Samples::fig, "Color"}}},
      {"Invulscherm",
       "GLOBALFRAMECOLOR",
       {{&Samples::frame, "BackgroundColor"}, {&Samples::header, "BackgroundColor"}}},
      {"Lijsten en invulvelden",
       "GLOBALLISTCOLOR",
       {{&Samples::list, "BackgroundColor"}, {&Samples::edit, "BackgroundColor"}}},
  };
  // Every sample with the property that carries its colour. The button appears in none of the
  // cases, so the loop below also checks that no colour entry touches it.
  const std::vector<std::pair<Handle Samples::*, std::string>> all = {
      {&Samples::fig, "Color"},
      {&Samples::frame, "BackgroundColor"},
      {&Samples::header, "BackgroundColor"},
      {&Samples::list, "BackgroundColor"},
      {&Samples::edit, "BackgroundColor"},
      {&Samples::button, "BackgroundColor"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Reopening brings back the default configuration, so each case starts from the defaults and
    // not from the colour chosen in the case before.
    const Samples w = open();
    std::vector<Value> before;
    for (const auto& [obj, prop] : all) before.push_back(gfx::get(w.*obj, prop));

    s().answer(DialogKind::Color, chosen);
    choose({"Weergave opties", "Kleurinstelling", c.item});
    // The queued answer has been used, which proves that the menu item did ask for a colour.
    ASSERT_EQ(s().answersLeft(), 0u);
    // The dialog must start on the colour that was configured before the choice, here still the
    // default.
    EXPECT_TRUE(rt::isequal(s().dialogsAsked().back().initial, defaultconfig().field(c.field)));
    EXPECT_TRUE(rt::isequal(config().field(c.field), chosen));
    for (std::size_t k = 0; k < all.size(); ++k) {
      const auto& [obj, prop] = all[k];
      // Both the member and the property have to match. For "Invulscherm" the frame and header
      // must show the chosen colour, while the other four entries must equal what was recorded
      // before the choice.
      const bool painted = std::find(c.painted.begin(), c.painted.end(), all[k]) != c.painted.end();
      EXPECT_TRUE(rt::isequal(gfx::get(w.*obj, prop), painted ? chosen : before[k]))
          << prop << " of sample " << k;
    }
    // A cancelled dialog gives back the colour it started on.
    s().answer(DialogKind::Color, Value());
    choose({"Weergave opties", "Kleurinstelling", c.item});
    EXPECT_TRUE(rt::isequal(s().dialogsAsked().back().initial, chosen));
    EXPECT_TRUE(rt::isequal(config().field(c.field), chosen));
    for (const auto& [obj, prop] : c.painted) EXPECT_TRUE(sameColour(w.*obj, prop, chosen));
  }
  // Opening clears the console in each round, so this looks at what the last case printed. Unlike
  // the font entry, a colour choice does not print the configuration.
  EXPECT_TRUE(s().lines().empty());
}

TEST_F(AppearanceTest, AChosenFontShowsOnTheSamplesWithListAndHeaderInCourier) {
  const Samples w = open();
  const Value f = font("Arial", 14, "bold");
  s().answer(DialogKind::Font, f);
  choose({"Weergave opties", "Lettertype instelling"});
  EXPECT_TRUE(rt::isequal(s().dialogsAsked().back().initial, defaultconfig().field("GLOBALFONT")));
  // The expected configuration is the default one with only its font replaced, so a change to any
  // other field would fail the comparison.
  Value want = defaultconfig();
  want.setField("GLOBALFONT", f);
  EXPECT_TRUE(rt::isequal(config(), want));
  EXPECT_EQ(s().lines(), rt::displayLines("opt", want));
  for (Handle h : {w.button, w.edit, w.list, w.header}) {
    SCOPED_TRACE(gfx::get(h, "Style").toString());
    // List and header keep courier whatever font is chosen, but size and weight follow the choice
    // on all four samples.
    const bool courier = h == w.list || h == w.header;
    EXPECT_EQ(gfx::get(h, "FontName").toString(), courier ? "courier" : "Arial");
    EXPECT_EQ(gfx::get(h, "FontSize").scalarValue(), 14);
    EXPECT_EQ(gfx::get(h, "FontWeight").toString(), "bold");
  }
}

TEST_F(AppearanceTest, ACancelledFontChangesNothingAndPrintsTheConfiguration) {
  const Samples w = open();
  // Three properties of four controls in one value, taken before the dialog so that a single
  // comparison afterwards covers them all.
  const Value fonts = gfx::getMany(Value::row({w.button, w.edit, w.list, w.header}),
                                   std::vector<std::string>{"FontName", "FontSize", "FontWeight"});
  s().answer(DialogKind::Font, Value());
  choose({"Weergave opties", "Lettertype instelling"});
  Value shown = defaultconfig();
  // What is printed and what is kept differ after a cancel: the printed record has 0 for the font,
  // while the configuration in the window still holds the default font.
  shown.setField("GLOBALFONT", Value(0));
  EXPECT_EQ(s().lines(), rt::displayLines("opt", shown));
  EXPECT_EQ(s().lines().front(), "opt =");
  EXPECT_TRUE(rt::isequal(config(), defaultconfig()));
  EXPECT_TRUE(
      rt::isequal(gfx::getMany(Value::row({w.button, w.edit, w.list, w.header}),
                               std::vector<std::string>{"FontName", "FontSize", "FontWeight"}),
                  fonts));
}

TEST_F(AppearanceTest, DefaultsThenApplyWriteTheDefaultsAndRebuildTheRecord) {
  open();
  // Both a font and a colour are changed before the reset, so that restoring just one of them
  // would be noticed.
  const Value big = font("Arial", 14, "bold");
  s().answer(DialogKind::Font, big);
  choose({"Weergave opties", "Lettertype instelling"});
  s().answer(DialogKind::Color, Value::row({1, 0, 0}));
  choose({"Weergave opties", "Kleurinstelling", "Invulscherm"});
  choose({"Weergave opties", "Herstel standaard instellingen"});
  EXPECT_TRUE(rt::isequal(config(), defaultconfig()));
  const Samples w = samples();
  EXPECT_TRUE(sameColour(w.frame, "BackgroundColor", defaultconfig().field("GLOBALFRAMECOLOR")));
  // Back from 14 to 8, which shows that the reset repaints the samples as well as the stored
  // configuration.
  EXPECT_EQ(gfx::get(w.list, "FontSize").scalarValue(), 8);

  // From here on the console holds only what the apply action prints, which the check for the
  // "Lees default" line below needs.
  s().clearConsole();
  s().answer(DialogKind::Message, Value("OK"));
  choose(kApply);

  const Value C = storedC();
  EXPECT_EQ(C.fieldNames(), (Labels{"userconfig", "H"}));
  EXPECT_TRUE(rt::isequal(C.field("userconfig"), defaultconfig()));
  // The expected H is computed from a record that holds nothing but the user configuration, so it
  // does not depend on what the application stored.
  const Value H8 = extendconfig(Value::record({{"userconfig", defaultconfig()}})).field("H");
  Value arial = defaultconfig();
  arial.setField("GLOBALFONT", big);
  // The same calculation for the font that was dropped again. If both fonts gave an equal H, the
  // match with H8 would not show that H was recalculated after the reset, hence the check that
  // they differ.
  const Value H14 = extendconfig(Value::record({{"userconfig", arial}})).field("H");
  EXPECT_TRUE(rt::isequal(C.field("H"), H8));
  EXPECT_FALSE(rt::isequal(H8, H14));

  EXPECT_TRUE(printed("Lees default instellingen uit initglobals.stt"));
  const Value R = rt::Globals::get("ApplicConstantes");
  ASSERT_TRUE(R.isStruct());
  EXPECT_TRUE(rt::isequal(R.field("userconfig"), defaultconfig()));
  EXPECT_TRUE(rt::isequal(R.field("H"), H8));
  EXPECT_EQ(R.field("APPLICATION").scalarValue(), 3);
  // The apply action leaves the same record in memory as in the file, so later readers of either
  // see one state.
  EXPECT_TRUE(rt::isequal(rt::Globals::get("constantglobals"), C));
  EXPECT_FALSE(s().exists(appearance::kWinTag));

  ASSERT_FALSE(s().dialogsAsked().empty());
  const gfx::DialogRequest& msg = s().dialogsAsked().back();
  EXPECT_EQ(msg.kind, DialogKind::Message);
  EXPECT_EQ(msg.title, "Aanpassen instellingen");
  EXPECT_EQ(msg.text, Labels{kApplied});
  EXPECT_EQ(s().answersLeft(), 0u);
}

TEST_F(AppearanceTest, AppliedFontReachesControlsCreatedAfterwardsOnly) {
  probeconstant();
  // This figure is opened before the apply action and receives a control both before and after it.
  const Handle other = gfx::figure({Value("Name"), Value("open before")});
  const Handle before =
      gfx::uicontrol({Value("Parent"), Value(other), Value("String"), Value("a")});
  open();
  s().answer(DialogKind::Font, font("Arial", 12, "bold"));
  choose({"Weergave opties", "Lettertype instelling"});
  s().answer(DialogKind::Color, Value::row({0.5, 0.5, 0.5}));
  choose({"Weergave opties", "Kleurinstelling", "Invulscherm"});
  s().answer(DialogKind::Message, Value("OK"));
  choose(kApply);

  // Placed in the old figure on purpose: what counts is when the control is created, not when its
  // figure was opened. The earlier control keeps MS Sans Serif at 8 points.
  const Handle after = gfx::uicontrol({Value("Parent"), Value(other), Value("String"), Value("b")});
  EXPECT_EQ(gfx::get(after, "FontName").toString(), "Arial");
  EXPECT_EQ(gfx::get(after, "FontSize").scalarValue(), 12);
  EXPECT_EQ(gfx::get(before, "FontName").toString(), "MS Sans Serif");
  EXPECT_EQ(gfx::get(before, "FontSize").scalarValue(), 8);
  const Value R = rt::Globals::get("ApplicConstantes");
  // The applied choices also show in the record fields derived from the configuration, not only in
  // the configuration itself.
  EXPECT_EQ(R.field("EDITPROPS").field("FontName").toString(), "Arial");
  EXPECT_TRUE(rt::isequal(R.field("FRAMECOLOR"), Value::row({0.5, 0.5, 0.5})));
  // The next process reads the same configuration from the file.
  restart();
  EXPECT_TRUE(rt::isequal(probeconstant().field("userconfig"), R.field("userconfig")));
}

TEST_F(AppearanceTest, ScreenSizesEntryForgetsTheMeasurementsWhenThereAreAny) {
  probeconstant();  // places the main window: measures and saves the decorations
  ASSERT_TRUE(exists("screensetting.mat"));
  open();
  choose({"Weergave opties", "Aanpassen schermafmetingen"});
  EXPECT_FALSE(exists("screensetting.mat"));
  EXPECT_EQ(s().lines(),
            Labels{"Instellingen worden aangepast aan de huidige monitor instellingen"});
  s().clearConsole();
  // With the file already gone there is nothing to forget, so the same menu item stays silent the
  // second time.
  choose({"Weergave opties", "Aanpassen schermafmetingen"});
  EXPECT_TRUE(s().lines().empty());
  // The next placement measures again.
  restart();
  probeconstant();
  EXPECT_TRUE(printed("determine screen size and font settings"));
  EXPECT_TRUE(exists("screensetting.mat"));
}

TEST_F(AppearanceTest, AFailedWriteKeepsWhatWasThereAndTheWindow) {
  open();
  // Kept for comparison after the failed write, to show that the constants in memory are not
  // updated ahead of the file.
  const Value persistent = rt::Globals::get("constantglobals");
  // Something else now stands under the file's name.
  mwtest::fs::remove(kConstantsFile);
  mwtest::fs::create_directory(kConstantsFile);
  // A file inside makes the directory one that a plain remove or rename cannot replace, so the
  // write has to fail. Reading it back afterwards shows that nothing was cleared away to make
  // room.
  mwtest::writeBytes(mwtest::fs::path(kConstantsFile) / "keep.txt", "x");
  s().answer(DialogKind::Font, font("Arial", 12, "normal"));
  choose({"Weergave opties", "Lettertype instelling"});
  s().clearConsole();

  choose(kApply);
  // Exactly one line is expected, and it must name the file, so that the user can tell what could
  // not be written.
  ASSERT_EQ(s().lines().size(), 1u);
  EXPECT_NE(s().lines()[0].find(kConstantsFile), std::string::npos) << s().lines()[0];
  EXPECT_TRUE(mwtest::fs::is_directory(kConstantsFile));
  EXPECT_EQ(mwtest::readBytes(mwtest::fs::path(kConstantsFile) / "keep.txt"), "x");
  EXPECT_TRUE(s().exists(appearance::kWinTag));
  EXPECT_EQ(config().field("GLOBALFONT").field("FontName").toString(), "Arial");
  // The last dialog may be the earlier font choice, but not the message that reports success. No
  // answer was queued for such a message either.
  EXPECT_TRUE(s().dialogsAsked().empty() || s().dialogsAsked().back().kind != DialogKind::Message);
  EXPECT_TRUE(rt::Globals::get("ApplicConstantes").isEmpty());
  EXPECT_TRUE(rt::isequal(rt::Globals::get("constantglobals"), persistent));

  // Once the name is free again the same window applies.
  mwtest::fs::remove_all(kConstantsFile);
  s().clearConsole();
  s().answer(DialogKind::Message, Value("OK"));
  choose(kApply);
  EXPECT_FALSE(s().exists(appearance::kWinTag));
  EXPECT_EQ(storedC().field("userconfig").field("GLOBALFONT").field("FontName").toString(),
            "Arial");
  EXPECT_EQ(rt::Globals::get("ApplicConstantes").field("EDITPROPS").field("FontName").toString(),
            "Arial");
}

TEST_F(AppearanceTest, ASampleMapThatCannotBeDrawnLeavesTheAxesEmpty) {
  rt::Registry::add("plot_kaart", 1, 0, [](const rt::ValueList& a, int) -> rt::ValueList {
    // The line is drawn before the error is thrown, so that the test covers a drawing that fails
    // halfway. The count of zero below means that this partial result is removed too.
    gfx::line({Value("Parent"), a[0], Value("XData"), Value::row({0, 1}), Value("YData"),
               Value::row({0, 1})});
    throw rt::Error("Variables xgrens and ygrens of kuststrook.kst differ in length");
  });
  // Called directly, because the helper that opens the window clears the console and the error
  // text would be lost. The error is expected as a printed line and must not escape from the call.
  probeconstant(Value(1));
  EXPECT_TRUE(printed("Variables xgrens and ygrens of kuststrook.kst differ in length"));
  const Samples w = samples();
  ASSERT_NE(w.axes, 0);
  EXPECT_EQ(lines(w.axes), 0u);
  EXPECT_EQ(gfx::allChildren(w.axes).size(), 3u);  // its title and axis labels
  // The window works.
  s().answer(DialogKind::Color, Value::row({0, 0, 1}));
  // A failed map must not disturb the rest of the window, so a colour choice and a complete apply
  // are run through to the stored file.
  choose({"Weergave opties", "Kleurinstelling", "Grafisch scherm"});
  EXPECT_TRUE(sameColour(w.fig, "Color", Value::row({0, 0, 1})));
  s().answer(DialogKind::Message, Value("OK"));
  choose(kApply);
  EXPECT_TRUE(
      rt::isequal(storedC().field("userconfig").field("GLOBALGRAPHCOLOR"), Value::row({0, 0, 1})));
}

TEST_F(AppearanceTest, TheSampleMapIsTheNationalOutlineWhenItsFileReads) {
  // Here the real drawing function is used in place of the stub, passing on the axes handle as a
  // plain number.
  rt::Registry::add("plot_kaart", 1, 0, [](const rt::ValueList& a, int) {
    plot_kaart(a[0].scalarValue());
    return rt::ValueList{};
  });
  // Without an outline file the window opens with empty sample axes.
  probeconstant(Value(1));
  EXPECT_EQ(lines(samples().axes), 0u);
  ASSERT_FALSE(s().lines().empty());
  EXPECT_NE(s().lines().back().find("kuststrook.kst"), std::string::npos) << s().lines().back();

  // Three points that form one corner, reused for every part of the outline, since only the number
  // of lines matters here and not their shape.
  const Value x = Value::row({0, 10, 10}), y = Value::row({0, 0, 10});
  rt::saveMat("kuststrook.kst", {{"x_lin", x},
                                 {"y_lin", y},
                                 {"xijselm", x},
                                 {"yijselm", y},
                                 {"xgrens", x},
                                 {"ygrens", y},
                                 {"xrivier", x},
                                 {"yrivier", y}});
  s().clearConsole();
  // The second call replaces the window, so the map is drawn again, now with the file present. The
  // samples are looked up afterwards because the earlier axes are gone.
  probeconstant(Value(1));
  const Samples w = samples();
  // Four coordinate pairs are stored and three lines are expected. The tag lookup below has to
  // give the same number within these axes.
  EXPECT_EQ(lines(w.axes), 3u);
  EXPECT_EQ(gfx::findByTag("Kustlijn", w.axes, true).size(), 3u);
  // A map that can be drawn prints nothing, in contrast to the message about the file in the first
  // half.
  EXPECT_TRUE(s().lines().empty());
}

}  // namespace
