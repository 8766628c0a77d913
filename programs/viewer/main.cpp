// The entry of viewer, the interactive program.
#include <string>
#include <vector>

#include "graphics/qt/gui_main.h"
#include "mainwindow/banner.h"
#include "programs/viewer/program.h"

extern const char* const kPelmoraBuildStamp;

int main(int argc, char** argv) {
  pelmora::setBuildStamp(kPelmoraBuildStamp);
  const std::vector<std::string> args(argv, argv + argc);
  return gfx::qt::gui_main(args, pelmora::viewer_top, 0, pelmora::viewerProgramTable());
}
