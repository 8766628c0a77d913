// A fresh process of the viewer for tests: the fixture of the main window's records with every
// layer up to the main window registered, and recording stand-ins in place of the zoom tool and
// the background map (useReal puts the layer's own function back).
//
//   class MyTest : public mwtest::ViewerTest {};
//   TEST_F(MyTest, Starts) { startViewer(); EXPECT_TRUE(s().exists("KAART")); }
#pragma once

#include <map>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/register.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/mainwindow_fixture.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/banner.h"
#include "mainwindow/shell/constants.h"
#include "mainwindow/viewer.h"
#include "runtime/console.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "testdata/layers.h"
#include "vokutils/register.h"

namespace mwtest {

class ViewerTest : public MainwindowTest {
 protected:
  void SetUp() override {
    MainwindowTest::SetUp();
    // Remembered directories stay in this test's own directory.
    rt::setPrefDir(dir_.string());
    testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
    pelmora::setBuildStamp("01/02/2026 03:04");
    record("zoomtool");
    record("dxfplot");
    pelmora::setRefreshObserver({});
  }
  void TearDown() override {
    pelmora::setRefreshObserver({});
    for (const std::string& n : added_) rt::Registry::remove(n);
    MainwindowTest::TearDown();
  }

  // A banner stand-in that prints its rows.
  void standIn(const std::string& name, std::vector<std::string> rows) {
    add(name, [rows](const rt::ValueList&) {
      for (const auto& r : rows) rt::Console::line(r);
    });
  }
  // The layer's own function in place of the fixture's stand-in ("zoomtool", "dxfplot").
  void useReal(const std::string& name) {
    const rt::FunctionInfo& f = real_.at(name);
    rt::Registry::add(f.name, f.nargin, f.nargout, f.fn);
  }
  // A stand-in that records its arguments under its name.
  void record(const std::string& name) {
    add(name, [this, name](const rt::ValueList& a) { calls[name].push_back(a); });
  }
  void add(const std::string& name, std::function<void(const rt::ValueList&)> fn) {
    if (const rt::FunctionInfo* f = rt::Registry::find(name); f && !real_.count(name))
      real_.emplace(name, *f);
    rt::Registry::add(name, -1, 1, [fn](const rt::ValueList& a, int) -> rt::ValueList {
      fn(a);
      return {rt::Value()};
    });
    added_.push_back(name);
  }

  // The constants record of an edition.
  rt::Value constants(double edition = 3) {
    rt::Value C = pelmora::probeconstant();
    C.setField("APPLICATION", rt::Value(edition));
    return C;
  }
  gfx::Handle startViewer(double edition = 3) {
    pelmora::viewer(constants(edition));
    return s().byTag("PROBEWINTAG");
  }
  rt::Value mainRecord() { return gfx::get(s().byTag("PROBEWINTAG"), "UserData"); }
  rt::Value workspace() { return mainRecord().field("ud").field("data"); }

  std::map<std::string, std::vector<rt::ValueList>> calls;

 private:
  std::vector<std::string> added_;
  std::map<std::string, rt::FunctionInfo> real_;  // what the stand-ins took the place of
};

// The name a callback is bound to and its extras: a cell {reference, extras...} or a reference.
inline std::pair<std::string, rt::ValueList> boundTo(const rt::Value& cb) {
  if (cb.isCell()) {
    rt::ValueList extras;
    for (std::size_t k = 2; k <= cb.numel(); ++k) extras.push_back(cb.cell(k));
    return {rt::func2str(cb.cell(1)), extras};
  }
  if (cb.isFunction()) return {rt::func2str(cb), {}};
  return {cb.isChar() ? cb.toString() : std::string(), {}};
}

}  // namespace mwtest
