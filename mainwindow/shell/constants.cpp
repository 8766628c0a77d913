/*
 * Manages the program's settings in two layers. The persistent part holds userconfig and the
 * measured control heights H; it comes from the constants file or from defaults and is kept in the
 * global "constantglobals" after the first call. On top of it probeconstant() rebuilds the full
 * record of colours, sizes and property sets at each call, and publishes it as "ApplicConstantes",
 * so it must run before code that reads that global. A settings file that cannot be read or fails
 * the checks leads to defaults instead of a failed start.
 */
#include "mainwindow/shell/constants.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "mainwindow/shell/placement.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "vokutils/aside.h"
#include "vokutils/files.h"
#include "vokutils/frames.h"

namespace pelmora {

namespace {

using rt::Value;

// The only field names fontproperties lets through; the comparison is exact, so "fontname" would
// be dropped.
const char* const kFontFields[] = {"FontName", "FontSize", "FontWeight", "FontAngle", "FontUnits"};
// These short style names are also the field names in H. kHeights has to list the same names plus
// "max": a name found only there would make every settings file count as incomplete and force a
// new measurement at each start.
const char* const kStyles[] = {"pus", "tog", "rad", "che", "edi", "tex", "pop"};
const char* const kHeights[] = {"pus", "tog", "rad", "che", "edi", "tex", "pop", "max"};

Value rgb(double r, double g, double b) {
  return Value::row({r, g, b});
}

// An empty structure or a structure array fails, so callers can read fields without an index.
bool isRecord(const Value& v) {
  return v.isStruct() && v.numel() == 1;
}

// A 1 x 0 text passes, which is why FontName gets an extra isEmpty test.
bool isText(const Value& v) {
  return v.isChar() && v.rows() == 1;
}

// One finite real number from lo to hi.
bool isNumberIn(const Value& v, double lo, double hi) {
  // Type and count are tested before the element is read. Both limits are inclusive, and NaN and
  // infinities fail.
  if (!(v.isNumeric() || v.isLogical()) || v.isSparse() || v.numel() != 1) return false;
  const double x = v.numAt0(0);
  return std::isfinite(x) && x >= lo && x <= hi;
}

// The match is case-sensitive: "Bold" is refused where "bold" is allowed.
bool isOneOf(const Value& v, std::initializer_list<const char*> words) {
  if (!isText(v)) return false;
  const std::string t = v.toString();
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return t == w; });
}

// The persistent part read from the constants file, checked field by field against what the
// program writes there; raises "field %s %s" for the first field that is not.
Value checkedConstants(const Value& C) {
  // Raising ends the check at once, so each later line may rely on the earlier ones having passed,
  // for instance that userconfig exists before its fields are read. A font size of 0 gives "field
  // userconfig.GLOBALFONT.FontSize must be a number from 1 to 100".
  auto bad = [](const std::string& field, const char* what) -> void {
    rt::raise("field %s %s", field, std::string(what));
  };
  if (!isRecord(C)) bad("C", "must be a record");
  if (!C.isField("userconfig") || !isRecord(C.field("userconfig")))
    bad("userconfig", "must be a record");
  const Value& u = C.field("userconfig");
  if (!u.isField("GLOBALFONT") || !isRecord(u.field("GLOBALFONT")))
    bad("userconfig.GLOBALFONT", "must be a record");
  const Value& font = u.field("GLOBALFONT");
  if (!font.isField("FontName") || !isText(font.field("FontName")) ||
      font.field("FontName").isEmpty())
    bad("userconfig.GLOBALFONT.FontName", "must be a font name");
  if (!font.isField("FontSize") || !isNumberIn(font.field("FontSize"), 1, 100))
    bad("userconfig.GLOBALFONT.FontSize", "must be a number from 1 to 100");
  // Weight, angle and units are optional and checked only when present. Name and size are
  // required, because probeconstant() reads both unconditionally.
  if (font.isField("FontWeight") &&
      !isOneOf(font.field("FontWeight"), {"normal", "bold", "light", "demi"}))
    bad("userconfig.GLOBALFONT.FontWeight", "must be normal, bold, light or demi");
  if (font.isField("FontAngle") &&
      !isOneOf(font.field("FontAngle"), {"normal", "italic", "oblique"}))
    bad("userconfig.GLOBALFONT.FontAngle", "must be normal, italic or oblique");
  if (font.isField("FontUnits") &&
      !isOneOf(font.field("FontUnits"),
               {"points", "pixels", "normalized", "inches", "centimeters"}))
    bad("userconfig.GLOBALFONT.FontUnits", "must be a unit name");
  for (const char* c : {"GLOBALGRAPHCOLOR", "GLOBALFRAMECOLOR", "GLOBALLISTCOLOR"}) {
    // The flag carries the result through the steps: elements are read only once there are known
    // to be three. A colour of 0, 0.5, 1.2 fails on its last element.
    bool ok = u.isField(c);
    if (ok) {
      const Value& rgb = u.field(c);
      ok = rgb.isNumeric() && !rgb.isSparse() && rgb.numel() == 3 && rgb.isVector();
      for (std::size_t i = 0; ok && i < 3; ++i)
        ok = std::isfinite(rgb.numAt0(i)) && rgb.numAt0(i) >= 0 && rgb.numAt0(i) <= 1;
    }
    if (!ok) bad(std::string("userconfig.") + c, "must be three numbers from 0 to 1");
  }
  // The field H must exist but may be empty; an empty one only means that the heights have to be
  // measured.
  if (!C.isField("H")) bad("H", "must be a record");
  const Value& H = C.field("H");
  if (!H.isEmpty() && !isRecord(H)) bad("H", "must be a record");
  // Tells whether all eight heights are there. A missing one is tolerated and leads to a new
  // measurement of them all, whereas one that is present but out of range, such as 1200, raises an
  // error.
  bool whole = isRecord(H);
  for (const char* f : kHeights) {
    if (!isRecord(H) || !H.isField(f)) {
      whole = false;
      continue;
    }
    if (!isNumberIn(H.field(f), 0, 1000))
      bad(std::string("H.") + f, "must be a number of pixels from 0 to 1000");
  }
  // Heights the file lacks are measured for this run: the panels place controls by them.
  return whole ? C : extendconfig(C);
}

// The defaults, measured and saved in the constants file.
Value createConstants() {
  rt::Console::line("Creeer default instellingen");
  // Only userconfig and H go into the file; the fields probeconstant() derives are never saved
  // here.
  const Value C = extendconfig(Value::record({{"userconfig", defaultconfig()}}));
  rt::saveMat(kConstantsFile, {{"C", C}});
  return C;
}

// The persistent part of this process: the global, filled by the first call.
Value persistentPart() {
  // An empty global means that nothing was loaded yet. Once it is filled, later changes to the
  // constants file have no effect on this process.
  Value g = rt::Globals::get("constantglobals");
  if (g.isEmpty()) {
    g = initglobals();
    rt::Globals::set("constantglobals", g);
  }
  return g;
}

// A property set on the user font: its font fields, then the pairs given.
Value onFont(const Value& font, std::initializer_list<std::pair<std::string, Value>> more) {
  // A pair with the name of a font field replaces it. A shortened name such as "fontn" is a field
  // of its own beside FontName.
  Value set = fontproperties(font);
  for (const auto& [n, v] : more) set.setField(n, v);
  return set;
}

}  // namespace

// Returns whether the file was really moved away. The caller needs this, because writing new
// defaults after a failed rename would overwrite the user's file.
bool reportSettingsAside(const std::string& file, const std::string& why) {
  std::string line = "Settings file " + file + " not used (" + why + ")";
  bool renamed = false;
  try {
    // If the rename throws, nothing has been appended yet, so the message goes on with the reason
    // of the failure instead.
    line += "; renamed to " + renameAside(file);
    renamed = true;
  } catch (const std::exception&) {
    line += "; " + rt::errorMessage(std::current_exception());
  }
  rt::Console::line(line + "; default settings are used");
  return renamed;
}

// Keeps the order of the given fields. Anything other than a single record gives a record without
// fields, so controls then get no font settings from it.
Value fontproperties(const Value& font) {
  std::vector<std::pair<std::string, Value>> fields;
  if (font.isStruct() && font.numel() == 1)
    for (std::size_t f = 0; f < font.numFields(); ++f) {
      const std::string& n = font.fieldNames()[f];
      if (std::find(std::begin(kFontFields), std::end(kFontFields), n) != std::end(kFontFields))
        fields.emplace_back(n, font.fieldAt0(0, f));
    }
  return Value::record(fields);
}

Value defaultconfig() {
  return Value::record({{"GLOBALFONT", Value::record({{"FontName", Value("MS Sans Serif")},
                                                      {"FontSize", Value(8)},
                                                      {"FontWeight", Value("normal")}})},
                        {"GLOBALGRAPHCOLOR", rgb(0, 0, 0)},
                        {"GLOBALFRAMECOLOR", rgb(0.9157, 0.9078, 0.8922)},
                        {"GLOBALLISTCOLOR", rgb(1, 1, 1)}});
}

// Measures the height of each control style in the user's font by creating one of each on an
// invisible figure, and stores the results as H. The heights belong to the font in userconfig at
// that moment; H has to be measured anew if that font changes.
Value extendconfig(Value C) {
  // The temporary figure may take over as current figure, so the previous one is remembered here
  // and restored at the end, provided it still exists.
  const gfx::Handle previous = gfx::currentFigure();
  const gfx::Handle fig = gfx::figure({Value("Visible"), Value("off"), Value("HandleVisibility"),
                                       Value("off"), Value("MenuBar"), Value("none")});
  const Value font = fontproperties(C.field("userconfig").field("GLOBALFONT"));
  std::vector<std::pair<std::string, Value>> H;
  double max = 0;
  try {
    for (const char* style : kStyles) {
      const gfx::Handle h = gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"),
                                            Value(style), Value("String"), Value(" "), font});
      // Index 3, counted from zero, is the fourth element of the position, the height.
      const double height = getuicpos(h).numAt0(3);
      H.emplace_back(style, Value(height));
      max = std::max(max, height);
    }
  } catch (...) {
    // Removes the invisible figure before passing the error on; otherwise it would stay open
    // unseen.
    gfx::deleteObject(fig);
    throw;
  }
  // The largest height over the styles: measured heights of 20, 23 and 17 would give 23.
  H.emplace_back("max", Value(max));
  gfx::deleteObject(fig);
  if (previous != 0 && gfx::ishandle(previous)) gfx::set(0, "CurrentFigure", Value(previous));
  C.setField("H", Value::record(H));
  return C;
}

Value initglobals() {
  // 2 is the answer for an existing file; with any other, the defaults are measured and saved.
  if (exist_cmp(kConstantsFile) != 2) return createConstants();
  rt::Console::line("Lees default instellingen uit initglobals.stt");
  try {
    // Loading errors and failed checks both end in the handler below, which treats them alike.
    return checkedConstants(load_cmp(kConstantsFile, "C"));
  } catch (const std::exception&) {
    // A file that does not hold what the program writes costs the user's appearance choices,
    // never the start: it is put aside and the defaults take its place.
    const std::string why = rt::errorMessage(std::current_exception());
    if (reportSettingsAside(kConstantsFile, why)) return createConstants();
    // The bad file could not be moved, so the defaults serve this run only and nothing is written.
    // The next start meets the same file again.
    return extendconfig(Value::record({{"userconfig", defaultconfig()}}));
  }
}

// The argument's value is ignored; its presence alone selects this overload. The result is the
// persistent part, without the fields the other overload adds.
Value probeconstant(const Value&) {
  const Value g = persistentPart();
  rt::Registry::feval("setopt", {g.field("userconfig")}, 0);
  return g;
}

// Derives everything from the persistent part anew, so each call also resets the default control
// font and replaces the published record.
Value probeconstant() {
  Value C = persistentPart();
  const Value u = C.field("userconfig");
  const Value font = u.field("GLOBALFONT");
  C.setField("APPLICATION", Value(3));
  C.setField("FRAMECOLOR", u.field("GLOBALFRAMECOLOR"));
  C.setField("WINCOLOR", u.field("GLOBALGRAPHCOLOR"));
  // Controls created from now on without a font of their own take the user font.
  gfx::set(0, "DefaultUicontrolFontSize", font.field("FontSize"));
  gfx::set(0, "DefaultUicontrolFontName", font.field("FontName"));

  const Value frame = C.field("FRAMECOLOR");
  C.setField("autosave", Value("viewautosave.tmp"));
  // The settings path is fixed to the directory current at this call, while the autosave name
  // stays relative and follows later directory changes.
  std::string cwd = std::filesystem::current_path().string();
  C.setField("settings", Value(cwd + std::string(1, std::filesystem::path::preferred_separator) +
                               "viewsettings.stt"));
  C.setField("backupint", Value(1.0 / 144));
  C.setField("origsopt", Value::record({{"markers", Value(45)},
                                        {"marker", Value(".")},
                                        {"linest", Value("none")},
                                        {"color", rgb(0.58, 0.58, 1)}}));
  C.setField("destisopt", Value::record({{"markers", Value(20)},
                                         {"marker", Value("o")},
                                         {"linest", Value("none")},
                                         {"linew", Value(3)},
                                         {"color", rgb(0.4, 1, 0.4)}}));
  // The three IC classes share their limits: lowIC ends and midIC starts at 0.6, and hiIC starts
  // where midIC ends at 1.0. The texts repeat these numbers, so a changed limit must be changed in
  // them too.
  C.setField(
      "lowIC",
      Value::record({{"col", rgb(0, 0.8, 0)}, {"up", Value(0.6)}, {"str", Value("IC < 0.6")}}));
  C.setField("midIC", Value::record({{"col", rgb(1, 0.5, 0)},
                                     {"low", Value(0.6)},
                                     {"up", Value(1.0)},
                                     {"str", Value("0.6 < IC < 1.0")}}));
  C.setField("hiIC", Value::record({{"col", rgb(0.8, 0, 0)}, {"str", Value("1.0 < IC")}}));
  C.setField("noIC", Value::record({{"col", rgb(0.1, 0.1, 1)}, {"str", Value("not applicable")}}));
  // The order matters: the display text below takes entries 3 to 6 by position, so an entry
  // inserted before them would shift the choice.
  const std::vector<std::pair<std::string, std::string>> modes = {
      {"EFF", "efficient"},
      {"EFFOBASED", "efficient + org. based flows"},
      {"EFFOD", "efficient + OD-flows"},
      {"DET", "network"},
      {"DETFLOW", "network + flows"},
      {"DETOBASED", "network + origin based flows"},
      {"DETOD", "network + OD-flows"}};
  Value disp = Value::record(std::vector<std::pair<std::string, Value>>{});
  for (const auto& [k, v] : modes) disp.setField(k, Value(v));
  // Holds only the four "network" modes, one per row, padded to the longest; "network" itself is
  // followed by 21 blanks, so it does not equal the DET text without trimming.
  disp.setField("str", Value::charMatrix(
                           {modes[3].second, modes[4].second, modes[5].second, modes[6].second}));
  C.setField("DISPMODE", disp);
  C.setField("DEFAULTDIR", Value::record({{"WORKSPACE", Value(127)},
                                          {"ASCII", Value(128)},
                                          {"ANTENNA", Value(129)},
                                          {"JOBFILE", Value(130)},
                                          {"JOBLIST", Value(131)}}));
  const Value handlevis("on");
  C.setField("HANDLEVIS", handlevis);
  C.setField("PROBEWINPOS", windowpos(Value::row({0, 0.05, 1, 0.95}), Value::row({1, 0})).pos);
  // The toolbar sizes follow from this one: 23 gives a height of 26 and a frame height of 27.
  const double bsize = 23;
  C.setField("BSIZE", Value(bsize));
  C.setField("FILLSIZE", Value(10));
  C.setField("TOOLBHEIGHT", Value(bsize + 3));
  C.setField("TOOLBFRAMEHEIGHT", Value(bsize + 3 + 1));
  C.setField("LMARGE", Value(10));
  C.setField("RMARGE", Value(10));
  // Equals LMARGE plus RMARGE but is written separately, so it must be adapted along with them.
  C.setField("LRMARGE", Value(20));
  C.setField("TMARGE", Value(15));
  C.setField("BMARGE", Value(6));
  C.setField("VMARGE", Value(10));
  C.setField("SMALLMARGE", Value(5));
  C.setField("MINMARGES", Value::row({2, 2, 2, 20}));

  const Value fontSize = font.field("FontSize");
  const Value fixed("fixedwidth");
  C.setField("LISTHEADER", Value::record({{"fonts", fontSize},
                                          {"style", Value("text")},
                                          {"fontn", fixed},
                                          {"horiz", Value("left")},
                                          {"handlevis", handlevis},
                                          {"backg", frame}}));
  C.setField("TEXTHEADER", Value::record({{"fonts", fontSize},
                                          {"fontn", fixed},
                                          {"horiz", Value("left")},
                                          {"VerticalAlignment", Value("bottom")},
                                          {"handlevis", handlevis},
                                          {"margin", Value(1)},
                                          {"units", Value("pixels")}}));
  C.setField("EDITPROPS",
             onFont(font, {{"style", Value("edit")}, {"backg", u.field("GLOBALLISTCOLOR")}}));
  C.setField("PUSHPROPS", onFont(font, {{"style", Value("pushb")},
                                        {"backg", rgb(0.8314, 0.8157, 0.7843)},
                                        {"handlevis", handlevis}}));
  const Value textprops = onFont(font, {{"style", Value("text")},
                                        {"backg", frame},
                                        {"handlevis", handlevis},
                                        {"horizon", Value("left")}});
  C.setField("TEXTPROPS", textprops);
  C.setField("TEXTMSGPROPS", textprops);
  C.setField("CHECKPROPS",
             onFont(font, {{"backg", frame}, {"style", Value("check")}, {"handlevis", handlevis}}));
  Value popup = onFont(font, {{"style", Value("popupmenu")},
                              {"backg", Value("w")},
                              {"horiz", Value("left")},
                              {"handlevis", handlevis}});
  // Stored before the fixed width font is added; from the next line on, popup is the POPUPPROPSFW
  // variant.
  C.setField("POPUPPROPS", popup);
  popup.setField("fontn", fixed);
  C.setField("POPUPPROPSFW", popup);
  C.setField("LISTPROPS", onFont(font, {{"style", Value("list")},
                                        {"fontn", fixed},
                                        {"horiz", Value("left")},
                                        {"handlevis", handlevis},
                                        {"backg", Value("w")}}));
  C.setField("NODEINDIC", Value::record({{"linest", Value("none")},
                                         {"marker", Value(".")},
                                         {"markersize", Value(50)},
                                         {"markeredgec", Value("m")},
                                         {"markerfacec", Value("m")}}));
  C.setField("LINKINDIC",
             Value::record({{"linest", Value("-")}, {"linew", Value(4)}, {"color", Value("m")}}));
  // Comes last so that the global holds the complete record, unlike "constantglobals" with its
  // persistent part only.
  rt::Globals::set("ApplicConstantes", C);
  return C;
}

}  // namespace pelmora
