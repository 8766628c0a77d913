// The main window's records live in files of the working directory ("initglobals.stt",
// "screensetting.mat", the autosave). Every test of this program starts in one empty temporary
// folder of its own, so that a test without a folder of its own never writes into the folder
// the program was started from; tests that need a fresh folder still make one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class WorkingFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    before_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("pelmora_mainwindow_tests_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(before_, ec);
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path before_, dir_;
};

[[maybe_unused]] ::testing::Environment* const kWorkingFolder =
    ::testing::AddGlobalTestEnvironment(new WorkingFolder);

}  // namespace
