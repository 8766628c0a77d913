// Scenes of the batch job manager: the batch window with a short job list (one of its files
// missing) and the prepare-job dialog.
#include <filesystem>

#include "batch/batchwindow.h"
#include "batch/jobfile.h"
#include "batch/preparejob.h"
#include "batch/register.h"
#include "graphics/object.h"
#include "render/scenes/scene.h"
#include "runtime/dates.h"
#include "testdata/layers.h"
#include "vokutils/frames.h"
#include "vokutils/register.h"
#include "vokutils/undo.h"

using gfx::Handle;
using rt::Value;

namespace {

// A minimal unlocked workspace of two nodes and one link, all zeros, with an empty simresult. The
// jobs and the dialog scene share it.
Value sceneWorkspace() {
  return Value::record({{"locked", Value(0)},
                        {"network", Value::record({{"nds", Value::zeros(2, 3)},
                                                   {"lnks", Value::zeros(1, 11)},
                                                   {"simresult", Value()}})},
                        {"siminput", Value::record({})}});
}

}  // namespace

PELMORA_SCENE("batch-window") {
  // The batch layer over the utility library, as the batch program has it.
  testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
  pelmora::registerBatchFunctions();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pelmora_scene_jobs";
  std::filesystem::create_directories(dir);
  // A fixed time keeps the picture the same on each run. Times count in days, so the second job's
  // 0.04 is 57.6 minutes: 12:23:05 becomes 13:20:41.
  const double t = rt::datenum(2003, 11, 15, 12, 23, 5);
  pelmora::writeJob((dir / "rotterdam_am.bjb").string(), sceneWorkspace(),
                    pelmora::makeBatchcommand(4, 4, 1, t));
  pelmora::writeJob((dir / "breda_pm.bjb").string(), sceneWorkspace(),
                    pelmora::makeBatchcommand(4, 2, 1, t + 0.04));
  // The folder outlives the run, so a leftover file is removed to be sure that this list entry is
  // missing; removing an absent file is no error.
  std::filesystem::remove(dir / "national_day.bjb");
  const Handle HWIN = pelmora::batchrun();
  // The job list sits in the window's UserData: the store is read, its jobfiles field replaced and
  // the result set again below. The missing file stands between the two written ones.
  Value store = gfx::get(HWIN, "UserData");
  store = pelmora::voksubsasgn(store, {rt::Subscript::field("jobfiles")},
                               Value::cellRow({Value((dir / "rotterdam_am.bjb").string()),
                                               Value((dir / "national_day.bjb").string()),
                                               Value((dir / "breda_pm.bjb").string())}));
  gfx::set(HWIN, "UserData", store);
  return {HWIN};
}

// Hands the workspace over in memory, so this scene sets up no job file.
PELMORA_SCENE("prepare-job") {
  return {pelmora::preparejob(sceneWorkspace(), "Untitled.wrk")};
}
