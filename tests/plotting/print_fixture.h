// A fresh working directory, a captured model and a recording printer for the print dialog.
//
//   PrintFixture f;                        // chdir into an empty directory, preferences there
//   gfx::Handle fig = f.target();          // a figure to print
//   gfx::Handle dlg = pelmora::print2file({Value(fig)});
//   f.handle(dlg, "pd")                    // a control of the dialog by its `hand` key
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "graphics/print.h"
#include "kit/scratch.h"
#include "plotting/print2file.h"
#include "plotting/register.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace printkit {

using rt::Value;

class PrintFixture : public ::testing::Test {
 protected:
  PrintFixture() {
    printer_ = std::make_shared<gfx::RecordingPrinter>();
    gfx::setPrinter(printer_);
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
  }
  ~PrintFixture() override { gfx::setPrinter(nullptr); }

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
  std::string dir() const { return folder_.dir().string() + "/"; }

  testkit::WorkingFolder folder_{"print"};
  gfxkit::Session s_;
  std::shared_ptr<gfx::RecordingPrinter> printer_;
};

}  // namespace printkit
