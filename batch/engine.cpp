/*
 * Runs, resets and completes batch jobs without knowing the window: the BatchEngine passed in
 * reads and writes the job files, refreshes the display and tells whether the window is still
 * open. A run takes the jobs in order and moves each through the pipeline stages, writing the job
 * file before and after every stage it runs, so the state on disk follows the work. The stage
 * functions come from a replaceable set.
 */
#include "batch/engine.h"

#include <exception>
#include <tuple>
#include <type_traits>

#include "network/linkclass.h"
#include "probesim/estimation.h"
#include "probesim/indicators.h"
#include "probesim/matching.h"
#include "probesim/stages.h"
#include "probesim/tripsim.h"
#include "runtime/console.h"
#include "runtime/dates.h"
#include "runtime/errors.h"

namespace pelmora {

using rt::Value;

namespace {

// The set is made from realStages() on first use and shared from then on; setBatchStages replaces
// its content in place.
BatchStages& current() {
  static BatchStages s = realStages();
  return s;
}

// Lets an optional field such as `antennadata` read as empty when the job has none.
Value field(const Value& ud, const char* name) {
  return ud.isField(name) ? ud.field(name) : Value();
}

void setCode(Value& bc, const char* name, int code) {
  bc.setField(name, Value(code));
}

// The later stages that are not skipped become due again after a success.
void scheduleFrom(Value& bc, std::size_t stage) {
  // `stage` is the first index to reschedule. After the last stage it equals the number of fields,
  // and the loop does nothing.
  for (std::size_t s = stage; s < kStageFields.size(); ++s)
    if (stageCode(bc, kStageFields[s]) != SKIP_STAGE) setCode(bc, kStageFields[s], SCHEDULED);
}

// A job's batch command holds one state field per pipeline stage, in the stages' order.
static_assert(kStageFields.size() ==
              std::tuple_size_v<std::remove_cvref_t<decltype(pipelineStages())>>);

// The inputs are taken from `ud` at each call, so a stage sees what earlier stages stored there.
// Estimation leaves the switch and uses the final return, which gives every path a result.
Value runStage(PipelineStage stage, const Value& ud, const BatchStages& st) {
  const Value net = ud.field("network");
  switch (stage) {
    case PipelineStage::Trips:
      return st.maketrips(net, ud.field("siminput"));
    case PipelineStage::Matching:
      return st.matchtrips(net, ud.field("siminput"), field(ud, "antennadata"));
    case PipelineStage::Estimation:
      break;
  }
  return st.estimateflow(net);
}

// One job: false when the run must end (the window has gone).
bool runJob(const std::string& file, const BatchEngine& e) {
  // Stage codes are read from `bc` inside the loop, not beforehand, so stages that an earlier
  // success rescheduled are picked up in the same pass.
  Job job = e.read(file);
  Value& ud = job.ud;
  Value& bc = job.batchcommand;
  bool SKIP = false, checked = false;
  for (const StageEntry& stage : pipelineStages()) {
    const std::size_t s = static_cast<std::size_t>(stage.stage);
    const char* code = kStageFields[s];
    // After an aborted stage the later ones are not tried, and their codes stay as they were.
    if (s > 0 && SKIP) break;
    if (!stageDue(stageCode(bc, code))) continue;
    // The workspace is checked once, just before the first due stage. A job with nothing due
    // passes without a check or a write.
    if (!checked) checkJobWorkspace(ud, file);
    checked = true;
    if (stage.stage == PipelineStage::Matching && e.stages.lacksAntennas &&
        e.stages.lacksAntennas(ud.field("siminput"), field(ud, "antennadata"))) {
      // Matching by sector needs antennas; unattended, the stage is aborted rather than waiting
      // on a dialog or passing the unmatched trips on as matched.
      rt::Console::line("First define antenna locations!");
      bc.setField("time", Value(rt::now()));
      setCode(bc, code, ABORTED);
      SKIP = true;
      e.write(file, ud, bc);
      e.show();
      continue;
    }
    // This copy must be taken before the time and the busy code are set, as it is what a failing
    // stage writes back.
    const Value before = bc;
    bc.setField("time", Value(rt::now()));
    setCode(bc, code, BUSY);
    e.write(file, ud, bc);
    e.show();
    Value result;
    try {
      result = runStage(stage.stage, ud, e.stages);
    } catch (...) {
      // A stage that fails (out of memory included) gives the job back its state from before
      // the stage, so that it is not left busy; the failure itself ends the run.
      const std::exception_ptr failure = std::current_exception();
      // A failure while restoring is only printed, so that the stage's own failure is still the
      // one passed on.
      try {
        e.write(file, ud, before);
        e.show();
      } catch (...) {
        rt::Console::line(rt::errorMessage(std::current_exception()));
      }
      std::rethrow_exception(failure);
    }
    // The window may have closed during the stage. The result is then dropped, and false ends the
    // whole run, not just this job.
    if (!e.stillOpen()) return false;
    bc.setField("time", Value(rt::now()));
    // An empty result counts as an aborted stage; anything else is stored under the stage's own
    // path in the workspace.
    if (!result.isEmpty()) {
      ud = rt::subsasgn(ud, stage.result, result);
      setCode(bc, code, DONE);
      scheduleFrom(bc, s + 1);
    } else {
      setCode(bc, code, ABORTED);
      SKIP = true;
    }
    e.write(file, ud, bc);
    e.show();
  }
  return true;
}

}  // namespace

BatchStages realStages() {
  BatchStages s;
  s.maketrips = [](const Value& n, const Value& si) { return maketrips(n, si); };
  s.matchtrips = [](const Value& n, const Value& si, const Value& a) {
    return matchtrips(n, si, a);
  };
  s.estimateflow = [](const Value& n) { return estimateflow(n); };
  s.lacksAntennas = [](const Value& si, const Value& a) { return matching_lacks_antennas(si, a); };
  s.road_density = [](const Value& nds, const Value& lnks) { return road_density(nds, lnks); };
  s.performance = [](const std::vector<std::string>& f, double verbose, double mode) {
    performance(f, verbose, mode);
  };
  return s;
}

// Returns the set that was in use, so the caller can put it back later. It is moved out before the
// new one is assigned.
BatchStages setBatchStages(BatchStages stages) {
  BatchStages previous = std::move(current());
  current() = std::move(stages);
  return previous;
}

const BatchStages& batchStages() {
  return current();
}

// Any failure ends the run here: it is printed, and the remaining jobs are not started.
void execbatch_run(const std::vector<std::string>& jobfiles, const BatchEngine& engine) {
  try {
    for (const std::string& file : jobfiles)
      if (!runJob(file, engine)) return;
  } catch (...) {
    rt::Console::line(rt::errorMessage(std::current_exception()));
    rt::Console::line("Batch job aborted");
  }
}

// Makes every stage that is not skipped due again and empties the result of the trips stage. Each
// job is written before the next is read, so an error leaves the earlier jobs reset.
void resetjob_run(const std::vector<std::string>& jobfiles, const BatchEngine& engine) {
  try {
    for (const std::string& file : jobfiles) {
      Job job = engine.read(file);
      checkJobWorkspace(job.ud, file);
      job.batchcommand.setField("time", Value(rt::now()));
      for (const char* code : kStageFields)
        if (stageCode(job.batchcommand, code) != SKIP_STAGE)
          setCode(job.batchcommand, code, SCHEDULED);
      job.ud = rt::subsasgn(job.ud, pipelineStage(PipelineStage::Trips).result, Value());
      engine.write(file, job.ud, job.batchcommand);
    }
  } catch (const rt::Error& err) {
    rt::Console::line(err.message());
    rt::Console::line("Interrupted by user");
  }
}

void compdens_run(const std::vector<std::string>& jobfiles, const BatchEngine& engine,
                  const std::function<void(double)>& progress) {
  try {
    const double n = static_cast<double>(jobfiles.size());
    for (std::size_t k = 0; k < jobfiles.size(); ++k) {
      // Reported before the job's work starts: with four jobs the values are 0.25, 0.5, 0.75 and
      // 1. A run-time error raised by the callback also ends the loop.
      progress(static_cast<double>(k + 1) / n);
      const std::string& file = jobfiles[k];
      Job job = engine.read(file);
      checkJobWorkspace(job.ud, file);
      const Value& net = job.ud.field("network");
      // A network that already has a density is left alone and its file is not rewritten.
      if (net.isField("networkdens") && !net.field("networkdens").isEmpty()) continue;
      const Value dens = engine.stages.road_density(net.field("nds"), net.field("lnks"));
      job.ud = rt::subsasgn(
          job.ud, {rt::Subscript::field("network"), rt::Subscript::field("networkdens")}, dens);
      // The batch command goes back unchanged, so adding a density makes no stage due again.
      engine.write(file, job.ud, job.batchcommand);
    }
  } catch (const rt::Error& err) {
    rt::Console::line(err.message());
    rt::Console::line("Interrupted by user");
  }
}

}  // namespace pelmora
