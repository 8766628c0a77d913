// A fresh process for the main window's records: an empty temporary working directory, no
// globals, a fresh graphics model with the console captured and dialogs scripted, and fixed
// window decorations (border 4, title 23, menu bar 20, toolbar 27 pixels) on a 1280 x 1024
// screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "graphics/geometry.h"
#include "kit/gfx_test_kit.h"
#include "runtime/globals.h"
#include "runtime/value.h"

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
    static std::atomic<int> counter{0};
    before_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("pelmora_mw_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    rt::Globals::clearAll();
    session_ = std::make_unique<gfxkit::Session>();
    saved_ = gfx::decorationSizes();
    gfx::setDecorationSizes({4, 23, 20, 27});
  }
  void TearDown() override {
    gfx::setDecorationSizes(saved_);
    session_.reset();
    rt::Globals::clearAll();
    fs::current_path(before_);
    fs::remove_all(dir_);
  }
  gfxkit::Session& s() { return *session_; }
  // A second start of the program in the same directory: the globals are gone.
  void restart() { rt::Globals::clearAll(); }
  fs::path dir_;

 private:
  fs::path before_;
  std::unique_ptr<gfxkit::Session> session_;
  gfx::DecorationSizes saved_;
};

}  // namespace mwtest
