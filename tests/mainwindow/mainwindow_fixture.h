// A fresh process for the main window's records: an empty temporary working directory (also the
// preference directory), no globals, a fresh graphics model with the console captured and
// dialogs scripted, and fixed window decorations (border 4, title 23, menu bar 20, toolbar 27
// pixels) on a 1280 x 1024 screen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "graphics/geometry.h"
#include "kit/scratch.h"
#include "runtime/globals.h"
#include "runtime/value.h"
#include "testdata/gfx_session.h"

namespace mwtest {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class MainwindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<testkit::WorkingFolder>("mw");
    dir_ = folder_->dir();
    rt::Globals::clearAll();
    session_ = std::make_unique<gfxkit::Session>();
    saved_ = gfx::decorationSizes();
    gfx::setDecorationSizes({4, 23, 20, 27});
  }
  void TearDown() override {
    gfx::setDecorationSizes(saved_);
    session_.reset();
    rt::Globals::clearAll();
    folder_.reset();
  }
  gfxkit::Session& s() { return *session_; }
  // A second start of the program in the same directory: the globals are gone.
  void restart() { rt::Globals::clearAll(); }
  fs::path dir_;

 private:
  std::unique_ptr<testkit::WorkingFolder> folder_;
  std::unique_ptr<gfxkit::Session> session_;
  gfx::DecorationSizes saved_;
};

}  // namespace mwtest
