// A session for the background-map setup window: the button bitmaps and the preference store in
// a scratch folder, the layer's names registered, and helpers that reach the window's controls
// by their handles record, its store and its undo history.
//
//   DxfviewHost h;
//   h.s.onWindow("DxfViewSetup", [&] { h.press(h.ctl("add")); h.closeBox(); });
//   const std::string r = pelmora::dxfview(h.save("a.top", configuration({1})));
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backgroundmap/dxf_fixture.h"
#include "backgroundmap/map/setup_window.h"
#include "backgroundmap/register.h"
#include "backgroundmap/setup_stub.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

namespace dxfview_test {

namespace fs = std::filesystem;
using gfx::DialogKind;
using gfx::Handle;
using rt::Value;
using rt::ValueList;

inline constexpr const char* kTag = "DxfViewSetup";

class DxfviewHost : public ::testing::Test {
 public:
  void SetUp() override {
    rt::setPrefDir(dir.dir());
    fs::create_directories(dir.path("buttons"));
    savedDirs_ = pelmora::buttonImageDirs();
    for (const auto& e : fs::directory_iterator(PELMORA_TEST_DATA "/../../resources/buttons"))
      if (e.path().extension() == ".bmp")
        fs::copy_file(e.path(), fs::path(dir.path("buttons")) / e.path().filename());
    pelmora::setButtonImageDirs({dir.path("buttons")});
    testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
  }
  void TearDown() override { pelmora::setButtonImageDirs(savedDirs_); }

  std::string save(const std::string& name, const Value& topdata) {
    const std::string p = dir.path(name);
    rt::saveMat(p, {{"topdata", topdata}});
    return p;
  }
  Value stored(const std::string& path) const { return rt::loadMatRecord(path).field("topdata"); }

  // ---- the window ------------------------------------------------------------------------
  Handle win() const { return s.byTag(kTag); }
  Value hand() const { return gfx::getappdata(win(), "handles"); }
  Handle ctl(const char* field) const { return hand().field(field).scalarValue(); }
  Value store() const { return gfx::getappdata(win(), "undodata"); }
  Value topdata() const { return store().field("data").field("topdata"); }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    const Value h = store().field("undoredodata").field("history");
    for (std::size_t k = 1; k <= h.numel(); ++k) out.push_back(h.field("menustring", k).toString());
    return out;
  }
  std::string str(const char* field) const {
    const auto l = gfx::textLines(gfx::get(ctl(field), "String"));
    return l.empty() ? std::string() : l.front();
  }
  std::vector<std::string> rows(const char* field) const {
    return gfx::textLines(gfx::get(ctl(field), "String"));
  }
  // The entry a popup shows.
  std::string shown(const char* field) const {
    const auto l = rows(field);
    const double v = gfx::get(ctl(field), "Value").scalarValue();
    return l.at(std::size_t(v) - 1);
  }
  bool enabled(const char* field) const {
    return gfx::get(ctl(field), "Enable").toString() == "on";
  }
  // A control of the window by its string or tooltip.
  Handle byText(const std::string& text) const {
    for (const char* prop : {"String", "TooltipString"}) {
      const auto hs = gfx::findall({Value(win()), "Type", "uicontrol", prop, Value(text)});
      if (!hs.empty()) return hs.front();
    }
    throw gfx::ScriptFailure("No control '" + text + "'");
  }
  void press(const std::string& text) { gfx::click(byText(text)); }
  void type(const char* field, const std::string& text) { gfx::editText(ctl(field), text); }
  void select(const char* field, double row) { gfx::selectRows(ctl(field), {row}); }
  void choose(const char* field, const std::string& entry) {
    const auto l = rows(field);
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i] == entry) return gfx::selectRows(ctl(field), {double(i + 1)});
    throw gfx::ScriptFailure("No entry '" + entry + "'");
  }
  void closeBox() { gfx::requestClose(win()); }

  // Runs dxfview(fname) with `body` inside its wait; the window is deleted afterwards when the
  // body left it open.
  std::string run(const std::string& fname, const std::function<void()>& body) {
    s.onWindow(kTag, [this, body] {
      body();
      if (s.exists(kTag)) gfx::deleteObject(win());
    });
    return pelmora::dxfview(fname);
  }

  gfxkit::Session s;
  dxftest::TempDir dir{"dxfview"};

 private:
  std::vector<std::string> savedDirs_;
};

}  // namespace dxfview_test
