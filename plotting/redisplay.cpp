/*
 * Turns a request for a menu item into a check mark and a redrawn layer. redisplay resolves the
 * item from a handle, a text or the running callback, and act sets or reads its mark, working down
 * through submenus to the items at the bottom. act then takes the plot record from the current
 * window's PLOTMENU item and hands it with the new state to netlayers::drawLayer. Marks and record
 * live in the menu objects, so nothing is remembered between calls.
 */
#include "plotting/redisplay.h"

#include <string_view>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/menus.h"
#include "plotting/netlayers.h"
#include "runtime/console.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Value;

std::string deblankLower(std::string_view s) {
  // Only trailing blanks and NULs go: "Links  " becomes "links", while " Links" keeps its leading
  // blank and stays a different key.
  std::string out = gfx::lower(s);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  return out;
}

std::vector<Handle> menuItems(Handle fig) {
  if (fig == 0) return {};
  return gfx::findall({Value(fig), Value("Type"), Value("uimenu")});
}

// The item a text names in the current window: by tag, else by label; 0 when none (after the
// message).
Handle findItem(const std::string& name) {
  const std::vector<Handle> items = menuItems(gfx::currentFigure());
  for (Handle h : items)
    if (gfx::get(h, "Tag").toString() == name) return h;
  // Labels are tried only after no tag has matched, so a tag wins over another item's equal label.
  // Of a label with several lines just the first is compared.
  const std::string key = deblankLower(name);
  std::vector<Handle> hits;
  for (Handle h : items) {
    const auto lines = gfx::textLines(gfx::get(h, "Label"));
    if (deblankLower(lines.empty() ? std::string() : lines.front()) == key) hits.push_back(h);
  }
  if (hits.empty()) {
    rt::Console::line(rt::sprintf("Menu %s not found!", {Value(name)}));
    return 0;
  }
  if (hits.size() > 1) {
    rt::Console::line("redisplay (line 51):");
    rt::Console::line(rt::sprintf("Menu %s not unique!", {Value(name)}));
    rt::Console::line("First occurence used.");
  }
  return hits.front();
}

bool isChecked(Handle item) {
  return gfx::get(item, "Checked").toString() == "on";
}

void act(Handle item, const std::string& option) {
  std::vector<Handle> kids;
  for (Handle k : gfx::allChildren(item))
    if (gfx::typeOf(k) == gfx::Type::UIMenu) kids.push_back(k);
  if (!kids.empty()) {
    for (Handle k : kids)
      if (gfx::ishandle(k)) act(k, option);
    return;
  }
  bool checked = false;
  if (option == "on") {
    gfx::set(item, "Checked", Value("on"));
    checked = true;
  } else if (option == "off") {
    gfx::set(item, "Checked", Value("off"));
  } else if (option == "current") {
    // Leaves the mark alone and still goes on to the drawing, so "current" brings the layer in
    // line with the record as it is now.
    checked = isChecked(item);
  } else if (option == "toggle") {
    checked = gfx::umtoggle(item) == 1;
  } else {
    return;
  }
  // The record comes from the current window, not from the item's own, so an item passed by handle
  // must belong to that window for layer and record to match.
  const Handle menu = plotmenuItem(gfx::currentFigure());
  if (menu == 0) return;
  const Value record = gfx::get(menu, "UserData");
  if (!record.isStruct()) return;
  netlayers::drawLayer(gfx::get(item, "Tag").toString(), item, checked, menu, record);
}

}  // namespace

Handle plotmenuItem(Handle fig) {
  if (fig == 0 || !gfx::ishandle(fig)) return 0;
  const auto hs = gfx::findByTag("PLOTMENU", fig, true);
  for (Handle h : hs)
    if (gfx::typeOf(h) == gfx::Type::UIMenu) return h;
  return 0;
}

void redisplay(const rt::ValueList& args) {
  Handle item = 0;
  if (args.empty() || args[0].isEmpty()) {
    const Value cbo = gfx::gcbo();
    if (cbo.isEmpty()) return;
    item = cbo.numAt0(0);
  } else if (args[0].isChar()) {
    item = findItem(args[0].toString());
    if (item == 0) return;
  } else {
    item = args[0].scalarValue();
  }
  if (!gfx::ishandle(item) || gfx::typeOf(item) != gfx::Type::UIMenu)
    throw rt::Error("redisplay: the first argument must name a menu item");
  const std::string option = args.size() > 1 ? args[1].toString() : "toggle";
  act(item, option);
}

void redisplay(const std::string& menu, const std::string& checked) {
  // The braces form one ValueList argument, which selects the list overload instead of calling
  // this one again.
  redisplay({Value(menu), Value(checked)});
}

Value curplotax() {
  const Handle menu = plotmenuItem(gfx::currentFigure());
  if (menu == 0) return Value();
  const Value record = gfx::get(menu, "UserData");
  if (!record.isStruct() || !record.isField("PLOTAX")) return Value();
  return record.field("PLOTAX");
}

std::string bdtest(const Value& fstr) {
  return fstr.isEmpty() ? "off" : "on";
}

}  // namespace pelmora
