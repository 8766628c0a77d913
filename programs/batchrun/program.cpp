#include "programs/batchrun/program.h"

#include "backgroundmap/register.h"
#include "batch/batchwindow.h"
#include "batch/register.h"
#include "graphics/register.h"
#include "mainwindow/shell/shell_register.h"
#include "probesim/register.h"
#include "programs/program_table.h"
#include "vokutils/register.h"

namespace pelmora {

rt::ValueList batchrun_top(const rt::ValueList&, int) {
  return {rt::Value(batchrun())};
}

const std::vector<std::string>& batchrunFunctionNames() {
  // By subsystem. The other functions of the batch program (the trip simulation, matching,
  // estimation and indicator stages, the shortest-path and assignment routines, the antenna
  // geometry, most of the utility library, the preferences) are called directly by the code
  // that uses them and have no run-time name.
  static const std::vector<std::string> names = {
      // The batch job manager: batchrun's local functions (the window's callbacks, its display
      // function and the job actions); not the prepare-job dialog.
      "emptybatch", "viewbatch", "selectjob", "deletejob", "GSM_open", "GSM_save", "execbatch",
      "resetjob", "compdens", "indicator",
      // The application shell.
      "probeconstant", "windowpos", "exetimestamp_batchrun",
      // Probe simulation, map matching and estimation.
      "route2tt", "normflows",
      // Background map.
      "plot_kaart",
      // The utility library: the layout of a window and the local functions of the frames'
      // close buttons and of the undo buttons.
      "vokresize", "vokframeonoff", "vokundomenu",
      // The platform.
      "waitbar", "title", "uigetfiles"};
  return names;
}

rt::ProgramTable batchrunProgramTable() {
  return buildProgramTable(
      {.top = {"batchrun", 0, 1, batchrun_top},
       .registrations = {gfx::registerGraphicsFunctions, registerVokutilsFunctions,
                         registerShellFunctions, registerOriginTreeFunctions,
                         registerNationalOutline, registerBatchFunctions},
       .names = batchrunFunctionNames(),
       .globals = {"ApplicConstantes", "constantglobals"},
       // The standard-function and graphics library: the platform's
       // functions and the callbacks' built-ins.
       .modules = {{"graphics", gfx::registerGraphicsFunctions, {}}}});
}

}  // namespace pelmora
