// A host for the contour editor on the graphics model: a map window with an axes tagged "KAART"
// whose window and axes carry recording zoom callbacks (function references with the axes bound,
// as the zoom tool installs them), a second window with a control, the editor's names
// registered, a stand-in `windowpos` that returns the rectangle it is given, the button bitmaps
// in a scratch folder and the preference store in another.
//
//   LineditHost h;
//   h.s.onWindow(contour_editor::kWinTag, [&] { h.mapClick(100, 200); h.press("toepassen"); });
//   const rt::Value cntr = pelmora::linedit({"install", h.ax, rt::Value()});
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backgroundmap/contours/linedit.h"
#include "backgroundmap/contours/linedit_panels.h"
#include "backgroundmap/register.h"
#include "kit/scratch.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"

namespace linedit_test {

namespace fs = std::filesystem;
using gfx::Handle;
using pelmora::contour_editor::kWinTag;
using rt::Value;
using rt::ValueList;

// Calls of a recording callback: the arguments as it received them.
struct Recorder {
  std::vector<ValueList> calls;
};

inline Value recordingRef(const std::string& name, std::shared_ptr<Recorder> rec,
                          ValueList extras) {
  return rt::functionRef(
      name,
      [rec](const ValueList& a, int) -> ValueList {
        rec->calls.push_back(a);
        return {};
      },
      std::move(extras));
}

// The point rows of a contour record or of an xy matrix.
inline std::vector<std::pair<double, double>> pointsOf(const Value& xy) {
  std::vector<std::pair<double, double>> out;
  if (xy.isEmpty()) return out;
  for (std::size_t i = 1; i <= xy.rows(); ++i) out.emplace_back(xy(i, 1), xy(i, 2));
  return out;
}

using Points = std::vector<std::pair<double, double>>;

class LineditHost : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(scratch_ / "prefs");
    fs::create_directories(scratch_ / "buttons");
    fs::create_directories(scratch_ / "files");
    rt::setPrefDir((scratch_ / "prefs").string());
    savedDirs_ = pelmora::buttonImageDirs();
    for (const auto& e : fs::directory_iterator(PELMORA_TEST_DATA "/../../resources/buttons"))
      if (e.path().extension() == ".bmp")
        fs::copy_file(e.path(), scratch_ / "buttons" / e.path().filename());
    pelmora::setButtonImageDirs({(scratch_ / "buttons").string()});

    testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
    rt::Registry::add("windowpos", -1, 1,
                      [](const ValueList& a, int) -> ValueList { return {a.at(0)}; });

    win = gfx::figure({"Name", "Pelmora", "Tag", "PROBEWINTAG", "Units", "pixels", "Position",
                       Value::row({20, 20, 600, 500}), "Pointer", "crosshair"});
    ax = gfx::axes({"Parent",   win,
                    "Tag",      "KAART",
                    "Units",    "pixels",
                    "Position", Value::row({50, 50, 500, 400}),
                    "XLim",     Value::row({0, 1000}),
                    "YLim",     Value::row({0, 800}),
                    "XLimMode", "manual",
                    "YLimMode", "manual",
                    "Visible",  "off",
                    "HitTest",  "off"});
    hostMenu = gfx::uicontextmenu({"Parent", win});
    gfx::set(ax, "UIContextMenu", Value(hostMenu));
    zoomWin = std::make_shared<Recorder>();
    zoomAx = std::make_shared<Recorder>();
    gfx::set(win, "WindowButtonDownFcn", recordingRef("zoom_mouse", zoomWin, {Value(ax)}));
    gfx::set(ax, "ButtonDownFcn", recordingRef("zoom_mouse", zoomAx, {Value(ax)}));
    other = gfx::figure(
        {"Name", "Other", "Units", "pixels", "Position", Value::row({700, 20, 200, 100})});
    otherButton = gfx::uicontrol({"Parent", other, "Style", "pushbutton", "Callback", "beep;"});
    gfx::figure(win);
    gfx::axes(ax);
  }

  void TearDown() override {
    rt::Registry::remove("windowpos");
    pelmora::setButtonImageDirs(savedDirs_);
  }

  // ---- the editor ----------------------------------------------------------------------------
  Handle editor() const { return s.byTag(kWinTag); }
  Value store() const { return gfx::get(editor(), "UserData"); }
  Value ud() const { return store().field("data"); }
  Value cntr() const { return ud().field("cntr"); }
  Points points() const { return pointsOf(cntr().field("xy")); }
  Handle part(const char* name) const { return ud().field(name).scalarValue(); }
  // Undo labels of the store's steps in order, and their groups.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    const Value h = store().field("undoredodata").field("history");
    for (std::size_t k = 1; k <= h.numel(); ++k) out.push_back(h.field("menustring", k).toString());
    return out;
  }
  double current() const { return store().field("undoredodata").field("current").scalarValue(); }
  std::vector<double> selected() const {
    return gfx::get(part("xylist"), "Value").isEmpty()
               ? std::vector<double>()
               : gfx::get(part("xylist"), "Value").toDoubles();
  }
  std::vector<std::string> listRows() const {
    return gfx::get(part("xylist"), "String").cellTexts();
  }

  // A control of the editor window by its label or tooltip.
  Handle control(const std::string& text) const {
    for (const char* prop : {"String", "TooltipString"}) {
      const auto hs = gfx::findall({Value(editor()), "Type", "uicontrol", prop, Value(text)});
      if (!hs.empty()) return hs.front();
    }
    throw gfx::ScriptFailure("No editor control '" + text + "'");
  }
  void press(const std::string& text) { gfx::click(control(text)); }
  void type(const std::string& tag, const std::string& text) { gfx::editText(s.byTag(tag), text); }

  // ---- the map -------------------------------------------------------------------------------
  void pixels(double x, double y, double& px, double& py) const {
    gfx::dataToFigurePixels(ax, x, y, px, py);
  }
  void mapClick(double x, double y, const std::string& selectionType = "normal") {
    double px, py;
    pixels(x, y, px, py);
    gfx::pressMouse(win, px, py, selectionType);
    gfx::releaseMouse(win, px, py);
  }
  void mapMove(double x, double y) {
    double px, py;
    pixels(x, y, px, py);
    gfx::moveMouse(win, px, py);
  }
  void mapPress(double x, double y, const std::string& selectionType = "normal") {
    double px, py;
    pixels(x, y, px, py);
    gfx::pressMouse(win, px, py, selectionType);
  }
  void mapRelease(double x, double y) {
    double px, py;
    pixels(x, y, px, py);
    gfx::releaseMouse(win, px, py);
  }

  // Runs the editor on the map with the steps queued inside its wait.
  Value run(const Value& record, std::vector<std::function<void()>> steps) {
    for (auto& st : steps) s.onWindow(kWinTag, std::move(st));
    return pelmora::linedit({"install", Value(ax), record});
  }

  // Runs the editor on the map for `record` with `body` as the one step inside its wait; the
  // editor is cancelled afterwards when the body left it open. Gives the result.
  Value edit(const Value& record, const std::function<void()>& body) {
    return run(record, {[this, &body] {
                 body();
                 if (s.exists(kWinTag)) press("cancel");
               }});
  }

  std::string file(const std::string& name) const { return (scratch_ / "files" / name).string(); }
  std::string filesDir() const { return (scratch_ / "files").string() + "/"; }

  gfxkit::Session s;
  Handle win = 0, ax = 0, hostMenu = 0, other = 0, otherButton = 0;
  std::shared_ptr<Recorder> zoomWin, zoomAx;

 private:
  testkit::ScratchFolder folder_{"linedit"};
  const fs::path scratch_ = folder_.dir();
  std::vector<std::string> savedDirs_;
};

// A contour record as the contour panel gives it.
inline Value contourRecord(const std::string& name, const Value& xy, Value lineopt = Value()) {
  if (lineopt.isEmpty()) lineopt = pelmora::contour_editor::emptycntr().field("lineopt");
  return Value::record({{"name", Value(name)}, {"xy", xy}, {"lineopt", lineopt}});
}

inline Value fivePoints() {
  return Value::matrix({{100, 100}, {300, 100}, {500, 300}, {300, 500}, {100, 400}});
}

}  // namespace linedit_test
