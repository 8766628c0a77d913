// The antenna and contour panels in the main-window stand-in: a scratch working directory (the
// constants file, the screen measurements and the preference store land there), the button
// bitmaps copied into it, the constants record from `probeconstant`, the names of the layout,
// this layer and the main window layer registered, and a control column to build the panels in.
//
//   PanelsTest: SetUp builds `mw` (MainWindowStub over an empty network) and `C`;
//   define_antenna(C, mw->controlColumn()); mw->layout();
//   s.answer(gfx::DialogKind::Warning, Value("OK")); ... gfx::click(button("Load"));
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backgroundmap/register.h"
#include "graphics/geometry.h"
#include "kit/scratch.h"
#include "mainwindow/register.h"
#include "mainwindow/shell/constants.h"
#include "network/netconst.h"
#include "network/workspace_fixture.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"

namespace panelstest {

namespace fs = std::filesystem;
using gfx::Handle;
using rt::Value;

class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<testkit::WorkingFolder>("panels");
    dir_ = folder_->dir();
    fs::create_directories(dir_ / "buttons");
    fs::create_directories(dir_ / "files");
    rt::Globals::clearAll();
    savedDirs_ = pelmora::buttonImageDirs();
    for (const auto& e : fs::directory_iterator(PELMORA_TEST_DATA "/../../resources/buttons"))
      if (e.path().extension() == ".bmp")
        fs::copy_file(e.path(), dir_ / "buttons" / e.path().filename());
    pelmora::setButtonImageDirs({(dir_ / "buttons").string()});
    const std::vector<std::string> names = rt::Registry::names();
    namesBefore_.insert(names.begin(), names.end());
    savedDecorations_ = gfx::decorationSizes();
    gfx::setDecorationSizes({4, 23, 20, 27});
    s = std::make_unique<gfxkit::Session>();
    testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
    C = pelmora::probeconstant();
    mw = std::make_unique<nettest::MainWindowStub>(pelmora::emptynetwork());
  }
  void TearDown() override {
    mw.reset();
    // The names registered here go again, so that later tests find the registry as it was (the
    // editor's tests put a stand-in `windowpos` in only where none is registered).
    for (const std::string& n : rt::Registry::names())
      if (!namesBefore_.count(n)) rt::Registry::remove(n);
    s.reset();
    gfx::setDecorationSizes(savedDecorations_);
    pelmora::setButtonImageDirs(savedDirs_);
    rt::Globals::clearAll();
    folder_.reset();
  }

  // A file in the scratch folder "files" with the given text.
  std::string file(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / "files" / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string filesDir() const { return (dir_ / "files").string() + "/"; }

  // A control of the main window by its label.
  Handle button(const std::string& label) const {
    const auto hs = gfx::findall({Value(mw->fig), "Type", "uicontrol", "String", Value(label)});
    if (hs.empty()) throw gfx::ScriptFailure("No control '" + label + "'");
    return hs.front();
  }
  Handle tagged(const std::string& tag) const { return s->byTag(tag); }
  // The workspace record in the stand-in's store.
  Value workspace() const { return mw->ud().field("data"); }
  // Position [x y w h] of an object in window pixels.
  std::vector<double> pos(Handle h) const { return gfx::get(h, "Position").toDoubles(); }

  std::unique_ptr<gfxkit::Session> s;
  std::unique_ptr<nettest::MainWindowStub> mw;
  Value C;
  fs::path dir_;

 private:
  std::unique_ptr<testkit::WorkingFolder> folder_;
  std::vector<std::string> savedDirs_;
  gfx::DecorationSizes savedDecorations_;
  std::set<std::string> namesBefore_;
};

}  // namespace panelstest
