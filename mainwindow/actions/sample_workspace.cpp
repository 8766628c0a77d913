#include "mainwindow/actions/sample_workspace.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "backgroundmap/map/setup_window.h"
#include "backgroundmap/map/topfiles.h"
#include "graphics/dialogs.h"
#include "graphics/events.h"
#include "mainwindow/workspace/workspace.h"
#include "network/importdata.h"
#include "network/netconst.h"
#include "network/pelvooption.h"
#include "probesim/assign_network.h"
#include "probesim/records.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "runtime/matfile.h"
#include "runtime/textscan.h"

namespace pelmora {

using rt::Value;

Value readstudyareaantennas(const std::string& file) {
  const rt::ValueList c =
      rt::textread(file, "%f %f %f %f %f %f", rt::TextReadOptions{1, "\\t", "", 0});
  std::vector<double> all;
  for (const Value& v : c) {
    const std::vector<double> x = v.toDoubles();
    all.insert(all.end(), x.begin(), x.end());
  }
  return Value::matrix(c.empty() ? 0 : c[0].numel(), 6, all);
}

double sampleWorkspaceStamp() {
  return rt::datenum(2026, 1, 1);
}

Value makesampleworkspace(const std::string& folder) {
  const std::string ctr = folder + "/pipeline.ctr";
  const Value Option = pelvooption(ctr);
  const ImportResult r = importdata(Option, folder);
  if (r.rc != 1) throw rt::Error("Cannot import the study area from " + ctr);
  Value net = emptynetwork();
  for (const std::string& f : r.S.fieldNames()) net.setField(f, r.S.field(f));
  net.setField("Option", Option);
  net = assignNetwork(net);

  Value ud = emptyud(sampleWorkspaceStamp());
  ud.setField("network", net);
  ud.setField("siminput", emptysiminput());
  ud.setField("antennadata", readstudyareaantennas(folder + "/antennas.txt"));
  // The background map that comes with the sample, beside it (writesamplemap).
  ud.setField("dxf_config", Value(kSampleMap));
  return ud;
}

namespace {

// A control of the setup window by its field in the window's "handles" record.
gfx::Handle setupControl(gfx::Handle win, const char* field) {
  return gfx::Handle(gfx::getappdata(win, "handles").field(field).scalarValue());
}

// Chooses `entry` in a popup of the setup window, as a click on it does.
void choose(gfx::Handle popup, const std::string& entry) {
  const std::vector<std::string> rows = gfx::textLines(gfx::get(popup, "String"));
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == entry) return gfx::selectRows(popup, {double(i + 1)});
  throw rt::Error("The setup window offers no entry '" + entry + "'");
}

// The working folder for the length of a scope.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() {
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
  }

 private:
  std::filesystem::path before_;
};

}  // namespace

void writesamplemap(const std::string& folder) {
  struct Layer {
    const char* dxf;
    std::vector<double> face, edge;
  };
  // Muted fills that show on the black map and leave the network and its markers readable.
  const Layer layers[] = {{"studyarea_groen.dxf", {0.12, 0.4, 0.15}, {0.25, 0.6, 0.3}},
                          {"studyarea_water.dxf", {0.12, 0.3, 0.68}, {0.35, 0.6, 1}}};
  // The files are named as seen from the folder, so that what is written names no folder of
  // the machine that built it.
  InFolder in(folder);
  auto answers = std::make_shared<gfx::ScriptedDialogs>();
  gfx::setDialogProvider(answers);
  struct Restore {
    ~Restore() { gfx::setDialogProvider(nullptr); }
  } restore;
  const gfx::Handle win = topsetup::openWindow("");
  gfx::figure(win);
  topsetup::add_display(Value(), Value());
  gfx::selectRows(setupControl(win, "displaylist"), {1});
  for (const Layer& l : layers) {
    answers->push(gfx::DialogKind::FileOpen, Value(std::string(l.dxf)));
    const std::string dxm = std::filesystem::path(l.dxf).replace_extension(".dxm").string();
    if (std::filesystem::exists(dxm))
      answers->push(gfx::DialogKind::Question, Value("File opnieuw converteren"));
    dxf_import(Value(), Value());
    answers->push(gfx::DialogKind::Color, Value::row(l.face));
    choose(setupControl(win, "h_FaceColor"), "other");
    answers->push(gfx::DialogKind::Color, Value::row(l.edge));
    choose(setupControl(win, "h_EdgeColor"), "other");
  }
  answers->push(gfx::DialogKind::FileSave, Value(std::string(kSampleMap)));
  if (save_top(Value(), Value(), win) != 1) throw rt::Error("The sample map was not saved");
  gfx::deleteObject(win);
  if (answers->pending() != 0) throw rt::Error("The setup window asked less than expected");
}

void writesampleworkspace(const std::string& folder, const std::string& wrkfile) {
  rt::saveMat(wrkfile, {{"ud", makesampleworkspace(folder)}});
}

}  // namespace pelmora
