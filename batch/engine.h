// The batch engine: the stage-by-stage run over job files, the reset, the network density and
// the indicator report, with the stages, the job file reader and writer and the "is the batch
// window still open" test put in from outside, so that the window wires the real ones and the
// tests their fakes.
//
// All state of a job lives in its file. A run writes the job file before a stage (the stage
// "busy", code 2) and after it (4 "done" with the result, or 3 "aborted" when the stage gave
// nothing); a run that ends inside a stage (an error, the window closed, the process killed)
// leaves 2 in the file, and the next run takes up every stage that is neither done nor skipped.
// A job with nothing due is not written at all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/jobfile.h"
#include "runtime/value.h"

namespace pelmora {

struct BatchStages {
  std::function<rt::Value(const rt::Value& network, const rt::Value& siminput)> maketrips;
  std::function<rt::Value(const rt::Value& network, const rt::Value& siminput,
                          const rt::Value& antennadata)>
      matchtrips;
  std::function<rt::Value(const rt::Value& network)> estimateflow;
  // Whether matching by sector is asked for without antennas (the stage cannot run).
  std::function<bool(const rt::Value& siminput, const rt::Value& antennadata)> lacksAntennas;
  std::function<rt::Value(const rt::Value& nds, const rt::Value& lnks)> road_density;
  std::function<void(const std::vector<std::string>& jobfiles, double verbose, double mode)>
      performance;
};

// The probe pipeline's stages, the road density and the indicator report.
BatchStages realStages();
// The stages the batch window's actions use: the real ones unless replaced (tests). Returns the
// previous set.
BatchStages setBatchStages(BatchStages stages);
const BatchStages& batchStages();

struct BatchEngine {
  BatchStages stages;
  std::function<Job(const std::string& file)> read = readJob;
  std::function<void(const std::string& file, const rt::Value& ud, const rt::Value& bc)> write =
      writeJob;
  // False once the batch window has gone: the run then ends without writing the stage's result.
  std::function<bool()> stillOpen = [] { return true; };
  // Shows the new stage codes (the job list).
  std::function<void()> show = [] {};
};

// Runs every due stage of every job in order. An error (unreadable job, a stage that raises, a
// failed write) prints its text and "Batch job aborted" and ends the run; a stage that gives an
// empty result is aborted and the job's later stages wait for the next run.
void execbatch_run(const std::vector<std::string>& jobfiles, const BatchEngine& engine);
// Makes every stage that is not skipped due again and removes the jobs' simulation results. An
// error prints its text and "Interrupted by user"; the jobs before it keep their new state.
void resetjob_run(const std::vector<std::string>& jobfiles, const BatchEngine& engine);
// Stores the road density in every job whose network has none, with a progress window
// "Compute network density" over the jobs; `progress` moves it to a fraction (it raises once the
// user has closed it). An error prints its text and "Interrupted by user".
void compdens_run(const std::vector<std::string>& jobfiles, const BatchEngine& engine,
                  const std::function<void(double)>& progress);

}  // namespace pelmora
