/*
 * Enters the batch functions in the registry under fixed names, so that they can be called by
 * name. The button actions take the event source, the event and the window handle; indicator takes
 * the level of detail as a fourth argument.
 */
#include "batch/register.h"

#include "batch/batchwindow.h"
#include "batch/jobfile.h"
#include "graphics/callbacks.h"
#include "runtime/registry.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

void registerBatchFunctions() {
  rt::Registry::add("batchrun", 0, 1,
                    [](const ValueList&, int) -> ValueList { return {Value(batchrun())}; });
  rt::Registry::add("emptybatch", 0, 1,
                    [](const ValueList&, int) -> ValueList { return {emptybatch()}; });
  // The lambda passes both arguments on explicitly, since viewbatch can also be called with the
  // job list alone.
  rt::Registry::add("viewbatch", -2, 0, gfx::callable([](const Value& udnew, const Value& ind) {
                      viewbatch(udnew, ind);
                    }));
  rt::Registry::add("selectjob", 3, 0, gfx::callable(selectjob));
  rt::Registry::add("deletejob", 2, 0, gfx::callable(deletejob));
  rt::Registry::add("GSM_open", 4, 0, gfx::callable(GSM_open));
  rt::Registry::add("GSM_save", 4, 0, gfx::callable(GSM_save));
  rt::Registry::add("execbatch", 3, 0, gfx::callable(execbatch));
  rt::Registry::add("resetjob", 3, 0, gfx::callable(resetjob));
  rt::Registry::add("compdens", 3, 0, gfx::callable(compdens));
  rt::Registry::add("indicator", 4, 0, gfx::callable(indicator));
}

}  // namespace pelmora
