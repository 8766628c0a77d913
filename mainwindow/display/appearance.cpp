/*
 * Runs the window in which the user picks the font and colours of the program and sees them at
 * once on sample controls. The configuration being edited lives in the figure's UserData, while a
 * record of handles, bound into the menu callbacks, tells them which controls to repaint. A font,
 * colour or default choice reads that configuration, changes it and hands it to store, which
 * repaints and keeps it. These choices reach the constants file only through toepassen, which
 * saves them, reloads the constants and closes the window.
 */
#include "mainwindow/display/appearance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/shell/placement.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "vokutils/files.h"

namespace pelmora::appearance {

namespace {

using rt::Value;
using rt::ValueList;

gfx::Handle handleOf(const Value& gui, const char* field) {
  return gui.field(field).scalarValue();
}

// The settings window a callback belongs to: the figure of its source, else the one open.
gfx::Handle windowOf(const Value& src) {
  // The source may be a menu or a control, so its figure is looked up. Without a usable source the
  // open window is taken; setopt deletes older windows before it makes a new one, so the first
  // match will do. With no window open this raises.
  if (!src.isEmpty() && src.isNumeric() && gfx::ishandle(src.scalarValue()))
    return gfx::figureOf(src.scalarValue());
  const auto open = gfx::findByTag(kWinTag, 0, true);
  if (open.empty()) throw rt::Error("No appearance settings window is open.");
  return open.front();
}

// Read afresh for each choice, so that it builds on the earlier ones.
Value configOf(const Value& gui) {
  return gfx::get(handleOf(gui, "hfig"), "UserData");
}

// Repaints before it stores: when update raises on a bad value, UserData still holds the previous
// configuration.
void store(const Value& gui, const Value& config) {
  update(gui, config);
  gfx::set(handleOf(gui, "hfig"), "UserData", config);
}

// A colour choice for one field of the configuration; a cancelled dialog gives back the start
// colour, which is stored as it was.
void setcolor(const Value& gui, const char* field) {
  Value config = configOf(gui);
  config.setField(field, gfx::uisetcolor({config.field(field)}));
  store(gui, config);
}

// Adds one sample control; the position is given in fractions of the window. A null text leaves
// the String property unset, as for the frame.
gfx::Handle sample(gfx::Handle fig, const char* style, const char* text, const Value& pos,
                   bool left) {
  ValueList args = {Value("Parent"), Value(fig),          Value("Style"),    Value(style),
                    Value("Units"),  Value("normalized"), Value("Position"), pos};
  if (text) {
    args.push_back(Value("String"));
    args.push_back(Value(text));
  }
  if (left) {
    args.push_back(Value("HorizontalAlignment"));
    args.push_back(Value("left"));
  }
  return gfx::uicontrol(args);
}

// Without a callback the entry serves as a parent for submenus.
gfx::Handle menu(gfx::Handle parent, const char* label, const Value& callback = Value(),
                 bool separator = false) {
  ValueList args = {Value("Parent"), Value(parent), Value("Label"), Value(label)};
  if (!callback.isEmpty()) {
    args.push_back(Value("Callback"));
    args.push_back(callback);
  }
  if (separator) {
    args.push_back(Value("Separator"));
    args.push_back(Value("on"));
  }
  return gfx::uimenu(args);
}

// The national outline in the sample axes. Drawing it is no part of what the window is for: an
// outline that cannot be drawn is reported and the axes stay empty.
void drawSampleMap(gfx::Handle hax) {
  // Taken before the drawing starts, because it is the only way to tell afterwards which children
  // the drawing added.
  const std::vector<gfx::Handle> before = gfx::allChildren(hax);
  try {
    // Called by name through the registry, with no result asked for. Only rt::Error is handled
    // here; other exceptions pass on to the caller of setopt.
    rt::Registry::feval("plot_kaart", {Value(hax)}, 0);
  } catch (const rt::Error&) {
    rt::Console::line(rt::errorMessage());
    // Whatever was drawn before the failure goes; the axes' own labels stay.
    if (gfx::ishandle(hax))
      for (gfx::Handle h : gfx::allChildren(hax))
        if (std::find(before.begin(), before.end(), h) == before.end()) gfx::deleteObject(h);
  }
}

}  // namespace

// Builds the window in a fixed order: the sample controls first, since the menu callbacks carry
// their handles, then the menus, then the first painting with the given configuration. The map
// comes last, so the window already works when its drawing fails.
gfx::Handle setopt(const Value& config) {
  // At most one settings window stays open; choices in an older one that were not applied are lost
  // with it.
  for (gfx::Handle h : gfx::findByTag(kWinTag, 0, true)) gfx::deleteObject(h);

  const gfx::Handle fig =
      gfx::figure({Value("Tag"), Value(kWinTag), Value("Name"), Value(kWinName), Value("MenuBar"),
                   Value("none"), Value("NumberTitle"), Value("off")});
  const gfx::Handle hframe = sample(fig, "frame", nullptr, Value::row({0, 0, 0.3, 1}), false);
  const gfx::Handle hbutton =
      sample(fig, "pushbutton", "voorbeeld", Value::row({0.05, 0.05, 0.2, 0.1}), false);
  const gfx::Handle hlist =
      sample(fig, "listbox", "lijstweergave", Value::row({0.05, 0.2, 0.2, 0.5}), false);
  const gfx::Handle hhdr = sample(fig, "text", "header", Value::row({0.05, 0.7, 0.2, 0.05}), true);
  const gfx::Handle invul =
      sample(fig, "edit", "invulveld", Value::row({0.05, 0.85, 0.2, 0.05}), true);
  const gfx::Handle hax =
      gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("normalized"),
                 Value("Position"), Value::row({0.35, 0.05, 0.6, 0.9}), Value("DataAspectRatio"),
                 Value::row({1, 1, 1}), Value("Visible"), Value("off")});
  // These field names are the ones that update and configOf look up, so a renamed field has to
  // change there too.
  const Value gui = Value::record({{"hfig", Value(fig)},
                                   {"hframe", Value(hframe)},
                                   {"hbutton", Value(hbutton)},
                                   {"hlist", Value(hlist)},
                                   {"hhdr", Value(hhdr)},
                                   {"invul", Value(invul)},
                                   {"axes", Value(hax)}});

  const gfx::Handle options = menu(fig, "Weergave opties");
  menu(options, "Lettertype instelling", gfx::callback("setfont", setfont, {gui}));
  const gfx::Handle colours = menu(options, "Kleurinstelling");
  menu(colours, "Grafisch scherm", gfx::callback("setcolor1", setcolor1, {gui}));
  menu(colours, "Invulscherm", gfx::callback("setcolor2", setcolor2, {gui}));
  menu(colours, "Lijsten en invulvelden", gfx::callback("setcolor3", setcolor3, {gui}));
  menu(options, "Aanpassen schermafmetingen", gfx::callback("resetscreen", resetscreen), true);
  menu(options, "Herstel standaard instellingen", gfx::callback("setdefault", setdefault, {gui}),
       true);
  // This entry carries no handle record; toepassen finds its window through the source of the
  // callback.
  const gfx::Handle apply = menu(fig, "Toepassen");
  menu(apply, "Ingestelde opties toepassen en applicatie afsluiten",
       gfx::callback("toepassen", toepassen));

  // The configuration is kept only after it could be painted, the same order as in store.
  update(gui, config);
  gfx::set(fig, "UserData", config);
  drawSampleMap(hax);
  return fig;
}

// Paints the samples from a configuration without storing it. The list and the header get a copy
// of the font in which only the name is replaced by courier, so size and style still follow the
// user's choice while columns line up.
void update(const Value& gui, const Value& config) {
  const Value font = fontproperties(config.field("GLOBALFONT"));
  Value courier = font;
  courier.setField("FontName", Value("courier"));
  // The axes are invisible, so the figure's colour is what shows behind the map.
  gfx::set(handleOf(gui, "hfig"), "Color", config.field("GLOBALGRAPHCOLOR"));
  for (const char* h : {"hframe", "hhdr"})
    gfx::set(handleOf(gui, h), "BackgroundColor", config.field("GLOBALFRAMECOLOR"));
  for (const char* h : {"hlist", "invul"})
    gfx::set(handleOf(gui, h), "BackgroundColor", config.field("GLOBALLISTCOLOR"));
  gfx::set(handleOf(gui, "hbutton"), {font});
  for (const char* h : {"hlist", "hhdr"}) gfx::set(handleOf(gui, h), {courier});
  gfx::set(handleOf(gui, "invul"), {font});
}

void setfont(const Value&, const Value&, const Value& gui) {
  Value config = configOf(gui);
  const Value chosen = gfx::uisetfont({config.field("GLOBALFONT")});
  config.setField("GLOBALFONT", chosen);
  rt::display("opt", config);
  // Only a struct counts as a chosen font. For another answer the changed local configuration is
  // dropped, and both samples and UserData stay as they were.
  if (chosen.isStruct()) store(gui, config);
}

// Repaints the figure's background.
void setcolor1(const Value&, const Value&, const Value& gui) {
  setcolor(gui, "GLOBALGRAPHCOLOR");
}

// Repaints the frame and the header text.
void setcolor2(const Value&, const Value&, const Value& gui) {
  setcolor(gui, "GLOBALFRAMECOLOR");
}

// Repaints the list and the edit field.
void setcolor3(const Value&, const Value&, const Value& gui) {
  setcolor(gui, "GLOBALLISTCOLOR");
}

// Replaces all choices in the window, but the constants file keeps the old ones until they are
// applied.
void setdefault(const Value&, const Value&, const Value& gui) {
  store(gui, defaultconfig());
}

// Takes effect at once, unlike the font and colour choices: the stored screen setting is deleted
// without waiting for toepassen. When there is no such file, nothing happens and nothing is
// printed.
void resetscreen(const Value&, const Value&) {
  const std::string file = std::string(kScreenSettingName) + ".mat";
  // 2 is the code for a file in the convention of MATLAB's exist.
  if (exist_cmp(file) != 2) return;
  rt::deleteFile(file);
  rt::Console::line("Instellingen worden aangepast aan de huidige monitor instellingen");
}

void toepassen(const Value& src, const Value&) {
  const gfx::Handle fig = windowOf(src);
  // The file is replaced only once the new one is complete; until then the old file, the
  // persistent part of this process and the window stay, so that nothing is lost when the
  // write fails.
  try {
    // The window holds only the user's part of the constants; extendconfig makes the full record
    // from it, which is saved as variable C.
    const Value C = extendconfig(Value::record({{"userconfig", gfx::get(fig, "UserData")}}));
    rt::saveMat(kConstantsFile, {{"C", C}});
  } catch (const rt::Error&) {
    rt::Console::line(rt::errorMessage());
    return;
  }
  // Reached only after a successful save. The constants held in memory are cleared before
  // probeconstant runs, so that the old ones are not used further.
  rt::Globals::set("constantglobals", Value());
  probeconstant();
  // The window goes before the message appears, since waitfor holds this callback until the user
  // closes the message.
  gfx::deleteObject(fig);
  gfx::waitfor(gfx::msgbox({Value("De configuratie is aangepast en wordt van nu af aan "
                                  "toegepast op nieuw te openen schermen"),
                            Value("Aanpassen instellingen")}));
}

}  // namespace pelmora::appearance
