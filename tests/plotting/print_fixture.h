// A fresh working directory, a captured model and a recording printer for the print dialog.
//
//   PrintFixture f;                        // chdir into an empty directory, preferences there
//   gfx::Handle fig = f.target();          // a figure to print
//   gfx::Handle dlg = pelmora::print2file({Value(fig)});
//   f.handle(dlg, "pd")                    // a control of the dialog by its `hand` key
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "graphics/print.h"
#include "kit/gfx_test_kit.h"
#include "plotting/print2file.h"
#include "plotting/register.h"
#include "runtime/prefs.h"

namespace printkit {

using rt::Value;

class PrintFixture : public ::testing::Test {
 protected:
  PrintFixture() {
    static int counter = 0;
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("pelmora_print_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    oldPrefs_ = rt::prefdir();  // fixed at its first use: before the change of directory
    std::filesystem::current_path(dir_);
    rt::setPrefDir(dir_.string());
    printer_ = std::make_shared<gfx::RecordingPrinter>();
    gfx::setPrinter(printer_);
    pelmora::registerPlottingFunctions();
  }
  ~PrintFixture() override {
    gfx::setPrinter(nullptr);
    // The preferences go back to where they were: the directory is removed below.
    rt::setPrefDir(oldPrefs_);
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  gfx::Handle target() {
    const gfx::Handle fig =
        gfx::figure({Value("Name"), Value("Graph"), Value("InvertHardcopy"), Value("off"),
                     Value("PaperPositionMode"), Value("manual")});
    gfx::axes({Value("Parent"), Value(fig)});
    return fig;
  }
  static gfx::Handle handle(gfx::Handle dlg, const char* key) {
    return gfx::getappdata(dlg, "handles").field(key).scalarValue();
  }
  static Value opt(gfx::Handle dlg) {
    return gfx::getappdata(dlg, "undodata").field("data").field("opt");
  }
  std::string dir() const { return dir_.string() + "/"; }

  gfxkit::Session s_;
  std::shared_ptr<gfx::RecordingPrinter> printer_;
  std::filesystem::path old_, dir_;
  std::string oldPrefs_;
};

}  // namespace printkit
