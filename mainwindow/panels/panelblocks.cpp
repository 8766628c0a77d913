/*
 * Copies workspace and option values into the controls of the main window, one function per
 * refresh block. Controls are looked up by tag at each call, and a missing one is skipped, so a
 * window without some panels can still be refreshed. Enabling and activation are recorded as
 * application data on the tagged object, while field contents go through vokparse or the "Value"
 * property. The data itself is read from the refresh context and left unchanged; the
 * background-map block also stores what it read on the window.
 */
#include "mainwindow/panels/panelblocks.h"

#include <exception>
#include <string>

#include "backgroundmap/map/topdata.h"
#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "vokutils/files.h"
#include "vokutils/vokparse.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {
using rt::Value;

// Returns 0 for a tag that is not found, which lets callers test the handle inside their if.
gfx::Handle byTag(const RefreshContext& c, const char* tag) {
  const Value h = gch(Value(tag), c.HWIN);
  return h.isEmpty() ? 0 : h.scalarValue();
}

void setState(const RefreshContext& c, const char* tag, const char* what, bool on) {
  if (const gfx::Handle h = byTag(c, tag)) gfx::setappdata(h, what, Value(on ? 1.0 : 0.0));
}

void setValue(const RefreshContext& c, const char* tag, bool on) {
  if (const gfx::Handle h = byTag(c, tag)) gfx::set(h, "Value", Value(on ? 1.0 : 0.0));
}

// The reference points into c.udnew, or to a shared empty value, so it must not be kept across a
// change of the workspace.
const Value& workspaceField(const RefreshContext& c, const char* name) {
  static const Value empty;
  return c.udnew.isStruct() && c.udnew.isField(name) ? c.udnew.field(name) : empty;
}

}  // namespace

void lockedBlock(RefreshContext& c) {
  const Value& l = workspaceField(c, "locked");
  // A missing or empty field counts as unlocked.
  const bool locked = !l.isEmpty() && l.scalarValue() != 0;
  setValue(c, "UNLOCK", !locked);
  setValue(c, "LOCK", locked);
  for (const char* f : {"contour", "estpars", "simpars", "antennaframe", "uepars"})
    setState(c, f, "enable", !locked);
}

void optionBlock(RefreshContext& c) {
  const gfx::Handle frame = byTag(c, "uepars");
  if (frame == 0) return;
  const Value& nw = workspaceField(c, "network");
  const bool has = nw.isStruct() && nw.isField("Option");
  if (has) {
    const Value& opt = nw.field("Option");
    // These names are both control tags and fields of Option. An option that is absent leaves its
    // control's text as it was.
    for (const char* name : {"maxiter", "mindg", "maxdim", "maxboomiter"}) {
      const gfx::Handle h = byTag(c, name);
      if (h != 0 && opt.isStruct() && opt.isField(name)) vokparse(h, opt.field(name));
    }
  }
  // Set on both outcomes, so the panel turns inactive again when a network without Option is
  // loaded.
  gfx::setappdata(frame, "active", Value(has ? 1.0 : 0.0));
}

void siminputBlock(RefreshContext& c) {
  const Value& s = workspaceField(c, "siminput");
  if (!s.isStruct()) return;
  // Field names double as control tags, so a new parameter needs just a control tagged with its
  // name. A field without a control is passed over.
  for (const std::string& name : s.fieldNames()) {
    const Value h = gch(Value(name), c.HWIN);
    if (!h.isEmpty()) vokparse(h.scalarValue(), s.field(name));
  }
}

void detectmethodBlock(RefreshContext& c) {
  const Value& s = workspaceField(c, "siminput");
  // Anything but the text "point_based", including a missing method, enables minsectors and
  // disables minrange.
  const bool point = s.isStruct() && s.isField("detectmethod") &&
                     s.field("detectmethod").isChar() &&
                     s.field("detectmethod").toString() == "point_based";
  setState(c, "minrange", "enable", point);
  setState(c, "minsectors", "enable", !point);
}

namespace {

// The background-map configuration named by `dxf_config`, read and checked as the setup window
// reads it, or [] (with the console lines when the file is missing, unreadable or refused). A
// bare name is also looked for beside the workspace file.
Value topdataOf(const Value& config, gfx::Handle hwin) {
  if (config.isEmpty() || !config.isChar()) return Value();
  const std::string name = besideworkspace(hwin, config.toString());
  if (!exist_cmp(name, "file")) {
    rt::Console::line(rt::sprintf("Geography file %s not found", {Value(name)}));
    rt::Console::line("Geography not displayed");
    return Value();
  }
  try {
    return read_top(name);
  } catch (const std::exception&) {
    // A damaged or refused file must not stop the rest of the refresh.
    rt::Console::line(rt::errorMessage());
    rt::Console::line("Geography not displayed");
    return Value();
  }
}

}  // namespace

void dxfdataBlock(RefreshContext& c) {
  const Value& config = workspaceField(c, "dxf_config");
  if (const gfx::Handle h = byTag(c, "dxf_file"))
    vokparse(h, config.isEmpty() ? Value("") : config);
  // Stored even when empty, so the map of an earlier configuration does not survive a missing or
  // rejected file.
  gfx::setappdata(c.HWIN, "topdata", topdataOf(config, c.HWIN));
}

void dxfdatavisBlock(RefreshContext& c) {
  if (const gfx::Handle h = byTag(c, "dxf_show")) {
    const Value v = getcontent(c.opt, "geoshow");
    // An option that was never set shows as off.
    gfx::set(h, "Value", v.isEmpty() ? Value(0.0) : Value(v.scalarValue()));
  }
}

}  // namespace pelmora
