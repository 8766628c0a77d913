// A scratch folder for one test, and scoped setters of the process-wide settings that tests
// change. Header-only.
//
//   testkit::ScratchFolder dir("textscan");  // <tmp>/pelmora_textscan_<pid>_<test name>, empty
//   const std::string in = dir.write("links.txt", "1 2 3\n");
//   const std::string out = dir.path("result.mat");
//   // the folder and everything in it go with `dir`
//
//   testkit::WorkingFolder wd("viewer");  // the same, and the working directory and the
//   run();                                // preference directory until `wd` goes; both are
//                                         // put back to what they were
//
//   testkit::ScopedThreads threads(1);  // the parallel loop's thread count, restored afterwards
//   const rt::Value one = run();
//   threads.set(5);
//   EXPECT_TRUE(rt::isequal(run(), one));
//
// The console has its capture (rt::ConsoleCapture, runtime/console.h) and the random sources
// their scoped injection (rt::ScopedRandomSource, runtime/random.h).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/parallel.h"
#include "runtime/prefs.h"

namespace testkit {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "outside";
    for (char& c : name)
      if (c == '/') c = '_';
    // A second folder of the same prefix in one test gets a number of its own.
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("pelmora_" + prefix + "_" + std::to_string(::getpid()) + "_" + name);
    if (std::filesystem::exists(dir_)) dir_ += "_" + std::to_string(++serial);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The path of a file in the folder (name may hold subfolders).
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the bytes to a file in the folder and gives its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string p = path(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  std::filesystem::path dir_;
};

// A scratch folder that is the working directory and the preference directory while it lives.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& prefix)
      : before_(std::filesystem::current_path()), prefsBefore_(rt::prefdir()), folder_(prefix) {
    std::filesystem::current_path(folder_.dir());
    rt::setPrefDir(folder_.dir().string());
  }
  ~WorkingFolder() {
    rt::setPrefDir(prefsBefore_);
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const std::filesystem::path& dir() const { return folder_.dir(); }
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }

 private:
  std::filesystem::path before_;
  std::string prefsBefore_;  // read before the change of directory: it is fixed at first use
  ScratchFolder folder_;
};

class ScopedThreads {
 public:
  explicit ScopedThreads(int threads) : previous_(rt::threadSetting()) {
    rt::setThreadCount(threads);
  }
  ~ScopedThreads() { rt::setThreadCount(previous_); }
  void set(int threads) { rt::setThreadCount(threads); }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  int previous_;
};

}  // namespace testkit
