// The entry of batchrun, the batch program: its only window is the batch job manager.
#include <signal.h>

#include <string>
#include <vector>

#include "graphics/qt/gui_main.h"
#include "mainwindow/shell/banner.h"
#include "programs/batchrun/program.h"

extern const char* const kPelmoraBuildStamp;

int main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) then fails with EFBIG, which the save
  // reports as its error, instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  pelmora::setBuildStamp(kPelmoraBuildStamp);
  const std::vector<std::string> args(argv, argv + argc);
  return gfx::qt::gui_main(args, pelmora::batchrun_top, 1, pelmora::batchrunProgramTable());
}
