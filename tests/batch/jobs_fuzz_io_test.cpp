// A corpus of hostile values for job files: a job as the prepare-job dialog writes it (a small
// assigned network, the default simulation input, all three stages scheduled), its workspace
// record and its stage record mutated by value (testkit::valueMutations). Every input runs in a
// child process within 10 s and 1 GB through what the batch window does with a job file: the job
// list reads its stage record, and "Execute batchjob" runs its due stages. Either runs to its end
// or the run-time's error refuses the file; and after the run no job is left busy.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/batchwindow.h"
#include "batch/engine.h"
#include "batch/jobfile.h"
#include "kit/budget.h"
#include "kit/scratch.h"
#include "kit/value_mutations.h"
#include "probesim/records.h"
#include "runtime/matfile.h"
#include "testdata/assigned_network.h"

namespace {

using rt::Value;
using testkit::Mutant;

constexpr int kShards = 8;

Value jobWorkspace() {
  return Value::record(
      {{"timeofchange", Value(739000)},
       {"locked", Value(1)},
       {"network", assignedkit::grid3x3()},
       {"siminput", pelmora::emptysiminput()},
       {"cntr", Value()},
       {"dxf_config", Value("nl.top")},
       {"antennadata", Value::matrix({{0, 0, 3, 0, 500, 4}, {2000, 2000, 1, 0, 800, 3}})}});
}

class JobCorpus : public ::testing::TestWithParam<int> {};

TEST_P(JobCorpus, JobFile) {
  testkit::ScratchFolder dir("jobcorpus");
  const std::string file = dir.path("job.bjb");
  const Value ud = jobWorkspace();
  const Value bc = pelmora::makeBatchcommand(1, 1, 1, 739000);
  // The job as written runs all three stages to their end.
  {
    pelmora::writeJob(file, ud, bc);
    pelmora::BatchEngine e;
    e.stages = pelmora::realStages();
    pelmora::execbatch_run({file}, e);
    const Value after = pelmora::readJob(file).batchcommand;
    for (const char* s : pelmora::kStageFields)
      EXPECT_EQ(pelmora::stageCode(after, s), pelmora::DONE) << s;
  }
  std::vector<Mutant> mutants;
  for (Mutant& m : testkit::valueMutations(ud, "ud"))
    mutants.push_back({m.what, Value::cellRow({m.value, bc})});
  for (Mutant& m : testkit::valueMutations(bc, "batchcommand"))
    mutants.push_back({m.what, Value::cellRow({ud, m.value})});
  std::size_t ran = 0;
  for (std::size_t k = 0; k < mutants.size(); ++k) {
    if (static_cast<int>(k % kShards) != GetParam()) continue;
    ++ran;
    const Mutant& m = mutants[k];
    const testkit::Outcome o = testkit::runBudgeted([&] {
      rt::saveMat(file, {{"ud", m.value.cellAt0(0)}, {"batchcommand", m.value.cellAt0(1)}});
      Value list = pelmora::emptybatch();
      list.setField("jobfiles", Value::cellRow({Value(file)}));
      pelmora::batchlistRows(list);
      pelmora::BatchEngine e;
      e.stages = pelmora::realStages();
      pelmora::execbatch_run({file}, e);
      // A run that ends, by a failure or not, leaves no stage busy.
      const Value after = rt::loadMat(file, {"batchcommand"}).at(0).second;
      if (after.isStruct() && after.numel() == 1)
        for (const char* s : pelmora::kStageFields)
          if (after.isField(s) && after.field(s).isNumeric() && after.field(s).numel() == 1 &&
              after.field(s).numAt0(0) == static_cast<double>(pelmora::BUSY))
            throw std::logic_error(std::string("stage ") + s + " left busy");
    });
    EXPECT_TRUE(o.ok) << m.what << ": " << o.why;
  }
  RecordProperty("inputs", static_cast<int>(ran));
  std::printf("%zu of %zu inputs\n", ran, mutants.size());
}

INSTANTIATE_TEST_SUITE_P(Shard, JobCorpus, ::testing::Range(0, kShards));

}  // namespace
