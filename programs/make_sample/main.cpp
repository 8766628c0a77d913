// Writes the sample workspace of the program from the study area in a folder:
//   make_sample_workspace <study-area folder> <workspace file>
// scripts/make_sample_workspace runs it on tests/data/pipeline into samples/studyarea.wrk.
#include <exception>
#include <string>

#include "mainwindow/sample_workspace.h"
#include "runtime/console.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    rt::Console::line("usage: make_sample_workspace <study-area folder> <workspace file>");
    return 2;
  }
  try {
    pelmora::writesampleworkspace(argv[1], argv[2]);
  } catch (const std::exception& e) {
    rt::Console::line(e.what());
    return 1;
  }
  rt::Console::line(std::string("Sample workspace written to ") + argv[2]);
  return 0;
}
