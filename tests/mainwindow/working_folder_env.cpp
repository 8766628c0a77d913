// The main window's records live in files of the working directory ("initglobals.stt",
// "screensetting.mat", the autosave). Every test of this program starts in one empty temporary
// folder of its own (the kit's working folder, also the preference directory), so that a test
// without a folder of its own never writes into the folder the program was started from; tests
// that need a fresh folder still make one.
#include <gtest/gtest.h>

#include <memory>

#include "kit/scratch.h"

namespace {

class WorkingFolder : public ::testing::Environment {
 public:
  void SetUp() override { folder_ = std::make_unique<testkit::WorkingFolder>("mainwindow_tests"); }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<testkit::WorkingFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const kWorkingFolder =
    ::testing::AddGlobalTestEnvironment(new WorkingFolder);

}  // namespace
