// The constants record: its persistent part in "initglobals.stt", its fields and property sets,
// and what a damaged constants file does.
#include "mainwindow/shell/constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/mainwindow_fixture.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/placement.h"
#include "mainwindow/workspace/workspace.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "testdata/layers.h"

namespace {

using mwtest::fs::exists;
using namespace pelmora;
using rt::Value;
using Names = std::vector<std::string>;

class ProbeconstantTest : public mwtest::MainwindowTest {};

// What probeconstant prints when it measures the screen. The same four sizes, 23, 4, 20 and 27,
// must turn up in the record stored in screensetting.mat.
const Names kMeasureLines = {"determine screen size and font settings",
                             "         Titleheight: 23 pixels", "         Borderwidth:  4 pixels",
                             "          Menuheight: 20 pixels", "       Toolbarheight: 27 pixels"};

// Takes the first variable in the file without looking at its name, so a test that cares checks
// the list of names first.
Value storedC() {
  return rt::loadMat("initglobals.stt").at(0).second;
}

// A constants file holding `C`.
void writeConstants(const Value& C) {
  rt::saveMat("initglobals.stt", {{"C", C}});
}

// Follows two starts in one directory: the first finds no file, builds the defaults, measures and
// writes both files; the second must get the same heights from the file alone.
TEST_F(ProbeconstantTest, FirstStartCreatesTheFileAndMeasuresOnce) {
  probeconstant();
  Names want = {"Creeer default instellingen"};
  want.insert(want.end(), kMeasureLines.begin(), kMeasureLines.end());
  // The whole output is compared, so an extra line or measuring before the defaults are created
  // would fail.
  EXPECT_EQ(s().lines(), want);

  ASSERT_EQ(rt::listMat("initglobals.stt"), Names{"C"});
  const Value C = storedC();
  // Only these two fields are persistent. The other constants are added to the record at each
  // start and must not end up in the file.
  EXPECT_EQ(C.fieldNames(), (Names{"userconfig", "H"}));
  EXPECT_TRUE(rt::isequal(C.field("userconfig"), defaultconfig()));
  const Value H = C.field("H");
  EXPECT_EQ(H.fieldNames(), (Names{"pus", "tog", "rad", "che", "edi", "tex", "pop", "max"}));
  double max = 0;
  // The seven control heights come before max in the record, so indices 0 to 6 cover them and
  // leave max out. Their largest value is worked out here and compared with the stored one.
  for (std::size_t f = 0; f < 7; ++f) {
    EXPECT_GT(H.fieldAt0(0, f).scalarValue(), 0);
    max = std::max(max, H.fieldAt0(0, f).scalarValue());
  }
  EXPECT_EQ(H.field("max").scalarValue(), max);
  // A popup menu carries more than a push button.
  EXPECT_GT(H.field("pop").scalarValue(), H.field("pus").scalarValue());

  ASSERT_EQ(rt::listMat("screensetting.mat"), Names{"wind"});
  const Value wind = rt::loadMat("screensetting.mat").at(0).second;
  EXPECT_EQ(wind.fieldNames(),
            (Names{"BorderWidth", "TitleHeight", "MenuHeight", "ToolbarHeight"}));
  EXPECT_TRUE(rt::isequal(wind, Value::record({{"BorderWidth", Value(4)},
                                               {"TitleHeight", Value(23)},
                                               {"MenuHeight", Value(20)},
                                               {"ToolbarHeight", Value(27)}})));
  // Nothing named test may be left among the graphics objects once the sizes are known.
  EXPECT_TRUE(gfx::findobj({Value("Name"), Value("test")}).empty());

  // The next start reads the file and measures nothing.
  restart();
  // Drops the output of the first start, so that the comparison below sees the second start only.
  s().clearConsole();
  const Value again = probeconstant();
  EXPECT_EQ(s().lines(), Names{"Lees default instellingen uit initglobals.stt"});
  EXPECT_TRUE(rt::isequal(again.field("H"), H));
}

TEST_F(ProbeconstantTest, TheFileIsReadOncePerProcess) {
  probeconstant();
  // With the file gone, a second read could not stay hidden: it would print lines and create the
  // file again. Silence and a file that stays away show that the record came from memory.
  mwtest::fs::remove("initglobals.stt");
  s().clearConsole();
  const Value second = probeconstant();
  EXPECT_TRUE(s().lines().empty());
  EXPECT_FALSE(exists("initglobals.stt"));
  EXPECT_TRUE(rt::isequal(second.field("userconfig"), defaultconfig()));
}

TEST_F(ProbeconstantTest, RecordFieldsInOrderWithTheFilesExtraFields) {
  // The file holds a field the program does not know, mine, and an APPLICATION of 1 that differs
  // from the program's own value. H has just a max, which is enough for the file to be accepted.
  Value C = Value::record({{"userconfig", defaultconfig()},
                           {"H", Value::record({{"max", Value(20)}})},
                           {"mine", Value(7)},
                           {"APPLICATION", Value(1)}});
  writeConstants(C);
  const Value R = probeconstant();
  // The fields from the file come first in their own order, and the program's fields follow.
  // APPLICATION therefore stays fourth, where the file had it, and is not added a second time.
  const Names want = {
      "userconfig",   "H",          "mine",       "APPLICATION",  "FRAMECOLOR",       "WINCOLOR",
      "autosave",     "settings",   "backupint",  "origsopt",     "destisopt",        "lowIC",
      "midIC",        "hiIC",       "noIC",       "DISPMODE",     "DEFAULTDIR",       "HANDLEVIS",
      "PROBEWINPOS",  "BSIZE",      "FILLSIZE",   "TOOLBHEIGHT",  "TOOLBFRAMEHEIGHT", "LMARGE",
      "RMARGE",       "LRMARGE",    "TMARGE",     "BMARGE",       "VMARGE",           "SMALLMARGE",
      "MINMARGES",    "LISTHEADER", "TEXTHEADER", "EDITPROPS",    "PUSHPROPS",        "TEXTPROPS",
      "TEXTMSGPROPS", "CHECKPROPS", "POPUPPROPS", "POPUPPROPSFW", "LISTPROPS",        "NODEINDIC",
      "LINKINDIC"};
  EXPECT_EQ(R.fieldNames(), want);
  // The record is returned and also stored as a global, and both must agree.
  EXPECT_TRUE(rt::isequal(rt::Globals::get("ApplicConstantes"), R));
  // The program's value replaces the 1 from the file, while the unknown field mine keeps its 7.
  EXPECT_EQ(R.field("APPLICATION").scalarValue(), 3);
  EXPECT_EQ(R.field("mine").scalarValue(), 7);

  // The two colours below are taken from the default configuration, because the stored file used
  // it unchanged.
  const Value u = defaultconfig();
  struct Case {
    const char* field;
    Value want;
  } cases[] = {
      {"FRAMECOLOR", u.field("GLOBALFRAMECOLOR")},
      {"WINCOLOR", u.field("GLOBALGRAPHCOLOR")},
      {"autosave", Value("viewautosave.tmp")},
      {"settings", Value((mwtest::fs::current_path() / "viewsettings.stt").string())},
      {"backupint", Value(1.0 / 144)},
      {"DEFAULTDIR", Value::record({{"WORKSPACE", Value(127)},
                                    {"ASCII", Value(128)},
                                    {"ANTENNA", Value(129)},
                                    {"JOBFILE", Value(130)},
                                    {"JOBLIST", Value(131)}})},
      {"HANDLEVIS", Value("on")},
      {"BSIZE", Value(23)},
      {"FILLSIZE", Value(10)},
      {"TOOLBHEIGHT", Value(26)},
      {"TOOLBFRAMEHEIGHT", Value(27)},
      {"LMARGE", Value(10)},
      {"RMARGE", Value(10)},
      {"LRMARGE", Value(20)},
      {"TMARGE", Value(15)},
      {"BMARGE", Value(6)},
      {"VMARGE", Value(10)},
      {"SMALLMARGE", Value(5)},
      {"MINMARGES", Value::row({2, 2, 2, 20})},
      {"origsopt", Value::record({{"markers", Value(45)},
                                  {"marker", Value(".")},
                                  {"linest", Value("none")},
                                  {"color", Value::row({0.58, 0.58, 1})}})},
      {"destisopt", Value::record({{"markers", Value(20)},
                                   {"marker", Value("o")},
                                   {"linest", Value("none")},
                                   {"linew", Value(3)},
                                   {"color", Value::row({0.4, 1, 0.4})}})},
      {"lowIC",
       Value::record(
           {{"col", Value::row({0, 0.8, 0})}, {"up", Value(0.6)}, {"str", Value("IC < 0.6")}})},
      {"midIC", Value::record({{"col", Value::row({1, 0.5, 0})},
                               {"low", Value(0.6)},
                               {"up", Value(1.0)},
                               {"str", Value("0.6 < IC < 1.0")}})},
      {"hiIC", Value::record({{"col", Value::row({0.8, 0, 0})}, {"str", Value("1.0 < IC")}})},
      {"noIC",
       Value::record({{"col", Value::row({0.1, 0.1, 1})}, {"str", Value("not applicable")}})},
      {"NODEINDIC", Value::record({{"linest", Value("none")},
                                   {"marker", Value(".")},
                                   {"markersize", Value(50)},
                                   {"markeredgec", Value("m")},
                                   {"markerfacec", Value("m")}})},
      {"LINKINDIC",
       Value::record({{"linest", Value("-")}, {"linew", Value(4)}, {"color", Value("m")}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_TRUE(rt::isequal(R.field(c.field), c.want));
    // For records the field names are compared too, which fixes their order as well as their
    // values.
    if (R.field(c.field).isStruct()) {
      EXPECT_EQ(R.field(c.field).fieldNames(), c.want.fieldNames());
    }
  }

  const Value d = R.field("DISPMODE");
  // There are seven modes, but str lists four texts: the three efficient modes have no row in it.
  EXPECT_EQ(d.fieldNames(),
            (Names{"EFF", "EFFOBASED", "EFFOD", "DET", "DETFLOW", "DETOBASED", "DETOD", "str"}));
  EXPECT_EQ(d.field("EFFOBASED").toString(), "efficient + org. based flows");
  // The rows of a character matrix have equal length, so the shorter texts are filled with blanks
  // to the 28 characters of the longest one.
  EXPECT_EQ(d.field("str").charRows(),
            (Names{"network                     ", "network + flows             ",
                   "network + origin based flows", "network + OD-flows          "}));

  // The main window's outer frame spans the width and the screen above the lowest 5 %.
  const std::vector<double> p = R.field("PROBEWINPOS").toDoubles();
  // The position is in fractions of a screen of 1280 by 1024 pixels. The left edge is one border
  // of 4 pixels, and the width gives up a border on both sides, 8 pixels.
  EXPECT_DOUBLE_EQ(p[0], 4.0 / 1280);
  EXPECT_DOUBLE_EQ(p[1], 0.05 + 4.0 / 1024);
  EXPECT_DOUBLE_EQ(p[2], 1 - 8.0 / 1280);
  // The height gives up the border, title and menu, 4 + 23 + 20 = 47 pixels. Added to the bottom
  // edge this ends 43 pixels below the top of the screen, just the room for title and menu.
  EXPECT_DOUBLE_EQ(p[3], 0.95 - (4.0 + 23 + 20) / 1024);
}

TEST_F(ProbeconstantTest, PropertySetsHoldTheirFieldsInOrder) {
  const Value R = probeconstant();
  const Names font = {"FontName", "FontSize", "FontWeight"};
  // Builds the expected names of a set that starts with the user's font fields and continues with
  // its own. The two header sets do not start that way and are written out in full.
  auto onFont = [&](Names more) {
    Names n = font;
    n.insert(n.end(), more.begin(), more.end());
    return n;
  };
  struct Case {
    const char* set;
    Names fields;
  } cases[] = {
      {"LISTHEADER", {"fonts", "style", "fontn", "horiz", "handlevis", "backg"}},
      {"TEXTHEADER",
       {"fonts", "fontn", "horiz", "VerticalAlignment", "handlevis", "margin", "units"}},
      {"EDITPROPS", onFont({"style", "backg"})},
      {"PUSHPROPS", onFont({"style", "backg", "handlevis"})},
      {"TEXTPROPS", onFont({"style", "backg", "handlevis", "horizon"})},
      {"TEXTMSGPROPS", onFont({"style", "backg", "handlevis", "horizon"})},
      {"CHECKPROPS", onFont({"backg", "style", "handlevis"})},
      {"POPUPPROPS", onFont({"style", "backg", "horiz", "handlevis"})},
      {"POPUPPROPSFW", onFont({"style", "backg", "horiz", "handlevis", "fontn"})},
      {"LISTPROPS", onFont({"style", "fontn", "horiz", "handlevis", "backg"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(R.field(c.set).fieldNames(), c.fields);
  }
  EXPECT_TRUE(rt::isequal(R.field("TEXTMSGPROPS"), R.field("TEXTPROPS")));
  // The two popup sets differ in one field, fontn, which comes after the font fields and asks for
  // the fixed width font.
  EXPECT_TRUE(rt::isequal(rmfield(R.field("POPUPPROPSFW"), "fontn"), R.field("POPUPPROPS")));
  EXPECT_EQ(R.field("POPUPPROPSFW").field("fontn").toString(), "fixedwidth");
  EXPECT_TRUE(
      rt::isequal(R.field("PUSHPROPS").field("backg"), Value::row({0.8314, 0.8157, 0.7843})));
  EXPECT_TRUE(rt::isequal(R.field("EDITPROPS").field("backg"), Value::row({1, 1, 1})));
  EXPECT_TRUE(rt::isequal(R.field("LISTHEADER").field("backg"), R.field("FRAMECOLOR")));
  // The header takes its size from the user's font, here the default of 8; a later test changes it
  // to 11.
  EXPECT_EQ(R.field("LISTHEADER").field("fonts").scalarValue(), 8);

  // Every control set creates the control it is for.
  const gfx::Handle fig = gfx::figure({Value("Visible"), Value("off")});
  const std::pair<const char*, const char*> styles[] = {
      {"EDITPROPS", "edit"},      {"PUSHPROPS", "pushbutton"}, {"TEXTPROPS", "text"},
      {"CHECKPROPS", "checkbox"}, {"POPUPPROPS", "popupmenu"}, {"POPUPPROPSFW", "popupmenu"},
      {"LISTPROPS", "listbox"},   {"LISTHEADER", "text"}};
  for (const auto& [set, style] : styles) {
    SCOPED_TRACE(set);
    // The record is passed as an argument of its own and its fields are applied as properties.
    // Reading Style back shows that the short lower case names in the sets are understood.
    const gfx::Handle h = gfx::uicontrol({Value("Parent"), Value(fig), R.field(set)});
    EXPECT_EQ(gfx::get(h, "Style").toString(), style);
  }
  const gfx::Handle ax = gfx::axes({Value("Parent"), Value(fig)});
  // A text object belongs to axes rather than to a figure, so this set is tried apart from the
  // controls.
  const gfx::Handle t = gfx::text({Value("Parent"), Value(ax), R.field("TEXTHEADER")});
  EXPECT_EQ(gfx::get(t, "VerticalAlignment").toString(), "bottom");
  EXPECT_EQ(gfx::get(t, "FontName").toString(), "fixedwidth");
}

TEST_F(ProbeconstantTest, ControlsCreatedAfterTheBuildTakeTheUserFont) {
  Value u = defaultconfig();
  // FontAngle is not in the default font record. It is added to see whether a further font
  // property travels on into the sets.
  u.setField("GLOBALFONT", Value::record({{"FontName", Value("Arial")},
                                          {"FontSize", Value(11)},
                                          {"FontWeight", Value("bold")},
                                          {"FontAngle", Value("italic")}}));
  // An empty H is accepted: were the file refused, the defaults would replace it and Arial would
  // not be found below. A record with no H field at all is refused.
  writeConstants(Value::record({{"userconfig", u}, {"H", Value()}}));
  const Value R = probeconstant();
  const gfx::Handle h =
      gfx::uicontrol({Value("Parent"), gfx::figure({Value("Visible"), Value("off")})});
  EXPECT_EQ(gfx::get(h, "FontName").toString(), "Arial");
  EXPECT_EQ(gfx::get(h, "FontSize").scalarValue(), 11);
  EXPECT_EQ(R.field("TEXTPROPS").fieldNames().front(), "FontName");
  // FontAngle comes fourth, directly after the three usual font fields and before the set's own
  // fields.
  EXPECT_EQ(R.field("TEXTPROPS").fieldNames()[3], "FontAngle");
  EXPECT_EQ(R.field("LISTHEADER").field("fonts").scalarValue(), 11);
}

// A font record from a file gives the sets only its font properties.
TEST_F(ProbeconstantTest, FontRecordCarriesNothingButFontProperties) {
  Value u = defaultconfig();
  Value font = u.field("GLOBALFONT");
  // Callback is a valid property of a control but has nothing to do with fonts, so it must not
  // reach the sets. FontUnits does belong to the font and must pass.
  font.setField("Callback", Value("delete(gcf)"));
  font.setField("FontUnits", Value("points"));
  u.setField("GLOBALFONT", font);
  writeConstants(Value::record({{"userconfig", u}, {"H", Value()}}));
  const Value R = probeconstant();
  // The user configuration keeps the field as it was read; the selection applies only to the sets
  // built from it.
  EXPECT_TRUE(R.field("userconfig").field("GLOBALFONT").isField("Callback"));
  const gfx::Handle fig = gfx::figure({Value("Visible"), Value("off")});
  for (const std::string& n : R.fieldNames()) {
    const Value& set = R.field(n);
    // A style field marks the sets meant for controls. This skips plain values and also
    // TEXTHEADER, which has no style because it is for text objects.
    if (!set.isStruct() || !set.isField("style")) continue;
    SCOPED_TRACE(n);
    EXPECT_FALSE(set.isField("Callback"));
    const gfx::Handle h = gfx::uicontrol({Value("Parent"), Value(fig), set});
    EXPECT_TRUE(gfx::get(h, "Callback").isEmpty());
  }
  // FontUnits follows the three usual fields, and the set's own fields come last.
  EXPECT_EQ(R.field("EDITPROPS").fieldNames(),
            (Names{"FontName", "FontSize", "FontWeight", "FontUnits", "style", "backg"}));
}

TEST_F(ProbeconstantTest, ArgumentOpensTheSettingsWindowOnTheUserConfiguration) {
  std::vector<Value> received;
  // Takes the place of the settings window and keeps its arguments. The function refers to a local
  // variable of this test, so it has to be removed from the registry before the test returns.
  rt::Registry::add("setopt", -1, 0, [&](const rt::ValueList& a, int) {
    received = a;
    return rt::ValueList{};
  });
  const Value g = probeconstant(Value(1));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(rt::isequal(received[0], defaultconfig()));
  // With an argument just the persistent part comes back. It is stored in the global
  // constantglobals, while ApplicConstantes stays empty because the full record is not built.
  EXPECT_EQ(g.fieldNames(), (Names{"userconfig", "H"}));
  EXPECT_TRUE(rt::isequal(rt::Globals::get("constantglobals"), g));
  EXPECT_TRUE(rt::Globals::get("ApplicConstantes").isEmpty());
  EXPECT_TRUE(exists("initglobals.stt"));
  // After a restart the argument form loads the persistent part again, from the file.
  restart();
  // setopt is still registered at this point, and it has to be, since this call opens the settings
  // window as well.
  EXPECT_TRUE(rt::isequal(probeconstant(Value(1)), g));
  rt::Registry::remove("setopt");
}

TEST_F(ProbeconstantTest, RegisteredNamesGiveWhatTheDirectCallsGive) {
  testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
  for (const char* n :
       {"probeconstant", "windowpos", "popuplocation", "emptystruct", "arrangemenus"})
    EXPECT_TRUE(rt::Registry::has(n)) << n;
  // The direct call comes first and reads or creates the file; the call by name must then return
  // an equal record.
  const Value direct = probeconstant();
  EXPECT_TRUE(rt::isequal(rt::Registry::feval("probeconstant", {}, 1).at(0), direct));
  // Two outputs are requested, and they correspond to the pos and wind members of the direct
  // result.
  const rt::ValueList wp =
      rt::Registry::feval("windowpos", {Value::row({0, 0, 1, 1}), Value::row({0, 0})}, 2);
  const pelmora::WindowPos d = pelmora::windowpos(Value::row({0, 0, 1, 1}), Value::row({0, 0}));
  EXPECT_TRUE(rt::isequal(wp.at(0), d.pos));
  EXPECT_TRUE(rt::isequal(wp.at(1), d.wind));
  const Value contour = rt::Registry::feval("emptystruct", {Value("contour")}, 1).at(0);
  EXPECT_EQ(contour.fieldNames(), (Names{"linedata", "name", "ID"}));
  const gfx::Handle fig = gfx::figure(
      {Value("Units"), Value("pixels"), Value("Position"), Value::row({1100, 5, 100, 80})});
  // Puts the pointer in the lower right corner, where a window of 100 pixels wide placed at the
  // pointer would run off the screen.
  gfx::set(0, "PointerLocation", Value::row({1280, 1}));
  rt::Registry::feval("popuplocation", {Value(fig), Value("lu")}, 0);
  // The window is moved left until its width and right border fit: 1280 - 4 - 100 = 1176.
  EXPECT_EQ(gfx::get(fig, "Position").numAt0(0), 1280 - 4 - 100);
  // The registry outlives the test, so the names are taken out again and do not leak into the next
  // one.
  for (const char* n :
       {"probeconstant", "windowpos", "popuplocation", "emptystruct", "arrangemenus"})
    rt::Registry::remove(n);
}

}  // namespace
