#include "mainwindow/viewer.h"

#include <filesystem>

#include "graphics/object.h"
#include "mainwindow/display/mainfig.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/shell/banner.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/workspace/close_question.h"
#include "mainwindow/workspace/workspace.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/workspace_store.h"
#include "runtime/globals.h"

namespace pelmora {

namespace {

using rt::Value;
namespace fs = std::filesystem;

void banner(const Value& C) {
  exetimestamp(C.field("APPLICATION").scalarValue() == 2 ? BannerApplication::KarvestNetworkViewer
                                                         : BannerApplication::Travone);
}

// The update trees, the full redraw and the window shown.
void showWorkspace(gfx::Handle hwin, bool recovered) {
  gfx::setappdata(hwin, "GUIstrctSetting", settings2probe());
  gfx::setappdata(hwin, "GUIstrctData", data2probe());
  const Value u = gfx::get(hwin, "UserData");
  if (recovered) {
    // A workspace taken over from the autosave file is shown as "Open workspace" shows one: over
    // the window of an empty workspace (so that its lists select as after an opening), then
    // with the view fitted to it.
    probeshow(emptyud(0), Value("all"));
    showLoadedWorkspace(hwin);
  } else {
    probeshow(u.field("ud").field("data"), Value("all"));
  }
  gfx::set(hwin, "Visible", Value("on"));
}

// Whether the workspace the start put into the window was taken over from the autosave file.
bool recoveredAtStart(gfx::Handle hwin, const Value& C) {
  return recoveredRecord(gfx::get(hwin, "UserData"), C);
}

}  // namespace

const std::vector<std::string>& viewerGlobals() {
  static const std::vector<std::string> g = {"ApplicConstantes",
                                             "CC",
                                             "CMDSTR",
                                             "CURERASE",
                                             "CURX",
                                             "CURXD",
                                             "CURY",
                                             "CURYD",
                                             "DUMPSTR",
                                             "GCA",
                                             "GLOBALRETURNVALUE",
                                             "Gnetwork",
                                             "HPROBEMAINWIN",
                                             "WBDGL",
                                             "WBMGL",
                                             "WBUGL",
                                             "constantglobals",
                                             "cur_pointer",
                                             "globalresultfile",
                                             "h1",
                                             "h2",
                                             "h3",
                                             "hmain",
                                             "timeofcommit",
                                             "udatanextx",
                                             "udatanexty",
                                             "udataprevx",
                                             "udataprevy",
                                             "x1"};
  return g;
}

void viewer() {
  viewer(probeconstant());
}

void viewer(const Value& C) {
  rt::Globals::set("ApplicConstantes", C);
  gfx::HiddenHandlesShown shown;
  gfx::Handle hwin = findMainWindow();
  rt::Globals::set("HPROBEMAINWIN", hwin == 0 ? Value() : Value(hwin));
  if (hwin == 0) {
    banner(C);
    hwin = create_fig(C);
    rt::Globals::set("HPROBEMAINWIN", Value(hwin));
    try {
      showWorkspace(hwin, recoveredAtStart(hwin, C));
    } catch (...) {
      // A start that fails leaves no window behind, and the autosave file stays for the next
      // start to take over: the window goes without its end-of-program steps.
      if (gfx::ishandle(hwin)) {
        gfx::set(hwin, "DeleteFcn", Value());
        gfx::deleteObject(hwin);
      }
      rt::Globals::set("HPROBEMAINWIN", Value());
      throw;
    }
    return;
  } else {
    if (check_exit() == -1) return;
    // The autosave file of this session belongs to the workspace being replaced: it must not
    // be taken over as a recovered workspace.
    std::error_code ec;
    fs::remove(fs::current_path() / C.field("autosave").toString(), ec);
    gfx::set(hwin, "UserData", emptyu(C));
    // The new workspace has no file yet.
    gfx::set(hwin, "Name", Value("Pelmora"));
  }
  showWorkspace(hwin, false);
}

}  // namespace pelmora
