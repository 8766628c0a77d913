#include "mainwindow/display/guioptions.h"

#include <filesystem>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "mainwindow/workspace/close_question.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/workspace_store.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/substruct.h"
#include "vokutils/files.h"
#include "vokutils/options.h"
#include "vokutils/undo.h"

namespace pelmora {

namespace {

using rt::Value;
namespace fs = std::filesystem;

Value defaults(const Value& C) {
  return Value::record({{"enableedit", Value(0)},
                        {"showlinkattrib", Value(1)},
                        {"showcontrols", Value(1)},
                        {"displaymode", C.field("DISPMODE").field("DET")},
                        {"geoshow", Value(1)},
                        {"antennashow", Value(1)}});
}

// The options read from the settings file, checked against what the program writes there: the
// five switches 0 or 1, the display mode one of the mode names. Further fields stay as they are.
Value checkedOptions(const Value& opt, const Value& C) {
  if (!opt.isStruct() || opt.numel() != 1) rt::raise("variable opt must be a record");
  for (const char* f : {"enableedit", "showlinkattrib", "showcontrols", "geoshow", "antennashow"}) {
    if (!opt.isField(f)) continue;
    const Value& v = opt.field(f);
    const bool ok = (v.isNumeric() || v.isLogical()) && !v.isSparse() && v.numel() == 1 &&
                    (v.numAt0(0) == 0 || v.numAt0(0) == 1);
    if (!ok) rt::raise("field %s must be 0 or 1", f);
  }
  if (opt.isField("displaymode")) {
    const Value& m = opt.field("displaymode");
    bool ok = m.isChar() && m.rows() == 1;
    if (ok) {
      ok = false;
      const Value& modes = C.field("DISPMODE");
      for (const std::string& k : modes.fieldNames())
        if (k != "str" && modes.field(k).toString() == m.toString()) ok = true;
    }
    if (!ok) rt::raise("field displaymode must be the name of a display mode");
  }
  return opt;
}

}  // namespace

Value initopt(const Value& C) {
  Value opt = defaults(C);
  const std::string file = C.field("settings").toString();
  if (exist_cmp(file) != 2) return opt;
  try {
    opt = copystructure(checkedOptions(load_cmp(file, "opt"), C), opt);
  } catch (const std::exception&) {
    // The options only say how the window looks: a damaged file must not stop the program. It
    // is put aside; the file written at the end of this run holds the defaults.
    reportSettingsAside(file, rt::errorMessage(std::current_exception()));
  }
  return opt;
}

void toggleopt(const Value&, const Value&, const std::string& field) {
  const gfx::Handle hwin = findMainWindow();
  if (hwin == 0) return;
  Value store = gfx::getappdata(hwin, "undodata");
  const Value now = store.field("data").field(field);
  const Value value(now.isTrue() ? 0.0 : 1.0);
  store = voksubsasgn(
      store, {rt::Subscript::field(field)}, value,
      {Value("menustring"), Value(rt::sprintf("Wijzigen instelling voor: %s", {Value(field)})),
       Value("newgroup"), Value(1), Value("drawnow"), Value(1)});
  gfx::setappdata(hwin, "undodata", store);
}

void applic_close(const Value&, const Value&) {
  const int answer = check_exit();
  if (answer < 0) return;
  const gfx::Handle hwin = findMainWindow();
  if (hwin != 0) gfx::deleteObject(hwin);
}

void applic_exit(const Value& source, const Value&) {
  gfx::Handle hwin = source.isEmpty() ? findMainWindow() : gfx::Handle(source.scalarValue());
  Value u, optstore;
  if (hwin != 0 && gfx::ishandle(hwin)) {
    u = gfx::get(hwin, "UserData");
    optstore = gfx::getappdata(hwin, "undodata");
  }
  const Value C = rt::Globals::get("ApplicConstantes");
  // Each step runs whatever the one before it did: the options are cosmetic, the other windows
  // and the autosave file must not outlive the main window.
  try {
    if (C.isStruct() && optstore.isStruct())
      rt::saveMat(C.field("settings").toString(), {{"opt", optstore.field("data")}});
  } catch (const rt::Error&) {
    rt::Console::line("GUI settings not saved: " + rt::errorMessage(std::current_exception()));
  }
  for (gfx::Handle h : gfx::findall({Value("Type"), Value("figure")}))
    if (h != hwin && gfx::ishandle(h)) {
      try {
        gfx::deleteObject(h);
      } catch (const rt::Error&) {
        rt::Console::line(rt::errorMessage(std::current_exception()));
      }
    }
  if (u.isStruct() && u.isField("ud") && u.field("ud").isStruct() &&
      u.field("ud").isField("backupfile")) {
    const std::string backup = u.field("ud").field("backupfile").toString();
    std::error_code ec;
    if (!backup.empty() && fs::is_regular_file(backup, ec)) fs::remove(backup, ec);
  }
  rt::Globals::set("HPROBEMAINWIN", Value());
}

void WGB_new(const Value&, const Value&, bool restart) {
  if (restart) {
    viewer();
    return;
  }
  const Value C = rt::Globals::get("ApplicConstantes");
  std::error_code ec;
  fs::remove(C.field("autosave").toString(), ec);
}

}  // namespace pelmora
