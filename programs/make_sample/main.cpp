// Writes the sample workspace of the program from the study area in a folder, and its
// background map from the drawings beside the workspace file:
//   make_sample_workspace <study-area folder> <workspace file>
// scripts/make_sample_workspace runs it on tests/data/pipeline into samples/studyarea.wrk.
#include <exception>
#include <filesystem>
#include <string>

#include "mainwindow/actions/sample_workspace.h"
#include "runtime/console.h"
#include "runtime/prefs.h"
#include "system/register_all.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    rt::Console::line("usage: make_sample_workspace <study-area folder> <workspace file>");
    return 2;
  }
  try {
    namespace fs = std::filesystem;
    // The setup window's remembered folders go to a scratch store, not beside the samples.
    const fs::path prefs = fs::temp_directory_path() / "pelmora-make-sample-prefs";
    fs::create_directories(prefs);
    rt::setPrefDir(prefs.string());
    pelmora::registerAll();
    const fs::path wrk = fs::absolute(argv[2]);
    pelmora::writesamplemap(wrk.parent_path().string());
    pelmora::writesampleworkspace(argv[1], wrk.string());
  } catch (const std::exception& e) {
    rt::Console::line(e.what());
    return 1;
  }
  rt::Console::line(std::string("Sample workspace written to ") + argv[2] + ", its map beside it");
  return 0;
}
